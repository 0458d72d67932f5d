#include <cstdio>
#include <string>
#include <vector>

#include "../fuzz_targets.h"
#include "../input_files.h"
#include "mail/mime_message.h"

namespace qvr::fuzz {

// The input holds the message's fields separated by NUL bytes: flags, sender,
// subject, body, attachment content, then recipients. The text built must
// keep its header block whole: no address, subject or file name adds a header
// or breaks a line.
int MimeMessage(const std::uint8_t* data, std::size_t size) {
  if (size > (256u << 10)) return 0;
  std::vector<std::string> fields;
  const std::string input(reinterpret_cast<const char*>(data), size);
  for (std::size_t start = 0; start <= input.size();) {
    const std::size_t end = std::min(input.find('\0', start), input.size());
    fields.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  fields.resize(std::max<std::size_t>(fields.size(), 6));
  const std::uint8_t flags = fields[0].empty() ? 0 : static_cast<std::uint8_t>(fields[0][0]);
  mail::TMailMessage message;
  message.Sender = fields[1];
  message.Subject = fields[2];
  message.Body = fields[3];
  message.HtmlBody = flags & 1;
  message.ReadReceipt = flags & 2;
  // The attachment's name comes from the subject (any byte a file name may hold).
  std::string name;
  for (const char c : fields[2].substr(0, 100)) name += c == '/' ? '_' : c;
  if (name.empty() || name == "." || name == "..") name = "attachment";
  message.Attachments.push_back(WriteInput(name, reinterpret_cast<const std::uint8_t*>(fields[4].data()), fields[4].size()));
  message.Recipients.assign(fields.begin() + 5, fields.end());

  const std::string text = mail::BuildMimeMessage(message, "=_qvr_fuzz");
  std::remove(message.Attachments[0].c_str());  // every input names another file
  const std::size_t headerEnd = text.find("\r\n\r\n");
  if (headerEnd == std::string::npos) __builtin_trap();
  static const char* const kHeaders[] = {"From: ", "To: ", "Subject: ", "Date: ", "MIME-Version: ", "X-Mailer: ",
                                         "X-Priority: ", "Disposition-Notification-To: ", "Content-Type: "};
  int headers = 0;
  for (std::size_t start = 0; start < headerEnd + 2;) {
    const std::size_t end = text.find("\r\n", start);
    const std::string line = text.substr(start, end - start);
    bool known = false;
    for (const char* h : kHeaders) known = known || line.rfind(h, 0) == 0;
    if (!known || line.find_first_of("\r\n") != std::string::npos) __builtin_trap();
    ++headers;
    start = end + 2;
  }
  if (headers != (message.ReadReceipt ? 9 : 8)) __builtin_trap();
  // CR and LF come only as a pair: a lone one would end a line for some readers.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) __builtin_trap();
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) __builtin_trap();
  }
  return 0;
}

}  // namespace qvr::fuzz

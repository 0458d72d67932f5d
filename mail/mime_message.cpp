/*
 * Assembles an outgoing e-mail as text: headers, then a multipart/mixed body whose parts are all
 * base64, with attachments read whole from disk. Non-ASCII header values become UTF-8 encoded
 * words, and control characters are stripped from addresses or replaced in file names, so these
 * values cannot end their header line. The Date header and the attachments make the output vary
 * even with a fixed boundary.
 */
#include "mail/mime_message.h"

#include <chrono>
#include <filesystem>
#include <ctime>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace qvr::mail {
namespace {

constexpr const char* kCrLf = "\r\n";

bool IsAscii(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0x80 || c == '\r' || c == '\n') return false;
  return true;
}

// A header value as RFC 2047 encoded word when it is not plain ASCII.
std::string HeaderText(const std::string& text) {
  if (IsAscii(text)) return text;
  return "=?UTF-8?B?" + Base64Encode(text) + "?=";
}

// Base64 in lines of 76 characters.
std::string Base64Lines(const std::string& bytes) {
  const std::string encoded = Base64Encode(bytes);
  std::string out;
  // An empty input gives an empty string, with no blank line.
  for (std::size_t i = 0; i < encoded.size(); i += 76) out += encoded.substr(i, 76) + kCrLf;
  return out;
}

std::string FileName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name as a quoted header parameter: quotes, backslashes and line breaks
// would end or split the header.
std::string QuotedName(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '"' || c == '\\' || c == '\r' || c == '\n') out += '_';
    else out += c;
  }
  return "\"" + HeaderText(out) + "\"";
}

bool ReadFile(const std::string& path, std::string& bytes) {
  std::error_code error;
  // The error_code overload does not throw. A missing path or a directory just returns false.
  if (!std::filesystem::is_regular_file(path, error)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::string TextPart(const std::string& type, const std::string& text) {
  return std::string("Content-Type: ") + type + "; charset=utf-8" + kCrLf + "Content-Transfer-Encoding: base64" + kCrLf +
         kCrLf + Base64Lines(text);
}

std::string DateHeader() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S +0000", &tm);
  return buffer;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// An address as a header value: without control characters, which would end
// the header and start another.
std::string HeaderAddress(const std::string& address) {
  std::string out;
  for (const char c : address)
    if (!IsControl(static_cast<unsigned char>(c))) out += c;
  return out;
}

std::string Joined(const std::vector<std::string>& list) {
  std::string out;
  for (const auto& item : list) out += (out.empty() ? "" : ", ") + HeaderAddress(item);
  return out;
}

}  // namespace

bool IsHeaderSafeAddress(const std::string& address) {
  for (const char c : address)
    if (IsControl(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string Base64Encode(const std::string& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    out += alphabet[v >> 18 & 63];
    out += alphabet[v >> 12 & 63];
    out += alphabet[v >> 6 & 63];
    out += alphabet[v & 63];
  }
  // One or two leftover bytes give two or one '=' respectively. For example, "Ma" (0x4D 0x61)
  // makes v = 0x4D6100, whose 6-bit groups 19, 22 and 4 give "TWE", followed by one '='.
  if (i < bytes.size()) {
    unsigned v = (unsigned char)bytes[i] << 16;
    if (i + 1 < bytes.size()) v |= (unsigned char)bytes[i + 1] << 8;
    out += alphabet[v >> 18 & 63];
    out += alphabet[v >> 12 & 63];
    out += i + 1 < bytes.size() ? alphabet[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

std::string NewBoundary() {
  std::random_device device;
  std::ostringstream out;
  // std::hex stays in effect on the stream, so the clock count is written in hexadecimal as well
  // as the two random draws.
  out << "=_qvr_" << std::hex << device() << device() << "_"
      << std::chrono::steady_clock::now().time_since_epoch().count();
  return out.str();
}

std::string BuildMimeMessage(const TMailMessage& message, const std::string& boundary) {
  std::string out;
  out += "From: " + HeaderAddress(message.Sender) + kCrLf;
  out += "To: " + Joined(message.Recipients) + kCrLf;
  out += "Subject: " + HeaderText(message.Subject) + kCrLf;
  out += "Date: " + DateHeader() + kCrLf;
  out += "MIME-Version: 1.0" + std::string(kCrLf);
  out += "X-Mailer: " + std::string(kMailerName) + kCrLf;
  out += "X-Priority: 3 (Normal)" + std::string(kCrLf);
  if (message.ReadReceipt) out += "Disposition-Notification-To: " + HeaderAddress(message.Sender) + kCrLf;
  // The blank line after Content-Type ends the header block. The preamble that follows is shown
  // only by readers that ignore MIME.
  out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"" + kCrLf + kCrLf;
  out += "This is a multi-part message in MIME format." + std::string(kCrLf);

  const std::string open = "--" + boundary + kCrLf;
  // An HTML body is followed by an empty plain-text part, and both open with the same delimiter
  // line.
  if (message.HtmlBody) {
    out += open + TextPart("text/html", message.Body);
    out += open + TextPart("text/plain", "");
  } else {
    out += open + TextPart("text/plain", message.Body);
  }
  for (const auto& path : message.Attachments) {
    std::string bytes;
    // An attachment that is not a regular file or cannot be read is left out without notice.
    if (!ReadFile(path, bytes)) continue;
    const std::string name = QuotedName(FileName(path));
    out += open;
    out += "Content-Type: application/octet-stream; name=" + name + kCrLf;
    out += "Content-Transfer-Encoding: base64" + std::string(kCrLf);
    out += "Content-Disposition: attachment; filename=" + name + kCrLf + kCrLf;
    out += Base64Lines(bytes);
  }
  // The closing delimiter ends in "--" and finishes the message.
  out += "--" + boundary + "--" + kCrLf;
  return out;
}

}  // namespace qvr::mail

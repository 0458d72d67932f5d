#include <cctype>
#include <cstring>
#include <string>

#include "../fuzz_targets.h"
#include "mail/form_post.h"

namespace qvr::fuzz {

namespace {

// Undoes the form encoding; false when the text holds anything the encoding
// never writes.
bool Decode(const std::string& text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      if (i + 2 >= text.size()) return false;
      const std::string hex = text.substr(i + 1, 2);
      if (hex.size() != 2 || std::strspn(hex.c_str(), "0123456789abcdef") != 2) return false;
      out += static_cast<char>(std::stoi(hex, nullptr, 16));
      i += 2;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("*@._-$!'()", c)) {
      out += c;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

// The input is the report's description (its first byte chooses the kind of
// report); the body posted must hold exactly the three fields, each decoding
// back to what was given.
int ReportForm(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > (256u << 10)) return 0;
  const std::string message(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string info = "Drive: " + message.substr(0, message.size() / 2);
  const mail::TFormFields fields = mail::ReportFields(data[0] & 1, info, message);
  const std::string body = mail::BuildFormBody(fields);
  std::size_t start = 0;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::size_t end = i + 1 < fields.size() ? body.find('&', start) : body.size();
    if (end == std::string::npos) __builtin_trap();
    const std::string pair = body.substr(start, end - start);
    const std::size_t equals = pair.find('=');
    std::string value;
    if (equals == std::string::npos || pair.substr(0, equals) != fields[i].first ||
        !Decode(pair.substr(equals + 1), value) || value != fields[i].second)
      __builtin_trap();
    start = end + 1;
  }
  if (start != body.size() + 1) __builtin_trap();
  return 0;
}

}  // namespace qvr::fuzz

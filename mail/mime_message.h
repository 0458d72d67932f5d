#pragma once
// Builds the text of an outgoing e-mail: a multipart/mixed message with the
// body (plain, or HTML with an empty plain alternative) and every attachment
// that still exists. Lines end in CR LF; every part is base64 so no line is
// too long for SMTP and any byte survives.

#include <string>
#include <vector>

namespace qvr::mail {

struct TMailMessage {
  std::string Sender;               // also the read-receipt address
  std::vector<std::string> Recipients;  // shown in "To:"
  std::string Subject;              // UTF-8
  std::string Body;                 // UTF-8
  bool HtmlBody = false;
  bool ReadReceipt = false;
  std::vector<std::string> Attachments;  // paths; missing files are skipped
};

inline constexpr const char* kMailerName = "Quorvella Mailer 1.0";

// The whole message. `boundary` separates the parts; the caller passes a
// fresh one (tests pass a fixed one). Control characters in the addresses are
// left out of the headers; senders refuse such addresses before building.
std::string BuildMimeMessage(const TMailMessage& message, const std::string& boundary);

// A boundary unlikely to appear in any content.
std::string NewBoundary();

std::string Base64Encode(const std::string& bytes);

// True when the address can stand in a header and an SMTP command: no
// control character (a CR or LF would start a header or command of its own).
bool IsHeaderSafeAddress(const std::string& address);

}  // namespace qvr::mail

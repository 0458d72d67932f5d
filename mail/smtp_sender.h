#pragma once
// Sends one e-mail over SMTP, either through a relay server (all recipients
// and blind copies at once; with credentials only over STARTTLS, without
// them with STARTTLS when the server offers it) or straight to each recipient's
// mail exchanger. Progress goes out as status lines; a stop request is
// honoured between recipients and aborts a transfer in progress. Every
// network wait is bounded, so a server that accepts and never answers ends
// in a failed status.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "mail/mime_message.h"
#include "mail/mx_resolver.h"

namespace qvr::mail {

struct TStatusTexts {
  std::string Sent;    // put before a recipient's address when the mail went out
  std::string Failed;  // ... when it did not
  std::string Start;
  std::string End;
};

struct TMailJob {
  TMailMessage Message;
  std::vector<std::string> BlindCopies;  // relay mode only
  std::string Server;                    // relay mode
  int Port = 25;                         // of the relay and of every exchanger
  std::string UserName, Password;        // authentication when either is set
  bool DirectDelivery = false;
  TStatusTexts Texts;
  long ConnectTimeoutMs = 15000;
  long ResponseTimeoutMs = 60000;  // longest wait for any one server reply
  long TotalTimeoutMs = 300000;    // longest time for one whole delivery
};

using TStatusSink = std::function<void(const std::string&)>;

// Runs the whole job, posting statuses to `status` (may be empty). An address
// with a control character ends the job before anything is sent, with one
// status: the reason, " NUMBER : " and libcurl's code for a bad argument.
void SendMail(const TMailJob& job, TMxResolver& resolver, const TStatusSink& status, const std::atomic<bool>& stop);

// The domain part of an address (after the last '@'), trimmed of '>' and blanks.
std::string AddressDomain(const std::string& address);

}  // namespace qvr::mail

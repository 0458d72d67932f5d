/*
 * Serves one scripted SMTP dialogue per connection through TLocalServer: Serve greets, answers
 * each command line with fixed replies and builds a TSmtpTransaction. Every command line goes to
 * commands_, and a mail whose DATA completed is copied to done_. mutex_ guards both lists, and the
 * accessors return copies. STARTTLS is always refused and any AUTH is accepted, so a client that
 * goes on after that refusal can be seen doing so.
 */
#pragma once
// A small SMTP server for tests: records each mail transaction it receives.

#include <mutex>
#include <string>
#include <vector>

#include "local_server.h"

namespace qvr::testing {

struct TSmtpTransaction {
  std::vector<std::string> Commands;  // every command line, in order
  std::string From;
  std::vector<std::string> To;
  std::string Data;  // without the final "." line
};

class TSmtpTestServer {
 public:
  // `extensions` are the EHLO capability lines besides the greeting name.
  explicit TSmtpTestServer(std::vector<std::string> extensions = {})
      : extensions_(std::move(extensions)), server_([this](int fd) { Serve(fd); }) {}
  int Port() const { return server_.Port(); }
  std::vector<TSmtpTransaction> Transactions() {
    std::lock_guard lock(mutex_);
    return done_;
  }
  // Every command line received, mails finished or not.
  std::vector<std::string> Commands() {
    std::lock_guard lock(mutex_);
    return commands_;
  }

 private:
  void Serve(int fd) {
    TSmtpTransaction current;
    SendText(fd, "220 test.local ESMTP\r\n");
    std::string line;
    while (ReadLine(fd, line)) {
      current.Commands.push_back(line);
      {
        std::lock_guard lock(mutex_);
        commands_.push_back(line);
      }
      // If the line has no space, the verb is the whole line.
      const std::string verb = line.substr(0, line.find(' '));
      if (verb == "EHLO") {
        std::string answer = "250-test.local\r\n";
        for (const auto& extension : extensions_) answer += "250-" + extension + "\r\n";
        // The last line, "250 " with no hyphen, ends the multi-line EHLO reply.
        SendText(fd, answer + "250 8BITMIME\r\n");
      } else if (verb == "STARTTLS") {
        SendText(fd, "454 TLS not available\r\n");
      } else if (verb == "AUTH") {
        // Bare "AUTH PLAIN" gets a 334 prompt, and the next line is stored only in this
        // transaction's Commands, not in commands_.
        if (line == "AUTH PLAIN") {
          SendText(fd, "334 \r\n");
          if (!ReadLine(fd, line)) return;
          current.Commands.push_back(line);
        }
        SendText(fd, "235 accepted\r\n");
      } else if (verb == "MAIL") {
        // This drops the 10 characters of "MAIL FROM:" and keeps "<address>"; "RCPT TO:" below is
        // 8 characters.
        current.From = line.substr(10);
        SendText(fd, "250 OK\r\n");
      } else if (verb == "RCPT") {
        current.To.push_back(line.substr(8));
        SendText(fd, "250 OK\r\n");
      } else if (verb == "DATA") {
        SendText(fd, "354 go on\r\n");
        if (!ReadUntil(fd, "\r\n.\r\n", current.Data)) return;
        // Three bytes are trimmed from the collected text to fit the "without the final line" rule
        // on Data.
        current.Data.resize(current.Data.size() - 3);
        SendText(fd, "250 queued\r\n");
        std::lock_guard lock(mutex_);
        done_.push_back(current);
      } else if (verb == "QUIT") {
        SendText(fd, "221 bye\r\n");
        return;
      } else {
        // Any other verb, such as RSET or NOOP, is simply accepted.
        SendText(fd, "250 OK\r\n");
      }
    }
  }

  std::vector<std::string> extensions_;
  std::mutex mutex_;
  std::vector<TSmtpTransaction> done_;
  std::vector<std::string> commands_;
  TLocalServer server_;  // last: stops before the members it uses go
};

}  // namespace qvr::testing

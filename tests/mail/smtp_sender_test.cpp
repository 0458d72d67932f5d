/*
 * Tests SendMail by running it against a scripted SMTP server on a loopback port, with a table
 * resolver that records each domain it is asked about and a callback that collects every status
 * text. Statuses are built from job.Texts: "START", then "SENT " or "FAILED " followed by the
 * address, then "END". In relay mode the job's Server carries the whole mail and the resolver must
 * stay untouched. In direct mode each recipient's domain is resolved and delivered to on its own.
 * The last two tests check the helpers FirstExchangerInAnswer and AddressDomain with fixed inputs.
 */
#include "mail/smtp_sender.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "smtp_test_server.h"

namespace qvr::mail {
namespace {

using qvr::testing::TSmtpTestServer;

// Answers MX questions from a table; a domain not in it has no exchanger.
class TTableResolver : public TMxResolver {
 public:
  explicit TTableResolver(std::map<std::string, std::string> table) : table_(std::move(table)) {}
  // Records the domain before the lookup, so tests see every question in call order, including
  // those for missing domains. An absent domain gives nullopt, which direct delivery reports as
  // FAILED for that recipient.
  std::optional<std::string> FindExchanger(const std::string& domain) override {
    asked.push_back(domain);
    const auto it = table_.find(domain);
    if (it == table_.end()) return std::nullopt;
    return it->second;
  }
  std::vector<std::string> asked;

 private:
  std::map<std::string, std::string> table_;
};

TMailJob Job(int port) {
  TMailJob job;
  job.Message = {"sender@quorvella.test", {"a@one.test", "b@nomx.test", "c@two.test"}, "Subject", "Body", false, false,
                 {}};
  job.Port = port;
  job.Texts = {"SENT ", "FAILED ", "START", "END"};
  job.ConnectTimeoutMs = 2000;
  job.ResponseTimeoutMs = 1000;
  job.TotalTimeoutMs = 4000;
  return job;
}

TEST(SmtpSender, RelayCarriesEveryRecipientAndTriesStartTls) {
  TSmtpTestServer server({"STARTTLS", "AUTH PLAIN"});
  // The process id in the name keeps parallel test runs from sharing the folder.
  const auto folder = std::filesystem::temp_directory_path() / ("qvr_smtp_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "ITALIANO.ini").string();
  // The content holds "\r\n.\r\n", the SMTP end-of-data marker, so the check on the encoded body
  // also shows that the attachment cannot end the mail early.
  std::ofstream(file, std::ios::binary) << "[1]\r\n0=File\r\n.\r\n";
  TMailJob job = Job(server.Port());
  job.Server = "127.0.0.1";
  job.Message.Recipients = {"a@one.test", "b@two.test"};
  job.BlindCopies = {"hidden@three.test"};
  // The missing file comes first, so the expectations show it is skipped and does not stop the
  // file after it.
  job.Message.Attachments = {(folder / "missing.ini").string(), file};
  TTableResolver resolver(std::map<std::string, std::string>{});
  std::vector<std::string> statuses;
  std::atomic<bool> stop{false};
  SendMail(job, resolver, [&](const std::string& s) { statuses.push_back(s); }, stop);
  // The folder is removed before the assertions, so a failing ASSERT cannot leave it behind.
  std::filesystem::remove_all(folder);

  // There is one SENT per visible recipient; the blind copy gets no status of its own.
  EXPECT_EQ(statuses, (std::vector<std::string>{"START", "SENT a@one.test", "SENT b@two.test", "END"}));
  EXPECT_TRUE(resolver.asked.empty());
  const auto received = server.Transactions();
  // All three addresses, blind copy included, go in a single MAIL/RCPT/DATA exchange.
  ASSERT_EQ(received.size(), 1u);
  const auto& mail = received[0];
  // Without credentials a server that refuses STARTTLS still gets the mail.
  EXPECT_NE(std::find(mail.Commands.begin(), mail.Commands.end(), "STARTTLS"), mail.Commands.end());
  // rfind(x, 0) returns 0 only when the command starts with "AUTH". The server offered AUTH PLAIN,
  // but the job has no credentials.
  for (const auto& command : mail.Commands) EXPECT_NE(command.rfind("AUTH", 0), 0u) << command;
  EXPECT_EQ(mail.From, "<sender@quorvella.test>");
  // RCPT order is the visible recipients first, then the blind copies.
  EXPECT_EQ(mail.To, (std::vector<std::string>{"<a@one.test>", "<b@two.test>", "<hidden@three.test>"}));
  EXPECT_EQ(mail.Data.find("hidden@three.test"), std::string::npos) << "a blind copy shows in the headers";
  // The file name is the path's last part, and the base64 of the exact file bytes follows a blank
  // line after the part headers.
  EXPECT_NE(mail.Data.find("filename=\"ITALIANO.ini\"\r\n\r\n" + Base64Encode("[1]\r\n0=File\r\n.\r\n")),
            std::string::npos);
  EXPECT_EQ(mail.Data.find("missing.ini"), std::string::npos);
}

// A user name and password never cross the wire in clear text: a relay that
// does not offer STARTTLS, or refuses it, gets no AUTH and no mail.
TEST(SmtpSender, CredentialsGoOnlyOverTls) {
  // One server offers STARTTLS and then answers 454; the other never offers it. Both must end
  // without AUTH.
  for (const auto& extensions : {std::vector<std::string>{"STARTTLS", "AUTH PLAIN"}, std::vector<std::string>{"AUTH PLAIN"}}) {
    SCOPED_TRACE(extensions.front());
    TSmtpTestServer server(extensions);
    TMailJob job = Job(server.Port());
    job.Server = "127.0.0.1";
    job.UserName = "user";
    job.Password = "secret";
    TTableResolver resolver(std::map<std::string, std::string>{});
    std::vector<std::string> statuses;
    std::atomic<bool> stop{false};
    SendMail(job, resolver, [&](const std::string& s) { statuses.push_back(s); }, stop);
    // The status list holds START and one error text with no END, because a relay failure ends the
    // job.
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0], "START");
    EXPECT_NE(statuses[1].find(" NUMBER : 64"), std::string::npos) << statuses[1];  // libcurl: TLS required, not had
    EXPECT_TRUE(server.Transactions().empty());
    // Commands() also holds lines from mails that never finished, so this check works even with no
    // transaction.
    for (const auto& command : server.Commands()) EXPECT_NE(command.rfind("AUTH", 0), 0u) << command;
  }
}

// Addresses come from the configuration: a line break in one would add a
// header (a hidden "Bcc:") or an SMTP command. Nothing is sent then.
TEST(SmtpSender, AddressesWithControlCharactersAreRefusedBeforeConnecting) {
  const struct {
    const char* what;
    std::function<void(TMailJob&)> spoil;
  } cases[] = {
      {"sender", [](TMailJob& j) { j.Message.Sender = "me@quorvella.test\r\nBcc: spy@evil.test"; }},
      {"recipient", [](TMailJob& j) { j.Message.Recipients[1] = "b@two.test\nBcc: spy@evil.test"; }},
      {"blind copy", [](TMailJob& j) { j.BlindCopies = {std::string("c@two.test\0x", 12)}; }},
  };
  for (const bool direct : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (direct ? ", direct" : ", relay"));
      TSmtpTestServer server;
      TTableResolver resolver({{"one.test", "127.0.0.1"}, {"two.test", "127.0.0.1"}});
      TMailJob job = Job(server.Port());
      job.DirectDelivery = direct;
      job.Server = "127.0.0.1";
      c.spoil(job);
      std::vector<std::string> statuses;
      std::atomic<bool> stop{false};
      SendMail(job, resolver, [&](const std::string& s) { statuses.push_back(s); }, stop);
      // A single status and no START means the address check runs before anything else is
      // reported.
      ASSERT_EQ(statuses.size(), 1u);
      EXPECT_NE(statuses[0].find(" NUMBER : 43"), std::string::npos) << statuses[0];
      EXPECT_TRUE(server.Commands().empty());
      EXPECT_TRUE(resolver.asked.empty());
    }
}

TEST(SmtpSender, DirectDeliveryGoesToEachExchangerAndGoesOnAfterAMissingOne) {
  TSmtpTestServer server;
  TTableResolver resolver({{"one.test", "127.0.0.1"}, {"two.test", "127.0.0.1"}});
  TMailJob job = Job(server.Port());
  job.DirectDelivery = true;
  // No AUTH may appear even though a user name is set.
  job.UserName = "ignored";
  std::vector<std::string> statuses;
  std::atomic<bool> stop{false};
  SendMail(job, resolver, [&](const std::string& s) { statuses.push_back(s); }, stop);

  // Lookups follow recipient order, and the missing domain is still asked about.
  EXPECT_EQ(resolver.asked, (std::vector<std::string>{"one.test", "nomx.test", "two.test"}));
  EXPECT_EQ(statuses,
            (std::vector<std::string>{"START", "SENT a@one.test", "FAILED b@nomx.test", "SENT c@two.test", "END"}));
  const auto received = server.Transactions();
  // There are two transactions, each carrying a single RCPT, one for each delivered recipient.
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].To, std::vector<std::string>{"<a@one.test>"});
  EXPECT_EQ(received[1].To, std::vector<std::string>{"<c@two.test>"});
  for (const auto& mail : received)
    for (const auto& command : mail.Commands) EXPECT_NE(command.rfind("AUTH", 0), 0u) << command;
}

// The callback sets stop after the first SENT. The stop flag is checked before the next lookup,
// yet END is still reported.
TEST(SmtpSender, StopRequestEndsBetweenRecipients) {
  TSmtpTestServer server;
  TTableResolver resolver({{"one.test", "127.0.0.1"}, {"two.test", "127.0.0.1"}});
  TMailJob job = Job(server.Port());
  job.DirectDelivery = true;
  std::vector<std::string> statuses;
  std::atomic<bool> stop{false};
  SendMail(job, resolver, [&](const std::string& s) {
    statuses.push_back(s);
    if (s.rfind("SENT", 0) == 0) stop = true;
  }, stop);
  EXPECT_EQ(statuses, (std::vector<std::string>{"START", "SENT a@one.test", "END"}));
  EXPECT_EQ(resolver.asked, std::vector<std::string>{"one.test"});
}

// A server that accepts the connection and never says a word.
TEST(SmtpSender, SilentServerFailsWithinTheBound) {
  // The handler reads and discards until the client closes, and never sends a greeting.
  qvr::testing::TLocalServer silent([](int fd) {
    char c;
    while (read(fd, &c, 1) == 1) {
    }
  });
  for (const bool direct : {true, false}) {
    TTableResolver resolver(std::map<std::string, std::string>{{"one.test", "127.0.0.1"}});
    TMailJob job = Job(silent.Port());
    job.DirectDelivery = direct;
    job.Server = "127.0.0.1";
    job.Message.Recipients = {"a@one.test"};
    std::vector<std::string> statuses;
    std::atomic<bool> stop{false};
    SendMail(job, resolver, [&](const std::string& s) { statuses.push_back(s); }, stop);
    // Two entries are guaranteed before statuses[1] is read.
    ASSERT_GE(statuses.size(), 2u);
    if (direct) {
      // In direct mode the failure is per recipient, and END still follows.
      EXPECT_EQ(statuses, (std::vector<std::string>{"START", "FAILED a@one.test", "END"}));
    } else {
      // The relay's error ends the sending: its message and number, no end text.
      EXPECT_EQ(statuses.size(), 2u);
      EXPECT_NE(statuses[1].find(" NUMBER : 28"), std::string::npos)  // libcurl's time-out
          << statuses[1];
    }
  }
}

TEST(MxAnswer, FirstNonEmptyExchangerInAnswerOrderAndMalformedAnswersGiveNone) {
  const std::vector<unsigned char> answer = {
      0x12, 0x34, 0x81, 0x80, 0, 1, 0, 2, 0, 0, 0, 0,                                // header: 1 question, 2 answers
      3, 'o', 'n', 'e', 4, 't', 'e', 's', 't', 0, 0, 15, 0, 1,                       // one.test MX IN
      0xc0, 12, 0, 15, 0, 1, 0, 0, 0x0e, 0x10, 0, 3, 0, 0, 0,                        // null MX ".", preference 0
      0xc0, 12, 0, 15, 0, 1, 0, 0, 0x0e, 0x10, 0, 7, 0, 20, 2, 'm', 'x', 0xc0, 12};  // mx.one.test, preference 20
  EXPECT_EQ(FirstExchangerInAnswer(answer.data(), static_cast<int>(answer.size())), "mx.one.test");
  // With its last three bytes cut, the final record's name is incomplete, and the result is
  // nullopt rather than a partial name.
  EXPECT_EQ(FirstExchangerInAnswer(answer.data(), static_cast<int>(answer.size()) - 3), std::nullopt);
  EXPECT_EQ(FirstExchangerInAnswer(answer.data(), 26), std::nullopt);  // header and question only
  // A negative length must give nullopt without reading the buffer as an answer.
  EXPECT_EQ(FirstExchangerInAnswer(answer.data(), -1), std::nullopt);  // the query failed
}

TEST(SmtpSender, AddressDomainIsThePartAfterTheLastAt) {
  EXPECT_EQ(AddressDomain("a@b.test"), "b.test");
  // Only the '@' after the quoted part counts, and the trailing '>' is left out of the domain.
  EXPECT_EQ(AddressDomain("\"x@y\"@c.test>"), "c.test");
  // With no '@', the domain is the empty string.
  EXPECT_EQ(AddressDomain("nobody"), "");
}

}  // namespace
}  // namespace qvr::mail

/*
 * Runs a TSendEmailThread in direct-delivery mode against a local SMTP test server, then checks
 * the status lines it posts and that it deletes itself. The resolver stub gives an address only
 * for known.test, so one recipient is delivered and the other fails. The test pumps the Qt event
 * loop until the QPointer clears and four lines are shown, or until 20 seconds pass.
 */
#include "sendmail/SendEmailThread.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>

#include "smtp_test_server.h"

namespace {

class TOneExchanger : public qvr::mail::TMxResolver {
 public:
  // Maps known.test to the loopback address, where the test server listens, and has no mail
  // exchanger for any other domain.
  std::optional<std::string> FindExchanger(const std::string& domain) override {
    if (domain == "known.test") return std::string("127.0.0.1");
    return std::nullopt;
  }
};

TEST(SendEmailThread, StatusesReachTheListAndTheThreadDeletesItself) {
  static int argc = 1;
  static char name[] = "language_tools_tests";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);

  qvr::testing::TSmtpTestServer server;
  QListWidget status;
  QPointer<TSendEmailThread> thread = new TSendEmailThread;
  thread->StatusWindow = &status;
  thread->Port = server.Port();
  thread->DirectDelivery = true;
  thread->Sender = "from@quorvella.test";
  thread->Recipients = {"a@known.test", "b@unknown.test"};
  thread->Subject = "Subject";
  thread->Body = "Body";
  thread->Attachments = {"/nonexistent/GERMAN.ini"};
  thread->Resolver = std::make_shared<TOneExchanger>();
  thread->SentPrefix = "Sent to ";
  thread->FailedPrefix = "Failed for ";
  thread->StartText = "Sending";
  thread->EndText = "Done";
  thread->ResponseTimeoutMs = 2000;
  thread->start();
  QElapsedTimer timer;
  timer.start();
  while ((thread || status.count() < 4) && timer.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 50);

  EXPECT_TRUE(thread.isNull()) << "the thread did not delete itself";
  QStringList lines;
  for (int i = 0; i < status.count(); ++i) lines.append(status.item(i)->text());
  EXPECT_EQ(lines, QStringList({"Sending", "Sent to a@known.test", "Failed for b@unknown.test", "Done"}));
  const auto received = server.Transactions();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].To, std::vector<std::string>{"<a@known.test>"});
}

}  // namespace

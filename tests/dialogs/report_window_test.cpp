/*
 * Exercises the bug and burner report window with GoogleTest: the description check, the
 * url-encoded post to the report server, the answer shown afterwards, and an unsent report kept
 * with retry and save-to-file. Posting, showing the answer, messages and the save dialog are
 * callbacks on the form. Tests replace them, except where a local HTTP server or an unreachable
 * port takes the real path. The fixture makes one QApplication per process, loads the English
 * texts before each test and deletes every top-level window after it. A last test loads and saves
 * the report endpoints through a configuration table.
 */
#include "report/FormReportBugs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <mutex>

#include "language/language.h"
#include "local_server.h"
#include "report/report_settings.h"
#include "small/FormBrowser.h"

using namespace qvr::lang;

namespace {

// Reads from QVR_SOURCE_DIR/resources; a missing file yields an empty array, which leaves that
// text table empty.
QByteArray ReadResource(const char* name) {
  QFile file(qEnvironmentVariable("QVR_SOURCE_DIR") + QStringLiteral("/resources/") + QLatin1String(name));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lines end in CRLF; the form shows them with plain line breaks and sends each one as %0d%0a.
const QString kReport = QStringLiteral("QuorvellaVersion=0.1.0\r\nAspiVersion=\r\nDeviceBufferSize=2048");

class ReportWindowTest : public ::testing::Test {
 protected:
  // QApplication keeps argc and argv for its lifetime, so both are static. The instance is made
  // only once for all suites and is never deleted.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "language_tools_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  void SetUp() override {
    storage_.Add("languagereserved.ini", ReadResource("languagereserved.ini").toStdString());
    storage_.Add("english.ini", ReadResource("english.ini").toStdString());
    texts_.LoadTextTables();
    // Distinct ports for the bug and burner servers show in each recorded URL which endpoint the
    // mode chose.
    endpoints_.BugServer = "http://127.0.0.1:1/bugs/";
    endpoints_.BurnerServer = "http://127.0.0.1:2";
  }
  void TearDown() override {
    // Deleting every top-level window, including browser windows the forms open, stops the next
    // test from finding this test's windows.
    for (QWidget* widget : QApplication::topLevelWidgets()) delete widget;
  }
  TFormReportBugs* Open(TReportMode mode) {
    auto* form = new TFormReportBugs(texts_, mode, kReport, endpoints_);
    // Replaces the real post: it records URL and body, then answers 200 with a fixed page, which
    // ShowAnswer receives.
    form->Poster = [this](const std::string& url, const std::string& body) {
      std::lock_guard lock(posts_mutex_);
      posts_.push_back({url, body});
      qvr::mail::TPostResult ok;
      ok.Ok = true;
      ok.HttpStatus = 200;
      ok.Page = "<html>thanks</html>";
      return ok;
    };
    form->ShowAnswer = [this](const QString& html, const QUrl&) { answers_.append(html); };
    form->ShowMessage = [this](const QString& text) { messages_.append(text); };
    form->show();
    return form;
  }
  qvr::storage::TFileStorage storage_;
  TLanguage texts_{storage_, QStringLiteral("/nonexistent/")};
  qvr::mail::TReportEndpoints endpoints_;
  // Runs the event loop until the window has its answer.
  static bool WaitForAnswer(TFormReportBugs* form) {
    QElapsedTimer timer;
    timer.start();
    while (form->Sending() && timer.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
    return !form->Sending();
  }
  std::mutex posts_mutex_;
  std::vector<std::pair<std::string, std::string>> posts_;
  QStringList messages_, answers_;
};

TEST_F(ReportWindowTest, BugReportNeedsARealDescription) {
  TFormReportBugs* form = Open(TReportMode::Bug);
  EXPECT_EQ(form->windowTitle(), "Bugs Report Form");
  EXPECT_TRUE(form->findChild<QLabel*>("LabelTitle")->text().contains("bugs you may find in Quorvella.\r\nPlease"));
  auto* info = form->findChild<QPlainTextEdit*>("MemoSystemInfo");
  EXPECT_TRUE(info->isReadOnly());
  EXPECT_EQ(info->toPlainText(), "QuorvellaVersion=0.1.0\nAspiVersion=\nDeviceBufferSize=2048");
  auto* description = form->findChild<QPlainTextEdit*>("MemoDescription");
  // Empty, one-character and whitespace-only descriptions are each refused with one message and no
  // post, and the window stays open.
  for (const char* refused : {"", "x", "   \n  "}) {
    description->setPlainText(QString::fromLatin1(refused));
    form->Send();
    // takeLast empties the list, so each attempt must add exactly one message.
    EXPECT_EQ(messages_.size(), 1) << refused;
    EXPECT_EQ(messages_.takeLast(), "Invalid Problem Description!!!");
    EXPECT_TRUE(form->isVisible());
  }
  EXPECT_TRUE(posts_.empty());

  description->setPlainText(QStringLiteral("a&b=c\nd"));
  form->findChild<QPushButton*>("ButtonSend")->click();
  ASSERT_TRUE(WaitForAnswer(form));
  ASSERT_EQ(posts_.size(), 1u);
  // The CGI path is appended to the server address. Here the address ends in /bugs/; in the burner
  // test it has no trailing slash, and a slash is inserted.
  EXPECT_EQ(posts_[0].first, "http://127.0.0.1:1/bugs/dynamic/common/cgi-bin/d.exe");
  // Encoding uses lowercase hex: & becomes %26, = becomes %3d, and each line break goes out as
  // CRLF, %0d%0a.
  EXPECT_EQ(posts_[0].second,
            "htm=bugs%5cform_ok2.htm&cache_info=QuorvellaVersion%3d0.1.0%0d%0aAspiVersion%3d%0d%0a"
            "DeviceBufferSize%3d2048&cache_message=a%26b%3dc%0d%0ad");
  // A successful send hides the window.
  EXPECT_FALSE(form->isVisible());
}

// The burner form posts even an empty description and passes the answer page to ShowAnswer.
TEST_F(ReportWindowTest, BurnerReportSendsWithoutChecks) {
  TFormReportBugs* form = Open(TReportMode::Burner);
  EXPECT_EQ(form->windowTitle(), "Burner Report Form");
  EXPECT_EQ(form->findChild<QLabel*>("LabelDescription")->text(), "Other infos about your Burner (model, producer etc.)");
  EXPECT_EQ(form->findChild<QLabel*>("LabelOnlyEnglish")->text(), "Write only in ENGLISH please !!!");
  EXPECT_EQ(form->size(), QSize(592, 446));
  form->Send();
  ASSERT_TRUE(WaitForAnswer(form));
  EXPECT_TRUE(messages_.isEmpty());
  EXPECT_EQ(answers_, QStringList{"<html>thanks</html>"});
  ASSERT_EQ(posts_.size(), 1u);
  EXPECT_EQ(posts_[0].first, "http://127.0.0.1:2/dynamic/common/cgi-bin/d.exe");
  EXPECT_EQ(posts_[0].second.rfind("htm=cdburners%5cform_ok2.htm&cache_info=QuorvellaVersion%3d0.1.0", 0), 0u);
  EXPECT_TRUE(posts_[0].second.ends_with("&cache_message="));
}

// The real post: a local server receives the body and its answer page shows in the browser window.
TEST_F(ReportWindowTest, AnswerPageOpensInTheBrowserWindow) {
  std::mutex mutex;
  std::string received;
  // Reads the header up to the blank line and takes the body length after "Content-Length: ", 16
  // characters long. It then reads exactly that many bytes and answers with a page whose title the
  // browser window takes on.
  qvr::testing::TLocalServer server([&](int fd) {
    std::string head, body;
    if (!qvr::testing::ReadUntil(fd, "\r\n\r\n", head)) return;
    const auto at = head.find("Content-Length: ");
    if (at == std::string::npos || !qvr::testing::ReadExactly(fd, std::stoul(head.substr(at + 16)), body)) return;
    {
      // The test takes the same mutex before it reads the body.
      std::lock_guard lock(mutex);
      received = body;
    }
    const std::string page = "<html><head><title>Report received</title></head><body>Thanks</body></html>";
    qvr::testing::SendText(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                   std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
  });
  // With no path in the address, the post goes to the server root plus the CGI path.
  endpoints_.BugServer = "http://127.0.0.1:" + std::to_string(server.Port());
  auto* form = new TFormReportBugs(texts_, TReportMode::Bug, kReport, endpoints_);
  // é goes out as its UTF-8 bytes %c3%a9, a space as +, and the backslash as %5c.
  form->findChild<QPlainTextEdit*>("MemoDescription")->setPlainText(QStringLiteral("Caf\u00e9 \\ ok"));
  form->Send();
  TFormBrowser* browser = nullptr;
  QElapsedTimer timer;
  timer.start();
  // ShowAnswer keeps its default here, so the answer opens a browser window. The loop polls for up
  // to 20 s until a top-level browser window carries the page title.
  while (timer.elapsed() < 20000) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    browser = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* b = qobject_cast<TFormBrowser*>(widget)) browser = b;
    if (browser && browser->windowTitle() == "Report received") break;
  }
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->windowTitle(), "Report received");
  std::lock_guard lock(mutex);
  EXPECT_TRUE(received.ends_with("&cache_message=Caf%c3%a9+%5c+ok")) << received;
}

// No server answers: the typed report stays, the window says in words that
// there is no connection, and offers to try again or to keep the report in a file.
TEST_F(ReportWindowTest, UnsentReportIsKeptWithTryAgainAndSave) {
  auto* form = new TFormReportBugs(texts_, TReportMode::Bug, kReport, endpoints_);  // nothing listens on port 1
  form->ShowAnswer = [this](const QString& html, const QUrl&) { answers_.append(html); };
  form->show();
  // 20: Default settings built from an environment whose program folder does not exist; the
  // expected pages show this screen font name as face="verdana" wherever an element's own font is
  // left unchanged.
  auto* description = form->findChild<QPlainTextEdit*>("MemoDescription");
  description->setPlainText(QStringLiteral("The burn stops at 42 %"));
  auto* send = form->findChild<QPushButton*>("ButtonSend");
  // Poster keeps its default here, so this click really posts and fails.
  send->click();
  ASSERT_TRUE(WaitForAnswer(form));
  // After the failed send, the window stays open with the typed text, a status sentence naming the
  // host, a "Try again" button and a visible save button; no answer is shown.
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(description->toPlainText(), "The burn stops at 42 %");
  const QString status = form->findChild<QLabel*>("LabelSendStatus")->text();
  EXPECT_TRUE(status.startsWith("The report could not be sent: there is no connection to 127.0.0.1 (")) << status.toStdString();
  EXPECT_EQ(send->text(), "Try again");
  auto* save = form->findChild<QPushButton*>("ButtonSave");
  EXPECT_TRUE(save->isVisible());
  EXPECT_TRUE(answers_.isEmpty());

  QTemporaryDir dir;
  const QString path = dir.filePath("report.txt");
  form->AskSaveFile = [path] { return path; };
  // The saved file holds the description on its first line, followed by the system information,
  // and the status then names the file.
  save->click();
  QFile saved(path);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(saved.readAll());
  EXPECT_TRUE(text.startsWith("The burn stops at 42 %\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("DeviceBufferSize=2048")) << text.toStdString();
  EXPECT_TRUE(form->findChild<QLabel*>("LabelSendStatus")->text().contains(path));
  form->AskSaveFile = [] { return QString(); };
  // An empty path from AskSaveFile means cancelled, so SaveToFile returns false.
  EXPECT_FALSE(form->SaveToFile());  // cancelled: nothing written

  // The connection is back: trying again sends the same text and closes the window.
  form->Poster = [](const std::string&, const std::string& body) {
    qvr::mail::TPostResult ok;
    // Succeeds only for the same description, encoded with + for spaces and %25 for the percent
    // sign.
    ok.Ok = body.ends_with("cache_message=The+burn+stops+at+42+%25");
    ok.HttpStatus = ok.Ok ? 200 : 400;
    ok.Page = "received";
    return ok;
  };
  send->click();
  ASSERT_TRUE(WaitForAnswer(form));
  EXPECT_EQ(answers_, QStringList{"received"});
  EXPECT_FALSE(form->isVisible());
}

// An empty table gives the defaults. A written value overrides its field, recipient lists are
// split at ';' and trimmed, and an empty value, as written for 10.2, leaves the default. Saving
// and loading again keeps the recipients.
TEST(ReportSettings, DefaultsAndOverrides) {
  qvr::config::TConfigTable table;
  const qvr::mail::TReportEndpoints defaults;
  auto loaded = qvr::dialogs::LoadReportEndpoints(table);
  EXPECT_EQ(loaded.BugServer, defaults.BugServer);
  EXPECT_EQ(loaded.SubmissionRecipients, defaults.SubmissionRecipients);
  table.WriteConfigValue("10.0", "http://bugs.example");
  table.WriteConfigValue("10.3", " a@x.example ; b@y.example");
  table.WriteConfigValue("10.2", "");
  loaded = qvr::dialogs::LoadReportEndpoints(table);
  EXPECT_EQ(loaded.BugServer, "http://bugs.example");
  EXPECT_EQ(loaded.BurnerServer, defaults.BurnerServer);
  EXPECT_EQ(loaded.SubmissionSender, defaults.SubmissionSender) << "an empty setting keeps the default";
  EXPECT_EQ(loaded.SubmissionRecipients, (std::vector<std::string>{"a@x.example", "b@y.example"}));
  qvr::config::TConfigTable saved;
  qvr::dialogs::SaveReportEndpoints(loaded, saved);
  EXPECT_EQ(qvr::dialogs::LoadReportEndpoints(saved).SubmissionRecipients, loaded.SubmissionRecipients);
}

}  // namespace

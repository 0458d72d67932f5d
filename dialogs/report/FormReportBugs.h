#pragma once
// The report window: a bug report or a request to add the user's burner to
// the supported list. It shows the diagnostic report that goes with it, and
// Send posts both as a form to the matching report server; the server's
// answer page opens in the browser window. Closing destroys the window.

#include <QDialog>
#include <functional>
#include <string>

#include "mail/form_post.h"
#include "mail/report_endpoints.h"

class QUrl;

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace qvr::lang {
class TLanguage;
}

enum class TReportMode { Bug, Burner };

class TFormReportBugs : public QDialog {
  Q_OBJECT
 public:
  // Posts the form and returns the server's answer; runs on a worker thread.
  using TPoster = std::function<qvr::mail::TPostResult(const std::string& url, const std::string& body)>;

  TFormReportBugs(const qvr::lang::TLanguage& texts, TReportMode mode, const QString& system_report,
                  qvr::mail::TReportEndpoints endpoints, QWidget* parent = nullptr);

  // Sends the form. Empty: the real post.
  TPoster Poster;
  // Shows the server's answer page once the report went out. Empty: the browser window.
  std::function<void(const QString& html, const QUrl& address)> ShowAnswer;
  // Shows a refusal. Empty: a message box.
  std::function<void(const QString& text)> ShowMessage;
  // The file to save the report in; empty when cancelled. Empty: a save dialog.
  std::function<QString()> AskSaveFile;

  // Checks the description and posts in the background. The window closes once
  // the report went out; when it could not, the text stays, the window says
  // why, and offers to try again or to save the report to a file.
  void Send();
  bool Sending() const { return sending_; }
  // Writes the description and the system information into a file the user chooses.
  bool SaveToFile();
  // The text the report would carry (description, then the system information).
  QString ReportText() const;

 private:
  void SendFinished(const qvr::mail::TPostResult& result, const std::string& url);

  const qvr::lang::TLanguage& Texts;
  TReportMode Mode;
  QString SystemReport;  // sent as given, CR LF line ends and all
  qvr::mail::TReportEndpoints Endpoints;
  QLabel* LabelTitle;
  QLabel* LabelSendStatus;
  QPlainTextEdit* MemoDescription;
  QPlainTextEdit* MemoSystemInfo;
  QPushButton* ButtonSend;
  QPushButton* ButtonSave;
  bool sending_ = false;
};

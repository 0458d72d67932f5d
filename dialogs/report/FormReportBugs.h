#pragma once
// The report window: a bug report or a request to add the user's burner to
// the supported list. It shows the diagnostic report that goes with it, and
// Send posts both as a form to the matching report server; the server's
// answer page opens in the browser window. Closing destroys the window.

#include <QDialog>
#include <functional>
#include <string>

#include "mail/report_endpoints.h"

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
  using TPoster = std::function<void(const std::string& url, const std::string& body)>;

  TFormReportBugs(const qvr::lang::TLanguage& texts, TReportMode mode, const QString& system_report,
                  qvr::mail::TReportEndpoints endpoints, QWidget* parent = nullptr);

  // Sends the form. Empty: posts in the background and shows the answer page.
  TPoster Poster;
  // Shows a refusal. Empty: a message box.
  std::function<void(const QString& text)> ShowMessage;

  void Send();

 private:
  const qvr::lang::TLanguage& Texts;
  TReportMode Mode;
  QString SystemReport;  // sent as given, CR LF line ends and all
  qvr::mail::TReportEndpoints Endpoints;
  QLabel* LabelTitle;
  QPlainTextEdit* MemoDescription;
  QPlainTextEdit* MemoSystemInfo;
};

// Posts a report form on a worker thread and shows the server's answer page in
// a browser window; a failure shows as the browser window's title.
void PostReportAndShowAnswer(const qvr::lang::TLanguage& texts, const std::string& url, const std::string& body);

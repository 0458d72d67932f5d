#pragma once
// Shows the diagnostic report so a user can copy it into a problem report.
#include <QDialog>

class QPlainTextEdit;

namespace qvr::lang {
class TLanguage;
}

class TFormSystemReport : public QDialog {
  Q_OBJECT
 public:
  // The title and the Copy button speak the current language of `texts`.
  TFormSystemReport(const qvr::lang::TLanguage& texts, const QString& report, QWidget* parent = nullptr);
  // Puts the report on the clipboard with this system's line ends.
  void CopyReport();

 private:
  QString Report;
  QPlainTextEdit* Memo;
};

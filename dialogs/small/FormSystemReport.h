#pragma once
// Shows the diagnostic report so a user can copy it into a problem report.
#include <QDialog>

class QPlainTextEdit;

class TFormSystemReport : public QDialog {
  Q_OBJECT
 public:
  explicit TFormSystemReport(const QString& report, QWidget* parent = nullptr);
  // Puts the report on the clipboard with this system's line ends.
  void CopyReport();

 private:
  QString Report;
  QPlainTextEdit* Memo;
};

/*
 * Shows a report in a read-only, fixed-width text box with Copy and Close buttons. Report keeps
 * the text exactly as given, and its CRLF line ends become LF both for display and for each copy.
 */
#include "small/FormSystemReport.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "language/language.h"
#include "language/text_ids.h"

using namespace qvr::lang;

TFormSystemReport::TFormSystemReport(const qvr::lang::TLanguage& texts, const QString& report, QWidget* parent)
    : QDialog(parent), Report(report) {
  setObjectName(QStringLiteral("FormSystemReport"));
  setWindowTitle(Text(texts, kTextSystemReportCaption));
  Memo = new QPlainTextEdit(this);
  Memo->setObjectName(QStringLiteral("MemoSystemReport"));
  Memo->setReadOnly(true);
  Memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  Memo->setPlainText(QString(report).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  QPushButton* copy = buttons->addButton(Text(texts, kTextSystemReportCopy), QDialogButtonBox::ActionRole);
  copy->setObjectName(QStringLiteral("ButtonCopy"));
  connect(copy, &QPushButton::clicked, this, &TFormSystemReport::CopyReport);
  // The Close button has the reject role, so the box's rejected signal ends the dialog through
  // reject.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Memo);
  layout->addWidget(buttons);
  resize(640, 560);
}

void TFormSystemReport::CopyReport() {
  // The stored text is converted again on every copy, so the clipboard gets the same line ends as
  // the box shows.
  QGuiApplication::clipboard()->setText(QString(Report).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

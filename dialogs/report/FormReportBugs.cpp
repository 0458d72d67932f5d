/*
 * Builds a fixed-size report window in bug or burner mode, shows the given system report read-only
 * and collects the user's description. Send checks the description, builds the form body and posts
 * it on a worker thread. SendFinished then runs on the user-interface thread and either hands the
 * answer page on and closes, or shows why the post failed and reveals the save button. sending_
 * blocks a second post while one is in flight, and each empty hook falls back to a Qt dialog or
 * window.
 */
#include "report/FormReportBugs.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include "language/language.h"
#include "language/text_ids.h"
#include "mail/form_post.h"
#include "small/FormBrowser.h"

using namespace qvr::lang;

namespace {

// The captions that differ between the bug report and the burner report.
struct TReportCaptions {
  // Text ids of the six captions the two modes word differently; the save button's caption is
  // shared by both modes.
  TTextId Caption, Intro, Description, SystemInfo, Send, Cancel;
};
constexpr TReportCaptions kBugReportCaptions{kTextBugReportCaption,    kTextBugReportIntro, kTextBugReportDescription,
                                             kTextBugReportSystemInfo, kTextBugReportSend,  kTextBugReportCancel};
constexpr TReportCaptions kBurnerReportCaptions{kTextBurnerReportCaption,     kTextBurnerReportIntro,
                                                kTextBurnerReportDescription, kTextBurnerReportSystemInfo,
                                                kTextBurnerReportSend,        kTextBurnerReportCancel};

QLabel* NewLabel(QWidget* parent, const char* name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

}  // namespace

TFormReportBugs::TFormReportBugs(const qvr::lang::TLanguage& texts, TReportMode mode, const QString& system_report,
                                 qvr::mail::TReportEndpoints endpoints, QWidget* parent)
    : QDialog(parent), Texts(texts), Mode(mode), SystemReport(system_report), Endpoints(std::move(endpoints)) {
  const TReportCaptions& captions = mode == TReportMode::Bug ? kBugReportCaptions : kBurnerReportCaptions;
  setObjectName(QStringLiteral("FormReportBugs"));
  // The window deletes itself when closed, which is why Send guards its callback with a QPointer.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  setWindowTitle(Text(texts, captions.Caption));
  setFixedSize(592, 446);

  LabelTitle = NewLabel(this, "LabelTitle", Text(texts, captions.Intro));
  LabelTitle->setWordWrap(true);
  MemoDescription = new QPlainTextEdit(this);
  MemoDescription->setObjectName(QStringLiteral("MemoDescription"));
  MemoSystemInfo = new QPlainTextEdit(this);
  MemoSystemInfo->setObjectName(QStringLiteral("MemoSystemInfo"));
  MemoSystemInfo->setReadOnly(true);
  MemoSystemInfo->setPlainText(system_report);
  QLabel* only_english = NewLabel(this, "LabelOnlyEnglish", QStringLiteral("Write only in ENGLISH please !!!"));
  only_english->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
  ButtonSend = new QPushButton(Text(texts, captions.Send), this);
  ButtonSend->setObjectName(QStringLiteral("ButtonSend"));
  ButtonSave = new QPushButton(Text(texts, kTextReportSaveToFile), this);
  ButtonSave->setObjectName(QStringLiteral("ButtonSave"));
  // Hidden until a send fails; SendFinished reveals it.
  ButtonSave->hide();
  auto* cancel = new QPushButton(Text(texts, captions.Cancel), this);
  cancel->setObjectName(QStringLiteral("ButtonCancel"));
  LabelSendStatus = NewLabel(this, "LabelSendStatus", QString());
  LabelSendStatus->setWordWrap(true);
  LabelSendStatus->setTextFormat(Qt::PlainText);
  LabelSendStatus->setStyleSheet(QStringLiteral("color: #b00000"));
  // Plain text format, so server error text shown here is never read as markup.
  LabelSendStatus->hide();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LabelTitle);
  layout->addWidget(NewLabel(this, "LabelDescription", Text(texts, captions.Description)));
  layout->addWidget(MemoDescription, 3);
  layout->addWidget(NewLabel(this, "LabelSystemInfo", Text(texts, captions.SystemInfo)));
  layout->addWidget(MemoSystemInfo, 2);
  layout->addWidget(LabelSendStatus);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(only_english);
  buttons->addStretch(1);
  buttons->addWidget(ButtonSave);
  buttons->addWidget(ButtonSend);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  connect(ButtonSend, &QPushButton::clicked, this, &TFormReportBugs::Send);
  connect(ButtonSave, &QPushButton::clicked, this, &TFormReportBugs::SaveToFile);
  connect(cancel, &QPushButton::clicked, this, &QDialog::close);
  MemoDescription->setFocus();
}

void TFormReportBugs::Send() {
  // Ignores clicks while a post is in flight; SendFinished clears the flag.
  if (sending_) return;
  const QString description = MemoDescription->toPlainText();
  const bool burner = Mode == TReportMode::Burner;
  // Only bug reports need a description: it must hold non-blank text and more than one character,
  // so a lone "x" is refused, while an empty burner report still goes out.
  if (!burner && (description.trimmed().isEmpty() || description.size() <= 1)) {
    const QString text = Text(Texts, kTextBugReportNoDescription);
    if (ShowMessage)
      ShowMessage(text);
    else
      QMessageBox::warning(this, windowTitle(), text);
    MemoDescription->setFocus();
    return;
  }
  // Line breaks travel as CR LF, as the report server expects from a text box.
  QString message = description;
  // Turning CR LF into LF first keeps existing pairs from doubling: "a\r\nb\nc" becomes "a\nb\nc"
  // and then "a\r\nb\r\nc".
  message.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace('\n', QStringLiteral("\r\n"));
  const std::string body =
      qvr::mail::BuildFormBody(qvr::mail::ReportFields(burner, SystemReport.toStdString(), message.toStdString()));
  const std::string url = qvr::mail::ReportUrl(Endpoints, burner);
  sending_ = true;
  ButtonSend->setEnabled(false);
  LabelSendStatus->setText(Text(Texts, kTextReportSending));
  LabelSendStatus->show();
  // An empty Poster hook means the real form post; the worker gets its own copies of poster, url
  // and body, so it does not read the window's members.
  TPoster poster = Poster ? Poster : [](const std::string& u, const std::string& b) { return qvr::mail::PostForm(u, b); };
  // Filled by the worker lambda and read by the finished handler only after the thread has ended.
  auto result = std::make_shared<qvr::mail::TPostResult>();
  QThread* worker = QThread::create([poster, url, body, result] { *result = poster(url, body); });
  // The window may be closed meanwhile; the answer then has nobody to go to.
  QPointer<TFormReportBugs> self(this);
  // The QThread object belongs to the thread that created it, so this handler, with worker as its
  // context, runs queued on the user-interface thread once the worker's function returns.
  connect(worker, &QThread::finished, worker, [self, result, url] {
    if (self) self->SendFinished(*result, url);
  });
  connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  worker->start();
}

void TFormReportBugs::SendFinished(const qvr::mail::TPostResult& result, const std::string& url) {
  sending_ = false;
  ButtonSend->setEnabled(true);
  const QUrl address(QString::fromStdString(url));
  if (result.Ok) {
    const QString page = QString::fromUtf8(result.Page.data(), static_cast<qsizetype>(result.Page.size()));
    if (ShowAnswer) {
      ShowAnswer(page, address);
    } else {
      auto* browser = new TFormBrowser(Texts);
      browser->show();
      browser->ShowPage(page, address);
    }
    // Closing after a success deletes the window, since it was built with WA_DeleteOnClose.
    close();
    return;
  }
  // Nothing is lost: the text stays, and the user can try again or keep it in a file.
  const QString reason = QString::fromStdString(result.Error);
  // A URL without a host part is shown whole.
  const QString host = address.host().isEmpty() ? QString::fromStdString(url) : address.host();
  // An HTTP status of 0 means no answer came back and picks the no-connection text; any other
  // status picks the refusal text, and the two pairs fill the <#server> and <#error> placeholders.
  LabelSendStatus->setText(TextReplace(Texts, result.HttpStatus == 0 ? kTextReportNoConnection : kTextReportRefused,
                                       {QStringLiteral("<#server>=") + host, QStringLiteral("<#error>=") + reason}));
  LabelSendStatus->show();
  ButtonSend->setText(Text(Texts, kTextReportTryAgain));
  ButtonSave->show();
}

QString TFormReportBugs::ReportText() const {
  // Joins the memos with a blank line between them and ends with a line break; line breaks are not
  // turned into CR LF here as they are in Send.
  return MemoDescription->toPlainText() + QStringLiteral("\n\n") + MemoSystemInfo->toPlainText() + '\n';
}

bool TFormReportBugs::SaveToFile() {
  const QString path = AskSaveFile ? AskSaveFile()
                                   : QFileDialog::getSaveFileName(this, ButtonSave->text(),
                                                                  QStringLiteral("quorvella-report.txt"));
  // An empty path means the dialog was cancelled; nothing is written and the status label is left
  // as it was.
  if (path.isEmpty()) return false;
  QSaveFile file(path);
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure at
  // any step leaves an existing file untouched; the && chain stops at the first failing step.
  const bool saved = file.open(QIODevice::WriteOnly) && file.write(ReportText().toUtf8()) >= 0 && file.commit();
  LabelSendStatus->setText(
      TextReplace(Texts, saved ? kTextReportSaved : kTextReportNotSaved, {QStringLiteral("<#file>=") + path}));
  LabelSendStatus->show();
  return saved;
}

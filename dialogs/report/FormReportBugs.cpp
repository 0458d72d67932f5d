#include "report/FormReportBugs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "language/language.h"
#include "mail/form_post.h"
#include "small/FormBrowser.h"

namespace {

constexpr int kBugSection = 16;
constexpr int kBurnerSection = 21;

QLabel* NewLabel(QWidget* parent, const char* name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

}  // namespace

TFormReportBugs::TFormReportBugs(const qvr::lang::TLanguage& texts, TReportMode mode, const QString& system_report,
                                 qvr::mail::TReportEndpoints endpoints, QWidget* parent)
    : QDialog(parent), Texts(texts), Mode(mode), SystemReport(system_report), Endpoints(std::move(endpoints)) {
  const int section = mode == TReportMode::Bug ? kBugSection : kBurnerSection;
  setObjectName(QStringLiteral("FormReportBugs"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  setWindowTitle(texts.GetLangText(section, 0));
  setFixedSize(592, 446);

  LabelTitle = NewLabel(this, "LabelTitle", texts.GetLangText(section, 1));
  LabelTitle->setWordWrap(true);
  MemoDescription = new QPlainTextEdit(this);
  MemoDescription->setObjectName(QStringLiteral("MemoDescription"));
  MemoSystemInfo = new QPlainTextEdit(this);
  MemoSystemInfo->setObjectName(QStringLiteral("MemoSystemInfo"));
  MemoSystemInfo->setReadOnly(true);
  MemoSystemInfo->setPlainText(system_report);
  QLabel* only_english = NewLabel(this, "LabelOnlyEnglish", QStringLiteral("Write only in ENGLISH please !!!"));
  only_english->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
  auto* send = new QPushButton(texts.GetLangText(section, 6), this);
  send->setObjectName(QStringLiteral("ButtonSend"));
  auto* cancel = new QPushButton(texts.GetLangText(section, 7), this);
  cancel->setObjectName(QStringLiteral("ButtonCancel"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LabelTitle);
  layout->addWidget(NewLabel(this, "LabelDescription", texts.GetLangText(section, 4)));
  layout->addWidget(MemoDescription, 3);
  layout->addWidget(NewLabel(this, "LabelSystemInfo", texts.GetLangText(section, 5)));
  layout->addWidget(MemoSystemInfo, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(only_english);
  buttons->addStretch(1);
  buttons->addWidget(send);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  connect(send, &QPushButton::clicked, this, &TFormReportBugs::Send);
  connect(cancel, &QPushButton::clicked, this, &QDialog::close);
  MemoDescription->setFocus();
}

void TFormReportBugs::Send() {
  const QString description = MemoDescription->toPlainText();
  const bool burner = Mode == TReportMode::Burner;
  if (!burner && (description.trimmed().isEmpty() || description.size() <= 1)) {
    const QString text = Texts.GetLangText(kBugSection, 10);
    if (ShowMessage)
      ShowMessage(text);
    else
      QMessageBox::warning(this, windowTitle(), text);
    MemoDescription->setFocus();
    return;
  }
  // Line breaks travel as CR LF, as the report server expects from a text box.
  QString message = description;
  message.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace('\n', QStringLiteral("\r\n"));
  const std::string body =
      qvr::mail::BuildFormBody(qvr::mail::ReportFields(burner, SystemReport.toStdString(), message.toStdString()));
  const std::string url = qvr::mail::ReportUrl(Endpoints, burner);
  if (Poster)
    Poster(url, body);
  else
    PostReportAndShowAnswer(Texts, url, body);
  close();
}

void PostReportAndShowAnswer(const qvr::lang::TLanguage& texts, const std::string& url, const std::string& body) {
  auto* browser = new TFormBrowser(texts);
  browser->show();
  auto result = std::make_shared<qvr::mail::TPostResult>();
  QThread* worker = QThread::create([url, body, result] { *result = qvr::mail::PostForm(url, body); });
  QObject::connect(worker, &QThread::finished, browser, [browser, result, url] {
    const QUrl address(QString::fromStdString(url));
    if (!result->Page.empty())
      browser->ShowPage(QString::fromUtf8(result->Page.data(), static_cast<qsizetype>(result->Page.size())), address);
    if (!result->Ok) browser->setWindowTitle(QString::fromStdString(result->Error));
  });
  QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  worker->start();
}

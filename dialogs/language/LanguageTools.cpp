/*
 * Runs the language page's tools: creating, deleting, editing, submitting and diffing language
 * files, plus switching the application's Qt translations. User interaction goes through
 * TLanguageToolsHost hooks (questions, messages, text input, list refill, mail start), with Qt
 * dialogs used when a hook is empty. Editors are opened non-modally and tracked, so CloseEditors
 * can make each one ask about unsaved text before the page's dialog goes away.
 * AttachToLanguagePage connects the page's tool actions and list by object name.
 */
#include "language/LanguageTools.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QSaveFile>
#include <QTextEdit>
#include <QTranslator>
#include <memory>
#include <utility>

#include "language/FormEditLanguage.h"
#include "language/FormSendLanguage.h"
#include "language/language.h"
#include "language/text_ids.h"
#include "sendmail/SendEmailThread.h"

using namespace qvr::lang;

namespace {

constexpr const char* kSubmissionSubject = "QUORVELLA NEW LANGUAGE TRANSLATION";

// The comparison is trimmed and case-insensitive, so " english " counts as English.
bool IsEnglish(const QString& name) { return name.trimmed().compare(QLatin1String(kEnglish), Qt::CaseInsensitive) == 0; }

// Writes through a temporary file renamed over the target, so a failed write
// never leaves a user's language file half written.
bool WriteTextFile(const QString& path, const QString& text) {
  QSaveFile file(path);
  // QSaveFile::commit fails if the preceding write failed, so its result covers both steps.
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(text.toUtf8());
  return file.commit();
}

}  // namespace

void ApplyLanguageToApplication(const QString& language) {
  QApplication::setLayoutDirection(IsRightToLeftLanguage(language) ? Qt::RightToLeft : Qt::LeftToRight);
  // The static pointer holds the one Qt translator that this function installed. It is removed and
  // deleted before another is loaded, so switching languages never stacks translators.
  static QTranslator* qt_texts = nullptr;
  if (qt_texts) {
    QCoreApplication::removeTranslator(qt_texts);
    delete std::exchange(qt_texts, nullptr);
  }
  const QString locale = LocaleOfLanguage(language);
  // English, or a language with no known locale, leaves Qt's built-in English texts with no
  // translator.
  if (locale.isEmpty() || locale == QLatin1String("en")) return;
  auto translator = std::make_unique<QTranslator>();
  // "qtbase_de", falling back from "zh_TW" to "zh" as QTranslator does.
  if (translator->load(QLocale(locale), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    // Ownership moves to the static pointer only when loading succeeds. Otherwise, the unique_ptr
    // deletes the unused translator.
    qt_texts = translator.release();
    QCoreApplication::installTranslator(qt_texts);
  }
}

TLanguageTools::TLanguageTools(TLanguage& texts, TLanguageToolsHost host, QObject* parent)
    : QObject(parent), Texts(texts), Host(std::move(host)) {}

bool TLanguageTools::AskYesNo(const QString& text) const {
  // If the hook is set it answers, otherwise a Yes/No box over the host's parent widget does.
  if (Host.AskYesNo) return Host.AskYesNo(text);
  return QMessageBox::question(Host.Parent, QString(), text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TLanguageTools::ShowMessage(const QString& text) const {
  if (Host.ShowMessage)
    Host.ShowMessage(text);
  else
    QMessageBox::information(Host.Parent, QString(), text);
}

QString TLanguageTools::LanguagePath(const QString& name, const QString& extension) const {
  const QString found = Texts.FindLanguageFile(name.trimmed());
  // An existing file keeps its own path. A new name becomes the languages folder plus the trimmed,
  // upper-cased name plus the extension.
  return found.isEmpty() ? Texts.LanguagesFolder() + name.trimmed().toUpper() + extension : found;
}

void AlignLogToLayout(QTextEdit& log) {
  // Makes the log's text run right-to-left or left-to-right, whichever the application's current
  // layout is.
  QTextOption option = log.document()->defaultTextOption();
  option.setTextDirection(QGuiApplication::layoutDirection());
  log.document()->setDefaultTextOption(option);
}

void TLanguageTools::MakeCurrent(const QString& name) {
  // The order matters: the language is set first, so CurrentLanguageName then gives the Qt
  // translation to load, and only then is the host told to redraw.
  Texts.SetLanguage(name, Host.SaveConfiguration);
  ApplyLanguageToApplication(Texts.CurrentLanguageName());
  if (Host.LanguageChanged) Host.LanguageChanged();
}

void TLanguageTools::Refill(const QString& name) {
  // A host hook replaces the folder scan completely.
  if (Host.RefillList) {
    Host.RefillList(name);
    return;
  }
  if (!List) return;
  QStringList names;
  for (const QFileInfo& file : QDir(Texts.LanguagesFolder()).entryInfoList({QStringLiteral("*.ini")}, QDir::Files)) {
    const QString language = file.completeBaseName().toUpper();
    // Base names are upper-cased and de-duplicated, so "de.ini" and "DE.ini" give a single "DE"
    // line.
    if (!names.contains(language)) names.append(language);
  }
  names.sort();
  List->clear();
  List->addItems(names);
  const auto matches = List->findItems(name.toUpper(), Qt::MatchExactly);
  // The requested language becomes current in the list if present (case-insensitively, via the
  // upper-cased name). Otherwise nothing is current.
  if (!matches.isEmpty()) List->setCurrentItem(matches.first());
}

QString TLanguageTools::NewLanguage() {
  const QString title = Text(Texts, kTextNewLanguageTitle);
  const QString prompt = Text(Texts, kTextNewLanguagePrompt);
  std::optional<QString> answer;
  if (Host.AskText) {
    answer = Host.AskText(title, prompt);
  } else {
    bool ok = false;
    const QString text = QInputDialog::getText(Host.Parent, title, prompt, QLineEdit::Normal, QString(), &ok);
    if (ok) answer = text;
  }
  // A cancelled prompt returns an empty name, and nothing is written.
  if (!answer) return {};
  const QString name = NewLanguageName(*answer);
  // Names are file names: a path separator would write outside the folder.
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
    return {};
  const QString path = LanguagePath(name);
  // Overwriting an existing file needs a yes.
  if (QFileInfo::exists(path) && !AskYesNo(Text(Texts, kTextLanguageExists) + name)) return {};
  // The new file starts as the normalised English texts, so every key is present for translating.
  if (!WriteTextFile(path, Texts.EnglishTexts().Normalised())) return {};
  // Refills the list, switches to the language and opens its editor, in that order.
  Refill(name);
  MakeCurrent(name);
  EditLanguage(name);
  return name;
}

bool TLanguageTools::DeleteLanguage(const QString& name) {
  // English and blank names are refused before any question is asked.
  if (name.trimmed().isEmpty() || IsEnglish(name)) return false;
  if (!AskYesNo(Text(Texts, kTextDeleteLanguageQuestion) + name.trimmed().toUpper())) return false;
  const QString path = Texts.FindLanguageFile(name.trimmed());
  // Returns false when the file was not found or could not be removed. The list is refilled in
  // either case.
  const bool removed = !path.isEmpty() && QFile::remove(path);
  // The current language stays current: its texts are already in memory.
  Refill(Texts.CurrentLanguageName());
  return removed;
}

TFormEditLanguage* TLanguageTools::EditLanguage(const QString& name) {
  if (name.trimmed().isEmpty()) return nullptr;
  QFile file(Texts.FindLanguageFile(name.trimmed()));
  if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly)) return nullptr;
  auto* editor = new TFormEditLanguage(Texts, name, DecodeLanguageBytes(file.readAll()), Host.Parent);
  // The editor can outlive this object. If it does, the hooks answer "no" to the save question and
  // report saving as done, so the window can still close.
  const QPointer<TLanguageTools> self(this);
  editor->AskYesNo = [self](const QString& question) { return self && self->AskYesNo(question); };
  editor->Save = [self](const QString& language, const QString& text) {
    return !self || self->SaveEditedLanguage(language, text);
  };
  // Kept so that CloseEditors can reach every open editor.
  Editors.append(editor);
  editor->show();
  return editor;
}

bool TLanguageTools::SaveEditedLanguage(const QString& name, const QString& text) {
  QString lines = text;
  // Line endings are normalised to CRLF. For example, "a\nb" becomes "a\r\nb\r\n", because a final
  // CRLF is added to any non-empty text.
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  if (!lines.isEmpty() && !lines.endsWith(QStringLiteral("\r\n"))) lines += QStringLiteral("\r\n");
  const QString path = LanguagePath(name, QStringLiteral(".INI"));
  if (!WriteTextFile(path, lines)) {
    ShowMessage(path + QStringLiteral("\n\n") + QFile(path).errorString());
    return false;
  }
  // A saved language becomes current at once, so the edits show without a restart.
  MakeCurrent(name);
  return true;
}

TFormSendLanguage* TLanguageTools::CreateSubmitForm(const QString& name) {
  // Only translations are sent. English gets a message and no form.
  if (IsEnglish(name)) {
    ShowMessage(Text(Texts, kTextSubmitOnlyTranslations));
    return nullptr;
  }
  auto* form = new TFormSendLanguage(Texts, name.trimmed(), Host.Parent);
  form->setAttribute(Qt::WA_DeleteOnClose);
  // The form is deleted on close, and its hooks route messages and submissions back through this
  // object.
  form->ShowMessage = [this](const QString& text) { ShowMessage(text); };
  form->Submit = [this](const TLanguageSubmission& submission) { SendSubmission(submission); };
  return form;
}

void TLanguageTools::SubmitLanguage(const QString& name) {
  // Opens the form modally, so the function returns only after it closes.
  if (TFormSendLanguage* form = CreateSubmitForm(name)) form->exec();
}

void TLanguageTools::SendSubmission(const TLanguageSubmission& submission) {
  const QString file = Texts.FindLanguageFile(submission.Language);
  // Without the translation file there is nothing to attach, so no mail is prepared.
  if (file.isEmpty()) return;  // nothing to send without the translation itself
  auto* thread = new TSendEmailThread;
  thread->DirectDelivery = true;
  thread->Subject = QString::fromLatin1(kSubmissionSubject);
  thread->Sender = QString::fromStdString(Host.Endpoints.SubmissionSender);
  for (const auto& address : Host.Endpoints.SubmissionRecipients) thread->Recipients.append(QString::fromStdString(address));
  thread->Body = SubmissionText(submission);
  thread->Attachments = {file};
  // The host may start the mail thread itself. Otherwise, it is started here.
  if (Host.StartMail)
    Host.StartMail(thread);
  else
    thread->start();
}

QString TLanguageTools::CheckDifferences(const QString& name) {
  // English and blank names have nothing to compare, so the function returns an empty string.
  if (name.trimmed().isEmpty() || IsEnglish(name)) return {};
  QFile file(Texts.FindLanguageFile(name.trimmed()));
  if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
  TTextTable language;
  language.LoadLines(DecodeLanguageBytes(file.readAll()));
  const QString path = Texts.LanguagesFolder() + DifferenceFileName(name);
  // The report compares the English texts with the chosen language's table and is written into the
  // languages folder. The returned path is empty on any failure.
  if (!WriteTextFile(path, DifferenceReport(Texts.EnglishTexts(), language))) {
    ShowMessage(path + QStringLiteral("\n\n") + QFile(path).errorString());
    return {};
  }
  ShowMessage(Text(Texts, kTextDifferencesSaved) + QStringLiteral("\n\n") + QDir::toNativeSeparators(path));
  return path;
}

void TLanguageTools::CloseEditors() {
  // Closing an editor runs its save question. QPointer skips editors that have already been
  // deleted on their own close.
  for (const QPointer<TFormEditLanguage>& editor : std::as_const(Editors))
    if (editor) editor->close();
  Editors.clear();
}

void TLanguageTools::AttachToLanguagePage(QWidget* page_owner) {
  // Editors are windows of the dialog: ask about their changes while it is still whole.
  if (auto* dialog = qobject_cast<QDialog*>(page_owner)) connect(dialog, &QDialog::finished, this, &TLanguageTools::CloseEditors);
  // Tools and the list are found by object name. A missing action is skipped, and a missing list
  // makes `selected` return an empty name.
  List = page_owner->findChild<QListWidget*>(QStringLiteral("ListBoxLanguages"));
  // The current line is read when a tool is triggered, not when the page is attached.
  const auto selected = [this] { return List && List->currentItem() ? List->currentItem()->text() : QString(); };
  const struct {
    const char* name;
    std::function<void()> run;
  } tools[] = {
      {"ToolButtonCompileLanguage", [this] { NewLanguage(); }},
      {"ToolButtonDeleteLanguage", [this, selected] { DeleteLanguage(selected()); }},
      {"ToolButtonModifyLanguage", [this, selected] { EditLanguage(selected()); }},
      {"ToolButtonSubmitLanguage", [this, selected] { SubmitLanguage(selected()); }},
      {"ToolButtonCheckLanguage", [this, selected] { CheckDifferences(selected()); }},
  };
  for (const auto& tool : tools) {
    auto* action = page_owner->findChild<QAction*>(QString::fromLatin1(tool.name));
    if (!action) continue;
    // Found actions are enabled and connected, and any whose object name is not found stay
    // untouched.
    action->setEnabled(true);
    connect(action, &QAction::triggered, this, tool.run);
  }
}

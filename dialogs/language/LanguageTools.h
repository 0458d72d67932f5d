#pragma once
// The language tools of the settings dialog's language page: new, delete,
// edit, submit and the difference report, all on the files of the languages
// folder and the text tables. Questions and messages go through the host so
// the owner (and tests) can answer them.

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

#include "language/language_tools.h"
#include "mail/report_endpoints.h"

class QTextEdit;

class QListWidget;
class TFormEditLanguage;
class TFormSendLanguage;
class TSendEmailThread;

namespace qvr::lang {
class TLanguage;
}

struct TLanguageToolsHost {
  QWidget* Parent = nullptr;
  // Empty members fall back to the standard input and message boxes.
  std::function<std::optional<QString>(const QString& title, const QString& prompt)> AskText;
  std::function<bool(const QString& text)> AskYesNo;
  std::function<void(const QString& text)> ShowMessage;
  // Saves the configuration when the current language is set.
  std::function<void()> SaveConfiguration;
  // Called after a language became current, to apply captions again.
  std::function<void()> LanguageChanged;
  // Fills the language list again and selects `name`.
  std::function<void(const QString& name)> RefillList;
  // Starts the submission mail. Empty: the thread is started.
  std::function<void(TSendEmailThread* thread)> StartMail;
  qvr::mail::TReportEndpoints Endpoints;
};

class TLanguageTools : public QObject {
  Q_OBJECT
 public:
  TLanguageTools(qvr::lang::TLanguage& texts, TLanguageToolsHost host, QObject* parent = nullptr);

  // Each takes the name selected in the language list.
  QString NewLanguage();  // the new language's name; empty when nothing was made
  bool DeleteLanguage(const QString& name);
  TFormEditLanguage* EditLanguage(const QString& name);  // nullptr when the file cannot be read
  void SubmitLanguage(const QString& name);              // modal form
  TFormSendLanguage* CreateSubmitForm(const QString& name);  // nullptr for English
  void SendSubmission(const qvr::lang::TLanguageSubmission& submission);
  QString CheckDifferences(const QString& name);  // the report's path; empty when none was written

  // Enables the tool buttons of a settings dialog's language page (found by
  // their object names) and connects them to the list's selection.
  void AttachToLanguagePage(QWidget* page_owner);
  // Closes the open editors, each asking whether to save.
  void CloseEditors();

  // The file of a language: the existing one, matched ignoring case, or
  // languages folder + NAME + `extension`.
  QString LanguagePath(const QString& name, const QString& extension = QStringLiteral(".ini")) const;

 private:
  bool AskYesNo(const QString& text) const;
  void ShowMessage(const QString& text) const;
  void MakeCurrent(const QString& name);
  void Refill(const QString& name);
  bool SaveEditedLanguage(const QString& name, const QString& text);

  qvr::lang::TLanguage& Texts;
  TLanguageToolsHost Host;
  QPointer<QListWidget> List;  // the attached page's list
  QList<QPointer<TFormEditLanguage>> Editors;
};

// Turns the application to a language: its layout direction (right to left
// for Arabic and Hebrew), and Qt's own texts (the Yes and No of questions,
// the file and printer windows) in that language where Qt ships them.
void ApplyLanguageToApplication(const QString& language);

// Lays a log view's lines out in the application's direction: in a mirrored
// window every line starts at the right, whether it begins with a Latin
// drive name or with the language's own text.
void AlignLogToLayout(QTextEdit& log);

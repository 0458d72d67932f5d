#pragma once
// The form that sends a translation to the program's makers: who made it,
// what may be published, and a message. Send checks the form and hands the
// submission to the owner, then closes.

#include <QDialog>
#include <functional>

#include "language/language_tools.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace qvr::lang {
class TLanguage;
}

class TFormSendLanguage : public QDialog {
  Q_OBJECT
 public:
  TFormSendLanguage(const qvr::lang::TLanguage& texts, const QString& language, QWidget* parent = nullptr);

  // Receives a checked submission.
  std::function<void(const qvr::lang::TLanguageSubmission&)> Submit;
  // Shows a refusal. Empty: a message box.
  std::function<void(const QString& text)> ShowMessage;

  qvr::lang::TLanguageSubmission Submission() const;
  void Send();

 private:
  void Refuse(const QString& text);

  const qvr::lang::TLanguage& Texts;
  QLineEdit* EditLanguageName;
  QPlainTextEdit* MemoNote;
  QLineEdit* EditName;
  QCheckBox* CheckBoxAuthorizeName;
  QLineEdit* EditEMail;
  QCheckBox* CheckBoxAuthorizeEMail;
  QLineEdit* EditWEB;
  QCheckBox* CheckBoxAuthorizeWEB;
  QPlainTextEdit* MemoMessagePhaseOut;
};

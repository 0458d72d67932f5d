/*
 * Builds the form for sending a translation: the fixed language name, a note, the sender's name,
 * e-mail and web address, each with a "may publish" box, and a message. Send collects the fields
 * into a TLanguageSubmission, runs CheckSubmission, and either refuses with a message or passes
 * the submission to the Submit hook and accepts. ShowMessage can replace the warning box.
 */
#include "language/FormSendLanguage.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "language/text_ids.h"

using namespace qvr::lang;

namespace {

// Returns the widget with its concrete type, so a creation and its naming fit in one expression.
template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

}  // namespace

TFormSendLanguage::TFormSendLanguage(const TLanguage& texts, const QString& language, QWidget* parent)
    : QDialog(parent), Texts(texts) {
  setObjectName(QStringLiteral("FormSendLanguage"));
  setWindowTitle(Text(texts, kTextSendLanguageCaption));
  EditLanguageName = Named(new QLineEdit(language, this), "EditLanguageName");
  // The language name is shown but cannot be edited, so the submission always names the language
  // the form was opened for.
  EditLanguageName->setEnabled(false);
  MemoNote = Named(new QPlainTextEdit(this), "MemoNote");
  EditName = Named(new QLineEdit(this), "EditName");
  CheckBoxAuthorizeName = Named(new QCheckBox(Text(texts, kTextAuthorizeName), this), "CheckBoxAuthorizeName");
  EditEMail = Named(new QLineEdit(this), "EditEMail");
  CheckBoxAuthorizeEMail = Named(new QCheckBox(Text(texts, kTextAuthorizeEMail), this), "CheckBoxAuthorizeEMail");
  EditWEB = Named(new QLineEdit(this), "EditWEB");
  CheckBoxAuthorizeWEB = Named(new QCheckBox(Text(texts, kTextAuthorizeWeb), this), "CheckBoxAuthorizeWEB");
  MemoMessagePhaseOut = Named(new QPlainTextEdit(this), "MemoMessagePhaseOut");
  // All three publication permissions start ticked.
  for (QCheckBox* box : {CheckBoxAuthorizeName, CheckBoxAuthorizeEMail, CheckBoxAuthorizeWEB}) box->setChecked(true);
  auto* send = Named(new QPushButton(Text(texts, kTextSendButton), this), "ButtonSend");
  send->setDefault(true);  // Enter on the button sends too

  auto* form = new QFormLayout;
  // Creates each caption label from a text id and gives it an object name.
  const auto label = [this](const char* name, TTextId id) { return Named(new QLabel(Text(Texts, id), this), name); };
  form->addRow(label("LabelLanguageName", kTextSendLanguageName), EditLanguageName);
  form->addRow(label("LabelNote", kTextSendLanguageNote), MemoNote);
  form->addRow(label("LabelName", kTextSendName), EditName);
  // A row with an empty label puts the check box under its field in the value column.
  form->addRow(QString(), CheckBoxAuthorizeName);
  form->addRow(label("LabelEmail", kTextSendEMail), EditEMail);
  form->addRow(QString(), CheckBoxAuthorizeEMail);
  form->addRow(label("LabelWEB", kTextSendWeb), EditWEB);
  form->addRow(QString(), CheckBoxAuthorizeWEB);
  form->addRow(label("LabelMessagePhaseOut", kTextSendMessage), MemoMessagePhaseOut);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(send, 0, Qt::AlignRight);
  resize(520, 480);
  connect(send, &QPushButton::clicked, this, &TFormSendLanguage::Send);
}

TLanguageSubmission TFormSendLanguage::Submission() const {
  // The single-line fields are trimmed, and the two multi-line texts are taken exactly as typed.
  return {EditLanguageName->text().trimmed(), MemoNote->toPlainText(),
          EditName->text().trimmed(),         CheckBoxAuthorizeName->isChecked(),
          EditEMail->text().trimmed(),        CheckBoxAuthorizeEMail->isChecked(),
          EditWEB->text().trimmed(),          CheckBoxAuthorizeWEB->isChecked(),
          MemoMessagePhaseOut->toPlainText()};
}

// Uses the ShowMessage hook when it is set. Otherwise, it shows a warning box titled like the
// window.
void TFormSendLanguage::Refuse(const QString& text) {
  if (ShowMessage)
    ShowMessage(text);
  else
    QMessageBox::warning(this, windowTitle(), text);
}

void TFormSendLanguage::Send() {
  const TLanguageSubmission submission = Submission();
  switch (CheckSubmission(submission)) {
    // A missing language name closes the form after the message, because that field is disabled
    // and cannot be corrected here.
    case TSubmissionProblem::NoLanguage:
      Refuse(Text(Texts, kTextNoLanguageName));
      close();
      return;
    // Bad e-mail or name problems keep the form open and move focus to the field to correct.
    case TSubmissionProblem::BadEMail:
      Refuse(Text(Texts, kTextInvalidEMail));
      EditEMail->setFocus();
      return;
    case TSubmissionProblem::BadName:
      Refuse(Text(Texts, kTextInvalidName));
      EditName->setFocus();
      return;
    case TSubmissionProblem::None:
      break;
  }
  // The form is accepted even without a Submit hook.
  if (Submit) Submit(submission);
  accept();
}

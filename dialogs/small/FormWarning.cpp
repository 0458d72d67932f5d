/*
 * A yes/no/cancel question with a "don't ask again" box, plus RunConfirmation, which lets a stored
 * setting skip the question. The dialog keeps in answer_ the button that ended it, or Closed when
 * it is shut from the window frame. BoxTicked reports the box afterwards.
 */
#include "small/FormWarning.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "language/language.h"
#include "language/text_ids.h"

using namespace qvr::lang;

bool RunConfirmation(qvr::config::TConfirmationKeys& keys, const std::function<TWarningAnswer(bool& box)>& ask) {
  // Once DontAsk is set, every call returns true without calling ask, whatever LastAnswer holds.
  if (keys.DontAsk) return true;
  bool box = keys.BoxTicked;
  // ask gets the box preset from BoxTicked and may change it. No, Cancel and Closed all give
  // false, and the box's final state is stored as DontAsk.
  const TWarningAnswer answer = ask(box);
  keys.LastAnswer = answer == TWarningAnswer::Yes;
  keys.DontAsk = box;
  return keys.LastAnswer;
}

TFormWarning::TFormWarning(const qvr::lang::TLanguage& texts, const QString& caption, const QString& message,
                           bool box_ticked, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("FormWarning"));
  setWindowTitle(caption);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setMinimumSize(392, 213);
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(48, 48));
  icon->setAlignment(Qt::AlignTop);
  LabelMessage = new QLabel(message, this);
  LabelMessage->setObjectName(QStringLiteral("LabelMessage"));
  LabelMessage->setWordWrap(true);
  CheckBoxDontDisplay = new QCheckBox(Text(texts, kTextConfirmDontAskAgain), this);
  CheckBoxDontDisplay->setObjectName(QStringLiteral("CheckBoxDontDisplay"));
  CheckBoxDontDisplay->setChecked(box_ticked);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  const struct {
    const char* name;
    TTextId caption;
    TWarningAnswer answer;
  } kinds[] = {{"ButtonYes", kTextConfirmYes, TWarningAnswer::Yes},
               {"ButtonNo", kTextConfirmNo, TWarningAnswer::No},
               {"ButtonCancel", kTextConfirmCancel, TWarningAnswer::Cancel}};
  for (const auto& kind : kinds) {
    auto* button = new QPushButton(Text(texts, kind.caption), this);
    button->setObjectName(QLatin1String(kind.name));
    // The answer is copied out so that each lambda captures its own value rather than a reference
    // into the local kinds array.
    const TWarningAnswer answer = kind.answer;
    connect(button, &QPushButton::clicked, this, [this, answer] { Finish(answer); });
    buttons->addWidget(button);
    // Yes is the default button, so Enter answers Yes.
    if (answer == TWarningAnswer::Yes) button->setDefault(true);
  }
  auto* top = new QHBoxLayout;
  top->addWidget(icon);
  top->addWidget(LabelMessage, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addWidget(CheckBoxDontDisplay);
  layout->addLayout(buttons);
}

bool TFormWarning::BoxTicked() const { return CheckBoxDontDisplay->isChecked(); }

void TFormWarning::Finish(TWarningAnswer answer) {
  answer_ = answer;
  answer == TWarningAnswer::Yes ? accept() : reject();
}

void TFormWarning::closeEvent(QCloseEvent* event) {
  // The answer is set before the base handler ends the dialog, so a close from the frame reports
  // Closed.
  answer_ = TWarningAnswer::Closed;
  QDialog::closeEvent(event);
}

/*
 * Holds a language file's text in a plain text editor. When the window closes, closeEvent asks
 * whether to save. The owner-supplied AskYesNo and Save hooks decide how the question is asked and
 * what saving does, and a failed save keeps the window open.
 */
#include "language/FormEditLanguage.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>

#include "language/text_ids.h"

using namespace qvr::lang;

TFormEditLanguage::TFormEditLanguage(const TLanguage& texts, const QString& language, const QString& text,
                                     QWidget* parent)
    : QDialog(parent), Texts(texts), Language(language.trimmed().toUpper()), Memo(new QPlainTextEdit(this)) {
  setObjectName(QStringLiteral("FormEditLanguage"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(qvr::lang::Text(texts, kTextEditingLanguage) + Language);
  Memo->setObjectName(QStringLiteral("Memo"));
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo->setPlainText(text);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Memo);
  resize(800, 600);
  // The window is centred on the primary screen's free area, if there is a primary screen.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

QString TFormEditLanguage::Text() const { return Memo->toPlainText(); }

void TFormEditLanguage::closeEvent(QCloseEvent* event) {
  const QString question = qvr::lang::Text(Texts, kTextSaveLanguage) + Language;
  // If AskYesNo is set, it answers instead of the message box.
  const bool yes = AskYesNo ? AskYesNo(question)
                            : QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No) ==
                                  QMessageBox::Yes;
  // If the answer is no, or there is no Save hook, the window closes without saving. Only a Save
  // that returns false cancels the close.
  if (yes && Save && !Save(Language, Text())) {
    event->ignore();
    return;
  }
  event->accept();
}

#pragma once
// The plain text editor of a language file (not modal). On closing it asks
// whether to save; the owner decides what saving means.

#include <QDialog>
#include <functional>

class QPlainTextEdit;

namespace qvr::lang {
class TLanguage;
}

class TFormEditLanguage : public QDialog {
  Q_OBJECT
 public:
  TFormEditLanguage(const qvr::lang::TLanguage& texts, const QString& language, const QString& text,
                    QWidget* parent = nullptr);

  const QString& LanguageName() const { return Language; }
  QString Text() const;

  // Asked on closing with the save question; true saves. Empty: a message box.
  std::function<bool(const QString& question)> AskYesNo;
  // Saves the text; false keeps the window open so nothing typed is lost.
  std::function<bool(const QString& language, const QString& text)> Save;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  const qvr::lang::TLanguage& Texts;
  QString Language;
  QPlainTextEdit* Memo;
};

#pragma once
// Drives a running program from outside, for tests that start the real
// program and hand it commands from a second process.
//
// Off unless QVR_SCRIPTED_SESSION names a folder. Then, in that folder:
//   answers     the answers to the window's questions, one a line, each used
//               once and removed: "yes" or "no" for confirmations and Yes/No
//               questions, a path for a file dialog. A question finding no
//               answer is answered No (a file dialog: cancelled), so nothing
//               is done that the test did not ask for. "hold" keeps the
//               question open, in an event loop of its own as a dialog would,
//               until the test writes the next answer. "data", "audio" or
//               "cancel" click that button of the burn mode window.
//   state.json  what the window holds, rewritten whenever it changes (checked
//               every 50 ms) and before the answer to every message of a later
//               start: the compilation, whether an operation runs, the
//               questions, notices and windows met so far, whether a question
//               is held open, the command texts handed over (their parameters,
//               whether an operation ran when each arrived, whether it has been
//               handled), and the counters of finished burns (data and
//               audio) and erases.
// Windows that would run modally are not shown; their class names are listed.
// The file is replaced in one step, so a reader never sees half of it.

#include <QByteArray>
#include <QJsonArray>
#include <QObject>
#include <QString>
#include <memory>

class QTimer;
class TFormMasterQVR;

namespace qvr::app {

class TScriptedSession : public QObject {
  Q_OBJECT
 public:
  // Null unless QVR_SCRIPTED_SESSION is set. Installs the window's answerers.
  static std::unique_ptr<TScriptedSession> FromEnvironment(TFormMasterQVR& window);
  TScriptedSession(TFormMasterQVR& window, QString folder);
  // Hands the questions back to the window's own dialogs.
  ~TScriptedSession() override;

  // Around every message of a later start: notes a command text (and whether
  // it was ignored because an operation ran), and writes the state once the
  // window is done with it.
  void BeforeMessage(quint32 message, const QByteArray& payload, quint32 answer);
  void AfterMessage();

 private:
  QString NextAnswer();
  // The next answer, removed from the file unless only looked at.
  QString TakeAnswer(bool take = true);
  // Clicks the burn mode window's button when the next answer is "data",
  // "audio" or "cancel".
  void ChooseBurnMode();
  void Record(QJsonArray& list, const QString& text);
  void WriteIfChanged();
  QByteArray StateJson() const;

  TFormMasterQVR& window_;
  QString folder_;
  QJsonArray questions_, notices_, windows_, commands_;
  QByteArray written_;
  bool holding_ = false;
  qsizetype current_command_ = -1;  // the command being handled
  QTimer* timer_;
};

}  // namespace qvr::app

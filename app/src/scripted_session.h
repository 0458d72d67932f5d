#pragma once
// Drives a running program from outside, for tests that start the real
// program and hand it commands from a second process.
//
// Off unless QVR_SCRIPTED_SESSION names a folder. Then, in that folder:
//   answers     the answers to the window's questions, one a line, each used
//               once and removed: "yes" or "no" for confirmations and Yes/No
//               questions, a path for a file dialog. A question finding no
//               answer is answered No (a file dialog: cancelled), so nothing
//               is done that the test did not ask for.
//   state.json  what the window holds, rewritten whenever it changes (checked
//               every 50 ms) and before the answer to every message of a later
//               start: the compilation, whether an operation runs, the
//               questions, notices and windows met so far, the command texts
//               handed over and whether an operation ran when each arrived,
//               and the counters of finished burns and erases.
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
  // an operation was running), and writes the state once the window is done.
  void BeforeMessage(quint32 message, const QByteArray& payload);
  void AfterMessage();

 private:
  QString NextAnswer();
  void Record(QJsonArray& list, const QString& text);
  void WriteIfChanged();
  QByteArray StateJson() const;

  TFormMasterQVR& window_;
  QString folder_;
  QJsonArray questions_, notices_, windows_, commands_;
  QByteArray written_;
  QTimer* timer_;
};

}  // namespace qvr::app

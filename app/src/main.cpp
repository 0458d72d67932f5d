// Process start: one running program per user, a later start hands its
// parameters over and ends; "INSTALLATION" as first parameter starts a
// second full instance.
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QSessionManager>
#include <QStringList>
#include <QThread>
#include <cstdio>

#include "main_window/FormMasterQVR.h"
#include "app_log.h"
#include "command_line/command_line.h"
#include "command_line/startup_parameters.h"
#include "main_window/scripted_session.h"
#include "single_instance.h"
#include "termination_signals.h"
#include "qvr/platform/program_folder.h"

using namespace qvr::app;

namespace {

// How long a later start waits for a first instance that is starting or
// closing before it gives up with a message.
constexpr int kWaitForInstanceMs = 60000;
constexpr int kRetryMs = 100;

QStringList ProcessArguments(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  return arguments;
}

void Say(const QString& text) { std::fprintf(stderr, "quorvella: %s\n", text.toLocal8Bit().constData()); }

// A later start: hands the parameters over, or waits while the first
// instance starts or closes. Returns the exit code, or -1 when this process
// has become the first instance (the lock was released meanwhile).
int HandOverOrWait(TInstanceLock& lock, const TInstancePlace& place, const QStringList& parameters) {
  QDeadlineTimer deadline(kWaitForInstanceMs);
  bool told = false;
  while (true) {
    switch (HandOverToRunningInstance(place.Socket, parameters)) {
      case THandOverResult::Taken:
        return 0;
      case THandOverResult::Ignored:
        Say(QStringLiteral("the running program is busy with a disc operation; the command was ignored"));
        return 1;
      case THandOverResult::NoAnswer:
        Say(QStringLiteral("the running program did not answer; it may still handle the command"));
        return 1;
      case THandOverResult::Refused:
        Say(QStringLiteral("%1 belongs to another user or is no socket; nothing was handed over").arg(place.Socket));
        return 1;
      case THandOverResult::Closing:
      case THandOverResult::NotServing:
        break;
    }
    if (lock.TryAcquire(place)) return -1;
    if (deadline.hasExpired()) {
      Say(QStringLiteral("the running program neither answered nor ended within %1 s; nothing was handed over")
              .arg(kWaitForInstanceMs / 1000));
      return 1;
    }
    if (!told) {
      Say(QStringLiteral("waiting for the running program to finish starting or closing..."));
      told = true;
    }
    QThread::msleep(kRetryMs);
  }
}

// The program itself: the window, the instance server that later starts talk
// to, the stop on signals and the end of the session.
int RunFirstInstance(int argc, char** argv, const TInstancePlace& place, bool first_instance,
                     const QStringList& parameters) {
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Quorvella"));
  QCoreApplication::setApplicationName(QStringLiteral("Quorvella"));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Quorvella CD & DVD"));
  QGuiApplication::setQuitOnLastWindowClosed(false);

  // The first instance listens before its window exists, so a start meanwhile
  // is answered at once; what it hands over waits for the window. An
  // "INSTALLATION" instance serves later starts only when it holds the lock
  // (no other instance runs): started beside the first it serves nobody.
  TFormMasterQVR* window = nullptr;
  auto server = std::make_unique<TInstanceServer>([&window](quint32 message) {
    return window ? window->InstanceAnswer(message) : TFormMasterQVR::EarlyInstanceAnswer(message);
  });
  QString listen_error = place.Error;
  if (first_instance && !place.Folder.isEmpty()) server->Listen(place.Socket, &listen_error);
  if (!listen_error.isEmpty())
    qCWarning(lcApp).noquote() << "later starts cannot reach this program:" << listen_error;

  TFormMasterQVR main_window;
  window = &main_window;
  if (!listen_error.isEmpty())
    main_window.LogMessage(QStringLiteral("Later starts cannot reach this program: %1").arg(listen_error).toHtmlEscaped());

  // Stopped from outside or by the end of the session: close as the user
  // would; a running operation is aborted first and the drive released.
  TTerminationSignals signals_to_close;
  QObject::connect(&signals_to_close, &TTerminationSignals::Received, &main_window,
                   [&main_window] { main_window.StopOnSignal(); });
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &main_window,
                   [&main_window](QSessionManager&) { main_window.SaveConfiguration(); });
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &main_window, [&main_window] { main_window.CloseSequence(); });

  // Tests that drive the program from outside answer its questions and read its state.
  const std::unique_ptr<TScriptedSession> script = TScriptedSession::FromEnvironment(main_window);
  // The start-up parameters come once the window can be stopped and driven
  // from outside: a refusal shows a message the user (or the test) answers.
  main_window.ProcessCommandLine(parameters);
  server->SetHandler([&main_window, &script](quint32 message, const QByteArray& payload, quint32 answer) {
    if (script) script->BeforeMessage(message, payload, answer);
    main_window.HandleInstanceMessage(message, payload, answer);
    if (script) script->AfterMessage();
  });

  const int code = app.exec();
  // Later starts from now on wait for the lock instead of talking to a
  // program that no longer answers.
  server.reset();
  window = nullptr;
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  QStringList parameters = StartupParameters(ProcessArguments(argc, argv));
  if (IsHelpRequest(parameters)) {
    std::fputs(CommandLineHelpText().toLocal8Bit().constData(), stdout);
    return 0;
  }
  // Without a folder for its settings and work files the program would keep
  // them wherever it was started; the reason has been printed.
  if (qvr::platform::ProgramFolder().empty()) {
    Say(QStringLiteral("no folder for settings and work files; set HOME to a folder of yours or TMPDIR to a "
                       "writable folder"));
    return 1;
  }
  const bool installation = !parameters.isEmpty() && parameters.first() == QLatin1String("INSTALLATION");
  if (installation) parameters.removeFirst();
  const QString refused = RefusedParametersText(parameters);

  TInstanceLock lock;
  const TInstancePlace place = InstancePlace();
  bool first_instance = lock.TryAcquire(place);
  if (!first_instance && !installation && place.Folder.isEmpty()) {
    // Without a private folder there is no safe hand-over: this start runs alone.
    first_instance = true;
  } else if (!first_instance && !installation) {
    if (!refused.isEmpty()) {
      Say(refused);
      return 2;
    }
    QCoreApplication app(argc, argv);
    const int code = HandOverOrWait(lock, place, parameters);
    if (code >= 0) return code;
    first_instance = true;
  }
  if (!refused.isEmpty()) Say(refused);  // the window shows it as well
  return RunFirstInstance(argc, argv, place, first_instance, parameters);
}

// Process start: one running program per user, a second start hands its
// command text over and ends; "INSTALLATION" as first parameter starts a
// second full instance.
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <QStringList>
#include <cstdio>

#include "FormMasterQVR.h"
#include "command_line/command_line.h"
#include "command_line/startup_parameters.h"
#include "scripted_session.h"
#include "single_instance.h"
#include "termination_signals.h"

using namespace qvr::app;

namespace {

QStringList ProcessArguments(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  return arguments;
}

int HandOver(int argc, char** argv, const QString& command_text) {
  QCoreApplication app(argc, argv);
  if (!HandOverToRunningInstance(InstanceName(), command_text)) {
    std::fprintf(stderr, "quorvella: another instance is running but did not take the command over\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const QStringList parameters = StartupParameters(ProcessArguments(argc, argv));
  if (IsHelpRequest(parameters)) {
    std::fputs(CommandLineHelpText().toLocal8Bit().constData(), stdout);
    return 0;
  }
  const QString command_text = StartupCommandText(parameters);
  const bool installation = argc > 1 && QString::fromLocal8Bit(argv[1]) == QLatin1String("INSTALLATION");

  TInstanceLock lock;
  const bool first_instance = lock.TryAcquire();
  if (!first_instance && !installation) return HandOver(argc, argv, command_text);

  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Quorvella"));
  QCoreApplication::setApplicationName(QStringLiteral("Quorvella"));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Quorvella CD & DVD"));
  QGuiApplication::setQuitOnLastWindowClosed(false);

  TStartupOptions options;
  options.CommandText = command_text;
  TFormMasterQVR window(std::move(options));

  // Stopped from outside or by the end of the session: close as the user would.
  TTerminationSignals signals_to_close;
  // A running addition ends at its next entry, so the close is not held up by it.
  QObject::connect(&signals_to_close, &TTerminationSignals::Received, &window, [&window] {
    window.Compilation().CancelAdding();
    window.CloseWithoutQuestions();
  });
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                   [&window](QSessionManager&) { window.SaveConfiguration(); });
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, [&window] { window.CloseSequence(); });

  // Only the first instance serves later starts; an "INSTALLATION" instance
  // started beside it serves none.
  // Tests that drive the program from outside answer its questions and read its state.
  const std::unique_ptr<TScriptedSession> script = TScriptedSession::FromEnvironment(window);
  TInstanceServer server([&window, &script](quint32 message, const QByteArray& payload) {
    if (script) script->BeforeMessage(message, payload);
    const quint32 answer = window.HandleInstanceMessage(message, payload);
    if (script) script->AfterMessage();
    return answer;
  });
  if (first_instance) server.Listen(InstanceName());

  return app.exec();
}

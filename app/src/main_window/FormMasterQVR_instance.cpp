// The main window's answers to later starts of the program.
#include "main_window/FormMasterQVR.h"
#include "single_instance.h"
#include "command_line/command_line.h"
#include "command_line/command_text.h"

using namespace qvr::app;

quint32 TFormMasterQVR::EarlyInstanceAnswer(quint32 message) {
  switch (message) {
    case kMsgQueryInstance:
      return kInstanceAnswer;
    case kMsgCommandText:
      return kAnswerTaken;
    default:
      return 0;
  }
}

quint32 TFormMasterQVR::InstanceAnswer(quint32 message) const {
  if (message == kMsgQueryInstance) return kInstanceAnswer;
  // A program that is stopping (a signal, or the close sequence has run)
  // takes nothing more: a command handed over now would never run, so the
  // later start waits until it has ended and then starts anew.
  if (Stopping || Closed) return kAnswerClosing;
  // While an operation runs, forwarded commands are ignored; the sender is told so.
  if (message == kMsgCommandText && ProgressWindowExists()) return kAnswerIgnored;
  return EarlyInstanceAnswer(message);
}

void TFormMasterQVR::HandleInstanceMessage(quint32 message, const QByteArray& payload, quint32 answer) {
  if (answer == kAnswerClosing || Stopping) return;
  switch (message) {
    case kMsgRestoreAndRaise:
      RestoreAndRaise();
      return;
    case kMsgCommandText: {
      if (answer == kAnswerIgnored) return;
      bool is_text = false;
      const QStringList parameters = DecodeHandOver(payload, &is_text);
      if (is_text)
        CommandLine->ProcessForwardedText(parameters.value(0));
      else
        CommandLine->ProcessForwarded(parameters);
      return;
    }
    case kMsgReinitDataBurner:
      InitDataBurner();
      return;
    default:
      return;
  }
}

void TFormMasterQVR::RestoreAndRaise() {
  if (isMinimized()) showNormal();
  if (!isVisible()) show();
  raise();
  activateWindow();
}

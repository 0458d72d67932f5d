// Closing the main window: settings saved, work files removed.
#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QTimer>

#include "main_window/FormMasterQVR.h"
#include "close_question.h"
#include "qvr/audio/decoder/temp_wave_names.h"

using namespace qvr::lang;

void TFormMasterQVR::closeEvent(QCloseEvent* event) {
  Queue.CancelAdding();
  if (!ClosingWithoutQuestions) {
    qvr::app::TSaveOnClose steps;
    steps.Ask = [this](bool& box) {
      return AskWarning(GetLangText(kTextConfirmSaveCompilationCaption), GetLangText(kTextConfirmSaveCompilation), box);
    };
    steps.Save = [this] { return SaveProjectWithDialog(); };
    if (!qvr::app::MayCloseWithCompilation(Queue.Changed(), Config.Confirmations[qvr::config::kConfirmSaveCompilation],
                                           steps)) {
      event->ignore();
      return;
    }
  }
  CloseSequence();
  event->accept();
  QApplication::quit();
}

void TFormMasterQVR::CloseSequence() {
  if (Closed) return;
  Closed = true;
  SaveConfiguration();
  EmptyWorkFiles();
}

void TFormMasterQVR::EmptyWorkFiles() {
  qvr::app::DeleteWorkFiles(Folders.Temp);
  // Only the WAVE files the program made itself; the audio folder may hold the user's own.
  qvr::audio::decoder::RemoveTempWaves(Config.WavFolder);
}

namespace {
// How often a stop waits for the operation's end, and how long at most: a
// drive that never answers again must not keep the program alive for ever.
constexpr int kStopCheckMs = 100;
constexpr int kStopLimitMs = 30000;
}  // namespace

void TFormMasterQVR::StopOnSignal() {
  // A second signal while stopping changes nothing: the stop is under way.
  if (Stopping) return;
  // A running addition ends at its next entry, so the close is not held up by it.
  Queue.CancelAdding();
  TFormBurnInProgress* progress = ProgressWindow();
  if (!progress) {
    CloseWithoutQuestions();
    return;
  }
  // Nobody may be there to answer the abort question (the session ends, a
  // script stops the program): the signal is the answer. The progress window
  // stays and says what happens until the operation has let the drive go.
  Stopping = true;
  const QString text = QStringLiteral("Stopping: the running operation is aborted; the program ends once the drive is released.");
  LogMessage(text);
  SetStatusText(text);
  progress->SetPhase(text);
  if (progress->Source()) progress->Source()->Abort();
  auto* wait = new QTimer(this);
  const QDeadlineTimer deadline(kStopLimitMs);
  connect(wait, &QTimer::timeout, this, [this, wait, deadline] {
    // A window that shows a failure's outcome waits for a reader, not for the
    // drive: the operation has ended.
    TFormBurnInProgress* shown = ProgressWindow();
    if (shown && !shown->ShowingOutcome() && !deadline.hasExpired()) return;
    wait->stop();
    if (TFormBurnInProgress* left = ProgressWindow()) {
      if (!left->ShowingOutcome())
        LogMessage(QStringLiteral("Stopping: the drive did not report the end of the operation in time."));
      left->CloseByProgram();
    }
    CloseWithoutQuestions();
  });
  wait->start(kStopCheckMs);
}

void TFormMasterQVR::CloseWithoutQuestions() {
  ClosingWithoutQuestions = true;
  close();
}

// Closing the main window: settings saved, work files removed.
#include <QApplication>
#include <QCloseEvent>

#include "FormMasterQVR.h"
#include "close_question.h"
#include "qvr/audio/decoder/temp_wave_names.h"

void TFormMasterQVR::closeEvent(QCloseEvent* event) {
  Queue.CancelAdding();
  if (!ClosingWithoutQuestions) {
    qvr::app::TSaveOnClose steps;
    steps.Ask = [this](bool& box) { return AskWarning(GetLangText(17, 29), GetLangText(17, 30), box); };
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

void TFormMasterQVR::CloseWithoutQuestions() {
  ClosingWithoutQuestions = true;
  close();
}

// Closing the main window: settings saved, work files removed.
#include <QApplication>
#include <QCloseEvent>

#include "FormMasterQVR.h"
#include "qvr/audio/decoder/temp_wave_names.h"

void TFormMasterQVR::closeEvent(QCloseEvent* event) {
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

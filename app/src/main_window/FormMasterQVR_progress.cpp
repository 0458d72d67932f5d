// The progress window of the long operations and the modal questions every
// workflow asks through the main window (tests answer them instead).
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

#include "main_window/FormMasterQVR.h"
#include "progress/FormBurnInProgress.h"
#include "small/FormDrop.h"

using namespace qvr::lang;

// An existing window is reused unless it reports itself closed. In that case the pointer is only
// cleared, not deleted here, and a new window is built. The host callbacks route the window's
// questions, log lines, tray updates and option changes back to this window and Config. The main
// window hides while the progress window is shown, and ClosedByUser brings it back.
TFormBurnInProgress* TFormMasterQVR::ShowProgressWindow(TProgressMode mode, std::unique_ptr<TProgressSource> source) {
  if (FormBurnInProgress && FormBurnInProgress->Closed()) FormBurnInProgress = nullptr;
  if (!FormBurnInProgress) {
    TProgressHost host;
    host.AskYesNo = [this](const QString& caption, const QString& text) { return AskYesNo(caption, text); };
    host.Log = [this](const QString& text) { LogMessage(text); };
    host.StatusText = [this](const QString& text) { SetStatusText(text); };
    host.TrayIcon = [this](int number, int color) { SetTrayIconNumber(number, color); };
    host.StorePosition = [this](int top, int left) {
      Config.ProgressTop = top;
      Config.ProgressLeft = left;
    };
    host.EjectChanged = [this](bool on) { Config.EjectAfterWrite = on; };
    host.VerifyChanged = [this](bool on) { Config.VerifyAfterWrite = on; };
    host.ClosedByUser = [this] { ShowMainWindow(); };
    // The window has no parent, so it is a top-level window that stays visible while the main
    // window is hidden.
    FormBurnInProgress = new TFormBurnInProgress(Language, std::move(host), Config.ProgressTop, Config.ProgressLeft,
                                                 nullptr);
  }
  FormBurnInProgress->Open(mode, std::move(source));
  hide();
  return FormBurnInProgress;
}

// Returns null both when there is no window and when it has closed, so callers such as LogMessage
// skip a window that is gone.
TFormBurnInProgress* TFormMasterQVR::ProgressWindow() const {
  return FormBurnInProgress && !FormBurnInProgress->Closed() ? FormBurnInProgress.data() : nullptr;
}

void TFormMasterQVR::ShowMainWindow() {
  show();
  raise();
  activateWindow();
}

void TFormMasterQVR::CloseFlyWindow() {
  if (FormDrop) FormDrop->close();
}

bool TFormMasterQVR::AskYesNo(const QString& caption, const QString& text) {
  if (ModalAnswers.YesNo) return ModalAnswers.YesNo(caption, text);
  // The main window is hidden while a progress window is up, so questions are parented to the
  // progress window whenever that pointer is set.
  QWidget* parent = FormBurnInProgress ? static_cast<QWidget*>(FormBurnInProgress) : this;
  return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QString TFormMasterQVR::AskFileName(const QString& title, bool save) {
  if (ModalAnswers.FileName) return ModalAnswers.FileName(title, save);
  const QString filter = QStringLiteral("ISO (*.iso);;* (*)");
  if (!save) return QFileDialog::getOpenFileName(this, title, QString(), filter);
  QFileDialog dialog(this, title, QString(), filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("iso"));
  // Returns an empty string when the dialog is cancelled or nothing is selected. A name typed
  // without a suffix gets ".iso" added.
  return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                   : QString();
}

// Delete-on-close is turned off so the dialog survives exec, or the test hook that replaces it,
// and is deleted exactly once, here.
void TFormMasterQVR::RunModal(QDialog* window) {
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  ExecModal(window);
  delete window;
}

void TFormMasterQVR::ExecModal(QDialog* window) {
  if (ModalAnswers.Window) {
    ModalAnswers.Window(window);
  } else {
    window->exec();
  }
}

// When no sink is set, the window is restored and raised first. The box is kept on top so it
// cannot end up hidden behind other windows.
void TFormMasterQVR::ShowNotice(const QString& text) {
  if (MessageSink) {
    MessageSink(text);
    return;
  }
  RestoreAndRaise();
  QMessageBox box(QMessageBox::Information, GetLangText(kTextProgramName), text, QMessageBox::Ok, this);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.exec();
}

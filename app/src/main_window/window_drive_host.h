/*
 * Every call goes straight to the main window. Choosing a drive sets up the data burner and then
 * the audio burner, and a job counts as running while a progress window exists.
 */
#pragma once
// The main window as the drive panel's host.

#include "drive/drive_panel_host.h"

class TFormMasterQVR;

namespace qvr::app {

class TWindowDriveHost : public TDrivePanelHost {
 public:
  explicit TWindowDriveHost(TFormMasterQVR& form) : form_(form) {}

  config::TQvrSettings& Settings() override;
  const lang::TLanguage& Texts() override;
  void Log(const QString& html) override;
  void ShowHelpLink(const QString& code, int kind) override;
  void Tell(const QString& text) override;
  bool Ask(const QString& caption, const QString& text) override;
  bool JobRunning() override;
  void DriveChosen() override;
  void RefreshDiscSpace() override;
  void UpdateCaption() override;
  QWidget* DialogParent() override;

 private:
  TFormMasterQVR& form_;
};

}  // namespace qvr::app

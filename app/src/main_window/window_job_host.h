#pragma once
// The main window as the jobs' host: texts and log lines go to the window's
// log and status line, questions to its message boxes (or a test's
// answerers), progress to the progress window with the data engine's view of
// the job, and the end of a job closes that window (or leaves a failure on
// it), ejects, counts, offers the shutdown and refreshes the disc space.

#include <functional>

#include "jobs/job_host.h"

class TFormMasterQVR;

namespace qvr::app {

class TDataDrive;
class TDrivePanel;

class TWindowJobHost : public TJobHost {
 public:
  TWindowJobHost(TFormMasterQVR& form, TDrivePanel& panel, TDataDrive& drive);

  // Runs first when a job ends (the audio side gives the drive back).
  std::function<void(TJobKind kind)> JobEnding;

  QString Text(lang::TTextId id, const QStringList& values = {}) override;
  void Log(const QString& line) override;
  void SetStatus(const QString& text) override;
  bool Ask(const QString& caption, const QString& message) override;
  bool Confirm(config::TConfirmation which, const QString& caption, const QString& message) override;
  void Tell(const QString& message) override;
  int ChooseSession() override;
  QString FileName(const QString& title, bool save) override;
  void ShowProgress(const TProgressStart& start) override;
  void UpdateProgress(std::int64_t position, std::int64_t maximum, const QString& item = {}) override;
  bool ProgressShown() override;
  TEndChoices Choices() override;
  void BeginHandOver() override;
  void EndHandOver() override;
  void ServeEvents() override;
  void SetBusy(bool busy) override;
  void Count(TJobKind kind, int medium_code) override;
  void Finished(const TJobOutcome& outcome) override;

 private:
  // The progress window closes and the main window returns, or the window
  // stays with a failure to read.
  void CloseProgress(const QString& display);
  void OfferBurnerReport();

  TFormMasterQVR& form_;
  TDrivePanel& panel_;
  TDataDrive& drive_;
  bool audio_ = false;  // the audio job's display follows the job by itself
  bool shown_ = false;  // the running job opened the progress display
  bool busy_ = false;
};

}  // namespace qvr::app

/*
 * Fills the job host role for the main window. A job calls ShowProgress at its start,
 * UpdateProgress as it runs and Finished at its end. audio_ and shown_ carry what ShowProgress
 * learned to the later calls, and Finished clears them. For audio phases the audio side has
 * already opened the window, so this host leaves that display alone. Finished runs JobEnding,
 * restores the cursor, closes or keeps the window, then ejects, offers shutdown or a report, and
 * refreshes the disc space.
 */
#include "main_window/window_job_host.h"

#include <QCoreApplication>

#include "main_window/FormMasterQVR.h"
#include "discinfo/FormSessions.h"
#include "drive/DrivePanel.h"
#include "jobs/data_drive.h"
#include "progress/FormBurnInProgress.h"
#include "qvr/data/disc_burner.h"
#include "report/FormReportBugs.h"
#include "main_window/window_dialogs.h"
#include "main_window/data_progress_source.h"

namespace qvr::app {

namespace {

constexpr int kCursorHourglass = -11;
constexpr int kCursorRestore = -1;

// Both audio phases share one mode, and a phase outside the switch gives None.
TProgressMode ModeOf(TJobPhase phase) {
  switch (phase) {
    case TJobPhase::kErase: return TProgressMode::Erase;
    case TJobPhase::kDataBurn: return TProgressMode::DataBurn;
    case TJobPhase::kImageBurn: return TProgressMode::ImageBurn;
    case TJobPhase::kImageBuild: return TProgressMode::ImageBuild;
    case TJobPhase::kVerify: return TProgressMode::Verify;
    case TJobPhase::kAudioConversion:
    case TJobPhase::kAudioBurn: return TProgressMode::Audio;
  }
  return TProgressMode::None;
}

// The help page kind of a failed job: 1 data writing, 2 audio, 3 erasing; -1 none.
int HelpKindOf(TJobKind kind) {
  switch (kind) {
    case TJobKind::kDataBurn:
    case TJobKind::kImageBuild:
    case TJobKind::kImageBurn: return 1;
    case TJobKind::kAudioBurn: return 2;
    case TJobKind::kErase: return 3;
    case TJobKind::kVerify:
    case TJobKind::kSessionImport: return -1;
  }
  return -1;
}

// The statistics category the configuration keeps of the last data disc.
int CategoryOf(int medium_code) {
  // The order of the checks matters: 12 is tested first, so it gives 4 even though the next range
  // covers it. For example, 7 gives 3, 15 gives 6, and 3 or 20 fall through to 2.
  if (medium_code == 12) return 4;
  if (medium_code >= 4 && medium_code <= 12) return 3;
  if (medium_code >= 13 && medium_code <= 19) return 6;
  return 2;
}

}  // namespace

TWindowJobHost::TWindowJobHost(TFormMasterQVR& form, TDrivePanel& panel, TDataDrive& drive)
    : form_(form), panel_(panel), drive_(drive) {}

QString TWindowJobHost::Text(lang::TTextId id, const QStringList& values) {
  return form_.GetLangTextReplace(id, values);
}

void TWindowJobHost::Log(const QString& line) { form_.LogMessage(line); }
void TWindowJobHost::SetStatus(const QString& text) { form_.SetStatusText(text); }
bool TWindowJobHost::Ask(const QString& caption, const QString& message) { return form_.AskYesNo(caption, message); }

bool TWindowJobHost::Confirm(config::TConfirmation which, const QString& caption, const QString& message) {
  // The settings' entry for `which` is passed to the window along with the texts.
  return form_.ConfirmWarning(caption, message, form_.Settings().Confirmations[which]);
}

void TWindowJobHost::Tell(const QString& message) { form_.ShowNotice(message); }

int TWindowJobHost::ChooseSession() {
  // This stays 0 unless the sessions window reports a choice before RunModal returns. The callback
  // writes to this local, so it must not run after the function has returned.
  int chosen = 0;
  auto* window = new TFormSessions(
      form_.LanguageTexts(), [this] { return panel_.ReadDiscFacts(); },
      [this](const QString& text) { form_.ShowNotice(text); }, [&chosen](int session) { chosen = session; }, &form_);
  form_.RunModal(window);
  return chosen;
}

QString TWindowJobHost::FileName(const QString& title, bool save) { return form_.AskFileName(title, save); }

void TWindowJobHost::ShowProgress(const TProgressStart& start) {
  // This is set before the audio check, so CloseProgress knows that a display was requested even
  // for audio jobs.
  shown_ = true;
  // The audio side opened the window with its own view, which follows the job.
  audio_ = start.phase == TJobPhase::kAudioConversion || start.phase == TJobPhase::kAudioBurn;
  if (audio_) return;
  // Gathers what the data progress source needs to read the burner for this phase.
  TDataJob job;
  job.quick_erase = start.quick_erase;
  job.building_image = start.phase == TJobPhase::kImageBuild;
  job.image_burn_path = start.image_path;
  TFormBurnInProgress* window =
      form_.ShowProgressWindow(ModeOf(start.phase), std::make_unique<TDataProgressSource>(drive_.Burner(), job));
  switch (start.phase) {
    case TJobPhase::kVerify:
      // The boxes stay as the user left them during the burn.
      window->SetSpeed(drive_.Burner().GetCurrentReadSpeed(), 0, 1);
      break;
    case TJobPhase::kErase:
      // Erase shows no phase text and an empty bar up to the job's maximum.
      window->SetPhase(QString());
      window->SetProgress(start.maximum, 0);
      window->SetEject(start.eject, start.eject_enabled);
      break;
    // Burn and image phases get both the eject and the verify boxes.
    default:
      window->SetEject(start.eject, start.eject_enabled);
      window->SetVerify(start.verify, start.verify_enabled);
  }
}

void TWindowJobHost::UpdateProgress(std::int64_t position, std::int64_t maximum, const QString&) {
  if (audio_) return;  // the window reads the audio job itself on its ticks
  // With no window open, the update is dropped.
  if (TFormBurnInProgress* window = form_.ProgressWindow()) window->SetProgress(maximum, position);
}

bool TWindowJobHost::ProgressShown() { return form_.ProgressWindow() != nullptr; }

TEndChoices TWindowJobHost::Choices() {
  TFormBurnInProgress* window = form_.ProgressWindow();
  // Without a window the default choices are returned.
  if (!window) return {};
  return {window->VerifyTicked(), window->EjectTicked(), window->ShutdownTicked()};
}

void TWindowJobHost::BeginHandOver() { form_.BeginQueueUpdate(true); }
void TWindowJobHost::EndHandOver() { form_.EndQueueUpdate(); }

// Lets the window repaint and run its timers; clicks wait, so the compilation
// cannot change while it is handed over.
void TWindowJobHost::ServeEvents() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

void TWindowJobHost::SetBusy(bool busy) {
  // Only changes are applied, so calling SetBusy(false) when not busy, as Finished may do, leaves
  // the cursor alone.
  if (busy == busy_) return;
  busy_ = busy;
  form_.SetScreenCursor(busy ? kCursorHourglass : kCursorRestore);
}

void TWindowJobHost::Count(TJobKind kind, int medium_code) {
  config::TQvrSettings& config = form_.Settings();
  switch (kind) {
    case TJobKind::kDataBurn:
    case TJobKind::kImageBuild:
    case TJobKind::kImageBurn:
      // Data burns, image builds and image burns all count as data burns, and each sets the
      // category from the medium code.
      ++config.DataVolumeIncrement;
      ++config.DataBurnCount;
      config.AdvertisingCategory = CategoryOf(medium_code);
      break;
    case TJobKind::kVerify: config.AdvertisingCategory = 5; break;
    case TJobKind::kErase: ++config.EraseCount; break;
    case TJobKind::kAudioBurn:
      ++config.AudioVolumeIncrement;
      ++config.AudioBurnCount;
      config.AdvertisingCategory = 1;
      break;
    case TJobKind::kSessionImport: break;
  }
}

void TWindowJobHost::Finished(const TJobOutcome& outcome) {
  // JobEnding runs before the window closes, so the audio side has given the drive back before the
  // main window returns.
  if (JobEnding) JobEnding(outcome.kind);
  SetBusy(false);
  // With a non-empty display the window stays open showing the outcome, but the eject, shutdown
  // and report steps below still run.
  CloseProgress(outcome.display);
  // Failures of verification and session import get no help link, since their kind maps to -1.
  if (outcome.end == TJobEnd::kFailed && HelpKindOf(outcome.kind) >= 0)
    form_.ShowHelpLink(outcome.error, HelpKindOf(outcome.kind));
  if (outcome.eject) panel_.EjectDisc(false);
  if (outcome.shutdown) {
    form_.ShowShutdownWindow();
  } else if (outcome.offer_report) {
    OfferBurnerReport();
  }
  // A stopped job or a session import leaves the disc space as it is; any other ending refreshes
  // it.
  if (outcome.end != TJobEnd::kStopped && outcome.kind != TJobKind::kSessionImport) form_.RefreshDiscSpace();
  // These are cleared last, so CloseProgress above still saw this job's shown_.
  audio_ = false;
  shown_ = false;
}

void TWindowJobHost::CloseProgress(const QString& display) {
  TFormBurnInProgress* window = form_.ProgressWindow();
  // An abort closed the window already; the failure then goes to the log alone.
  if (window && !display.isEmpty()) {
    window->ShowOutcome(display);
    form_.SetTrayIconNumber(-1, 0);
    return;
  }
  if (window) window->CloseByProgram();
  form_.SetTrayIconNumber(-1, 0);
  // The main window comes back only when this job had a display, either still open or requested
  // through ShowProgress.
  if (window || shown_) form_.ShowMainWindow();
}

void TWindowJobHost::OfferBurnerReport() {
  // The report form opens in burner mode only when the confirmation returns true.
  if (Confirm(config::kConfirmSendBurnerInfo, Text(lang::kTextConfirmSendBurnerCaption),
              Text(lang::kTextConfirmSendBurner)))
    form_.WindowDialogs().ShowReport(::TReportMode::Burner);
}

}  // namespace qvr::app

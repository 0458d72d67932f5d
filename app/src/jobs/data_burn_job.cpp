/*
 * Drives a data burn from the checks before it to the writing itself. Start stores the settings
 * and runs Prepare under Guarded. Prepare checks for a disc and an empty compilation, asks the
 * questions, holds the drive, hands the tree over, lays it out and offers an overburn when the
 * image outgrows the free space. StartBurn then runs BurnImageTree aside from the event loop. The
 * engine's end comes back through the base class, whose Written override hands the still-held
 * drive to the verification when the user ticked it.
 */
#include "jobs/data_burn_job.h"

#include "compilation/compilation.h"
#include "compilation/size_text.h"
#include "jobs/data_drive.h"
#include "jobs/verify_job.h"
#include "qvr/data/disc_burner.h"

namespace qvr::app {

namespace {
// The log and tray texts for failure and success, and the summary of files left out.
constexpr TWriteTexts kTexts{lang::kTextLogDataBurnFailed, lang::kTextTrayDataBurnFailed, lang::kTextLogDataBurnDone,
                             lang::kTextTrayDataBurnDone, lang::kTextLogDataBurnLeftOut};
}

TDataBurnJob::TDataBurnJob(TJobHost& host, TDataDrive& drive, TCompilation& compilation, QObject* parent)
    : TCompilationWriteJob(TJobKind::kDataBurn, kTexts, host, drive, compilation, parent),
      verify_(std::make_unique<TVerifyJob>(host, drive, this)) {}

TDataBurnJob::~TDataBurnJob() = default;

void TDataBurnJob::Start(const TDataJobSettings& settings) {
  BeginJob(settings);
  Guarded([this] { Prepare(); });
}

void TDataBurnJob::Prepare() {
  if (!drive_.DiscPresent()) {
    host_.Tell(host_.Text(lang::kTextLogInsertDisc));
    Stop();
    return;
  }
  // StopWhenEmpty ends the job itself, so a return is all that is left to do here.
  if (StopWhenEmpty()) return;
  // The drive is held only after every question has been answered; Stop gives it back only if it
  // was held.
  if (!Confirmed() || !HoldTheDrive()) {
    Stop();
    return;
  }
  TProgressStart progress;
  progress.phase = TJobPhase::kDataBurn;
  progress.eject = settings_.eject_after;
  progress.verify = settings_.verify_after;
  progress.verify_enabled = true;
  BeginImage(progress);
  host_.LogText(lang::kTextLogAddingEntries, {QStringLiteral("<#filesdirectories>=") + QString::number(Entries())});
  if (!HandOver() || !LayOut(true)) return;
  // Both counts are in 2048-byte sectors. A declined overburn ends the job as stopped but with
  // eject set, which the plain outcome of Stop would not carry.
  if (burner_.GetFreeBlocks() < burner_.GetImageSectors() && !AskOverburn()) {
    ReleaseTheDrive();
    host_.SetBusy(false);
    TJobOutcome outcome{kind_, TJobEnd::kStopped};
    outcome.eject = true;
    host_.Finished(outcome);
    return;
  }
  host_.SetBusy(false);
  StartBurn();
}

// The burn, the sessions on the disc and closing the disc, each unless the user stopped asking.
bool TDataBurnJob::Confirmed() {
  const uint64_t bytes = compilation_.TotalFileSize();
  QStringList values = SizeReplacements(bytes);
  values << "<#filesdirectories>=" + QString::number(Entries());
  if (!host_.Confirm(config::kConfirmBurnData, host_.Text(lang::kTextConfirmBurnDataCaption),
                     host_.Text(lang::kTextConfirmBurnData, values)))
    return false;
  // A tray that is still open is closed before the sessions question, which is about the disc's
  // sessions.
  if (!burner_.IsUnitReady()) burner_.LoadMedium(false);
  if (!SessionsAccepted()) return false;
  // The close-disc question is asked only when the settings close the disc.
  return !settings_.close_disc ||
         host_.Confirm(config::kConfirmCloseDisc, host_.Text(lang::kTextConfirmCloseDiscCaption),
                       host_.Text(lang::kTextConfirmCloseDisc));
}

bool TDataBurnJob::AskOverburn() {
  host_.LogText(lang::kTextLogNotEnoughSpace);
  if (burner_.IsErasable()) host_.LogText(lang::kTextLogMediumErasable);
  // 512 sectors of 2048 bytes make one MiB, so 1024 image sectors print as 2.00 in the locale's
  // format; free blocks are scaled to the same unit.
  const QString files =
      host_.Text(lang::kTextLogFilesSpace, {"<#size>=" + MebibyteText(burner_.GetImageSectors() / 512.0)});
  const QString free =
      host_.Text(lang::kTextLogFreeSpace, {"<#size>=" + MebibyteText(burner_.GetFreeBlocks() * 2048.0 / 1048576.0)});
  host_.Log(files);
  host_.Log(free);
  // The message, the two size lines and the question are joined with carriage returns into one
  // question box.
  const QString question = host_.Text(lang::kTextLogNotEnoughSpace) + "\r" + files + "\r" + free +
                           host_.Text(lang::kTextLogOverburnQuestion);
  if (!host_.Ask(host_.Text(lang::kTextProgramName), question)) return false;
  host_.LogText(lang::kTextLogOverburnActive);
  return true;
}

void TDataBurnJob::StartBurn() {
  // Digests taken while writing serve only a verification; one ticked later
  // in the burn reads the sources instead.
  burner_.DigestWhileWriting = host_.ProgressShown() && host_.Choices().verify;
  const QString size = MebibyteText(burner_.GetImageSectors() / 512.0);
  host_.ServeEvents();
  host_.LogText(lang::kTextLogAddDone);
  host_.UpdateProgress(0, burner_.GetImageSectors());
  host_.LogText(lang::kTextLogDataBurnSize, {QStringLiteral("<#size>=") + size});
  host_.LogText(lang::kTextLogDataBurnDevice, {QStringLiteral("<#device>=") + settings_.drive_name.toHtmlEscaped()});
  host_.LogText(lang::kTextLogDataBurnMedium,
                {QStringLiteral("<#medium>=") + drive_.MediumName(), QStringLiteral("<#speed>=") + drive_.SpeedText()});
  // The largest file of the tree, for what a disc of an interrupted job probably holds.
  QString largest;
  qint64 largest_bytes = 0;
  // Entries without a source path are skipped, and the strict comparison keeps the first of equal
  // sizes: sizes 5, 9, 9 pick the first 9.
  for (const auto& entry : burner_.Tree().Files()) {
    if (entry->SourcePath.empty() || qint64(entry->Size) <= largest_bytes) continue;
    largest = QString::fromStdString(entry->SourcePath);
    largest_bytes = qint64(entry->Size);
  }
  BeginJobRecord(QStringLiteral("data"), largest, largest_bytes, compilation_.FileCount);
  QString refusal;
  // On a refusal StartWriting has already posted the job's end, so only the log and the drive are
  // left to handle.
  if (StartWriting([this] { return burner_.BurnImageTree(); }, &refusal)) return;
  host_.ServeEvents();
  host_.LogText(lang::kTextLogDataBurnRefused);
  if (!refusal.isEmpty()) host_.LogText(lang::kTextLogError, {QStringLiteral("<#error>=") + refusal.toHtmlEscaped()});
  ReleaseTheDrive();
}

// The base class calls this once the write succeeded and was logged.
void TDataBurnJob::Written(const TEndChoices& choices) {
  if (!choices.verify) {
    FinishWritten(choices);
    return;
  }
  // The drive stays held: the verification reads the disc and then lets it go.
  verify_->Start(compilation_.FileCount, compilation_.FolderCount);
}

}  // namespace qvr::app

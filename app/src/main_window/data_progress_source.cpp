/*
 * Feeds the progress window from the data engine's component status. Each tick reads the status,
 * hands it to the erase, verify or write view, shows closing and a few logged statuses only on a
 * change, then remembers the status for the next tick. The erase gauge is an estimate from the
 * time since construction, since the erase view reads no sector counts. Abort stops the burner,
 * and the abort texts follow the status at that moment.
 */
#include "main_window/data_progress_source.h"

#include <algorithm>
#include <cmath>

#include "language/language.h"
#include "language/text_ids.h"
#include "media/medium_names.h"
#include "qvr/data/disc_burner.h"
#include "qvr/data/engine_status.h"
#include "qvr/data/text.h"

namespace qvr::app {

using data::TComponentStatus;

// Progress is elapsed seconds times the write speed, divided by a 1x speed for the medium family
// and by a divisor for full or quick erase, rounded and clamped to 0..100. For code 8 at 5540 KB/s
// after 60 s, full: 60 × 5540 / 1385 / 12.5 = 19.2, so 19; quick gives 218, clamped to 100.
int EraseProgress(double seconds, double speed_kbs, int code, bool quick) {
  // The estimate uses 4495 KB/s for the Blu-ray family, not the display figure.
  double oneX = 176.46, divisor = quick ? 2.75 : 25.0;
  // Codes 4 to 12 and 13 to 19 take their own figures; every other code keeps the 176.46 base.
  if (code >= 4 && code <= 12) oneX = 1385.0, divisor = quick ? 1.1 : 12.5;
  if (code >= 13 && code <= 19) oneX = 4495.0, divisor = quick ? 0.55 : 6.25;
  const double value = std::round(seconds * speed_kbs / oneX / divisor);
  return static_cast<int>(std::clamp(value, 0.0, 100.0));
}

TDataProgressSource::TDataProgressSource(data::TDiscBurner& burner, TDataJob job)
    : erase_start_(QDateTime::currentDateTime()), burner_(burner), job_(std::move(job)) {}

std::pair<int, int> TDataProgressSource::AbortTexts() const {
  // Every status other than erasing or verifying gets the data burn question and log line.
  switch (static_cast<TComponentStatus>(burner_.GetComponentStatus())) {
    case TComponentStatus::Erasing:
      return {lang::kTextProgressAbortEraseQuestion.Key, lang::kTextLogEraseAborted.Key};
    case TComponentStatus::Verifying:
      return {lang::kTextProgressAbortVerifyQuestion.Key, lang::kTextLogVerifyAborted.Key};
    default:
      return {lang::kTextProgressAbortDataBurnQuestion.Key, lang::kTextLogDataBurnAborted.Key};
  }
}

void TDataProgressSource::Abort() { burner_.Abort(); }

void TDataProgressSource::Tick(TFormBurnInProgress& w) {
  const uint16_t status = burner_.GetComponentStatus();
  // Closing and the logged statuses act only on a change, so each shows once per transition rather
  // than every tick; last_status_ starts at 0.
  const bool changed = status != last_status_;
  switch (static_cast<TComponentStatus>(status)) {
    case TComponentStatus::Erasing: TickErase(w); break;
    case TComponentStatus::Verifying: TickVerify(w); break;
    case TComponentStatus::Writing: TickWrite(w); break;
    case TComponentStatus::Closing:
      if (changed) TickClosing(w);
      break;
    case TComponentStatus::Formatting:
      if (changed) w.AppendLogLine(QStringLiteral("Background Format"));
      break;
    case TComponentStatus::Preparing:
    case TComponentStatus::Aborted:
    case TComponentStatus::Importing:
    case TComponentStatus::WriteFailed:
      if (changed) {
        // Indexed by status minus 6, so these four statuses must keep consecutive values from 6 in
        // this order; only importing adds a tab to its line.
        static const char* const kNames[] = {"CS_PREPARING", "CS_ABORTING", "CS_IMPORTINGSESSION",
                                             "CS_BURNERROR_ABORTING"};
        w.AppendLogLine(QStringLiteral("TimerProgressTimer FormMasterQVR.DiscBurner.ComponentStatus = ") +
                        QLatin1String(kNames[status - 6]) +
                        (status == static_cast<uint16_t>(TComponentStatus::Importing) ? QStringLiteral("\t")
                                                                                       : QString()));
      }
      break;
    case TComponentStatus::Idle: break;
    default:
      // An unlisted status above 10 only sets the timer to 500 ms.
      if (status > 10) w.SetInterval(500);
      break;
  }
  last_status_ = status;
}

void TDataProgressSource::TickErase(TFormBurnInProgress& w) {
  w.SetInterval(500);
  // Elapsed time wraps at a day (86400 s) through QTime, then is turned back into seconds.
  const QTime elapsed =
      QTime(0, 0).addSecs(static_cast<int>(erase_start_.secsTo(QDateTime::currentDateTime()) % 86400));
  const double seconds = elapsed.hour() * 3600 + elapsed.minute() * 60 + elapsed.second();
  w.SetProgress(100, EraseProgress(seconds, burner_.GetCurrentWriteSpeed(), burner_.GetMediaType(), job_.quick_erase));
  w.SetPhase(lang::Text(w.Texts(), lang::kTextProgressPhaseErasing));
  w.UpdateTimes();
  w.ShowTrayProgress(lang::Text(w.Texts(), lang::kTextTrayErasing), 0x000080);
}

QString FileNameOf(data::TDiscBurner& burner, int32_t index) {
  // An index outside the burner's file list, negative included, gives an empty name.
  if (index < 0 || index >= burner.GetFileCount()) return {};
  return QString::fromStdU16String(burner.GetFileName(index));
}

void TDataProgressSource::TickVerify(TFormBurnInProgress& w) {
  w.SetCurrentName(FileNameOf(burner_, burner_.GetCachingFileIndex()));
  const uint32_t verified = burner_.GetVerifiedSectors(), total = burner_.GetDataSectors();
  if (verified > 0) w.SetAmount(FormatSectorPair(verified, total));
  w.SetProgress(total, verified);
  w.SetPhase(lang::Text(w.Texts(), lang::kTextProgressPhaseVerifying));
  const int64_t read = burner_.GetReadRate();
  // The shown speed is the larger of the current read speed and the read rate.
  w.SetSpeed(std::max<int64_t>(burner_.GetCurrentReadSpeed(), read), read, FamilyOneX(burner_.GetMediaType()));
  w.UpdateTimes();
  w.ShowTrayProgress(lang::Text(w.Texts(), lang::kTextTrayVerifying), 0x00FF00);
}

void TDataProgressSource::TickWrite(TFormBurnInProgress& w) {
  if (!job_.image_burn_path.isEmpty()) {
    w.SetCurrentName(job_.image_burn_path);
  } else {
    w.SetCurrentName(FileNameOf(burner_, burner_.GetWritingFileIndex()));
  }
  const uint32_t written = burner_.GetWrittenSectors(), total = burner_.GetImageSectors();
  if (written > 0) w.SetAmount(FormatSectorPair(written, total));
  // The cache fill is shifted right by 20, that is divided by 1048576.
  w.SetSoftwareBuffer(burner_.CacheSize(), burner_.GetCacheFill() >> 20);
  w.SetProgress(total, written);
  w.SetPhase(lang::Text(w.Texts(), lang::kTextProgressPhaseDataWriting));
  w.SetSpeed(burner_.GetCurrentWriteSpeed(), burner_.GetWriteRate(), FamilyOneX(burner_.GetMediaType()));
  w.UpdateTimes();
  // While an image is built the drive buffer is shown full instead of being read from the drive.
  if (job_.building_image) {
    w.SetDriveBuffer(100, 100);
  } else {
    w.SetDriveBuffer(burner_.GetDriveBufferSize(), burner_.GetDriveBufferUsed());
  }
  // An image burn path wins over building_image; only with neither is the hint a data burn.
  const lang::TTextId hint = !job_.image_burn_path.isEmpty() ? lang::kTextTrayBurningImage
                             : job_.building_image           ? lang::kTextTrayBuildingImage
                                                             : lang::kTextTrayBurningData;
  w.ShowTrayProgress(lang::Text(w.Texts(), hint), 0);
}

void TDataProgressSource::TickClosing(TFormBurnInProgress& w) {
  // Runs once on entering closing: amount, gauge and both buffers jump to their end values and the
  // speed is cleared.
  const uint32_t total = burner_.GetImageSectors();
  w.SetAmount(FormatSectorPair(total, total));
  w.SetDriveBuffer(100, 0);
  w.SetSoftwareBuffer(100, 0);
  w.SetPhase(lang::Text(w.Texts(), lang::kTextProgressPhaseClosing));
  w.SetProgress(100, 100);
  w.ClearSpeed();
  w.SetRemainingText(QStringLiteral("..."));
  w.AppendLogLine(lang::Text(w.Texts(), lang::kTextLogFinalizingTrack));
  w.ShowTrayHint(lang::Text(w.Texts(), lang::kTextTrayFinalizingData));
}

}  // namespace qvr::app

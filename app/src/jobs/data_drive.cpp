/*
 * Owns the program's single disc burner and moves its thread events onto this object's thread.
 * RunAside holds those events back while a blocking burner call runs on a helper thread, then
 * reposts them in order, so a caller can read the burner's state before any end event is handled.
 * Acquire and Release bracket a job's exclusive hold on the selected drive. Release also ends the
 * job record, which JobRecord creates on first use.
 */
#include "jobs/data_drive.h"

#include <QMetaObject>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "jobs/data_job_settings.h"
#include "jobs/job_host.h"
#include "jobs/run_aside.h"
#include "media/medium_names.h"
#include "qvr/data/disc_burner.h"
#include "qvr/platform/exclusive_drive.h"

namespace qvr::app {

TDataDrive::TDataDrive(QString program_folder, QObject* parent)
    : QObject(parent), program_folder_(std::move(program_folder)), access_(std::make_unique<platform::ExclusiveDrive>()) {
  // Events of the engine's threads run on this object's thread, or wait while a call runs aside.
  burner_ = std::make_unique<data::TDiscBurner>([this](std::function<void()> event) {
    // The queued call runs on this object's thread; while RunAside is active it only stores the
    // event.
    QMetaObject::invokeMethod(
        this,
        [this, event = std::move(event)]() mutable {
          if (holding_events_) {
            held_events_.push_back(std::move(event));
          } else {
            event();
          }
        },
        Qt::QueuedConnection);
  });
  // An unset or empty variable leaves the wait scale as it is; a non-numeric value gives 0 from
  // atof.
  if (const char* scale = std::getenv("QVR_WAIT_SCALE"); scale && *scale) burner_->SetWaitScale(std::atof(scale));
}

TDataDrive::~TDataDrive() {
  // The burner's threads end before the events they post can find nothing.
  burner_->Abort();
  burner_.reset();
}

bool TDataDrive::RunAside(const std::function<bool()>& job) {
  holding_events_ = true;
  const bool result = app::RunAside(job);
  holding_events_ = false;
  // held_events_ is emptied before the reposting, and each event is queued again instead of run
  // here, so the events reach their handlers only after this call has returned.
  for (std::function<void()>& event : std::exchange(held_events_, {}))
    QMetaObject::invokeMethod(this, std::move(event), Qt::QueuedConnection);
  return result;
}

bool TDataDrive::DiscPresent() {
  if (burner_->IsUnitReady()) return true;
  burner_->LoadMedium(false);
  return burner_->IsUnitReady();
}

bool TDataDrive::Acquire(std::string* message) {
  const data::TSCSIDevice& device = burner_->Device();
  // With no valid slot selected, nothing is opened and the job goes on as if the drive were held.
  if (device.SelectedSlot < 0 || device.SelectedSlot >= static_cast<int>(device.Slots.size())) return true;
  return access_->Acquire(device.Slots[static_cast<std::size_t>(device.SelectedSlot)].Node, message);
}

void TDataDrive::Release() {
  access_->Release();
  if (job_record_) job_record_->End();
}

TJobRecorder& TDataDrive::JobRecord() {
  if (!job_record_) job_record_ = std::make_unique<TJobRecorder>(program_folder_, this);
  return *job_record_;
}

TJobRecord TDataDrive::NewJobRecord(const QString& kind, const TDataJobSettings& settings) {
  TJobRecord record;
  record.Kind = kind;
  record.Drive = settings.drive_name;
  record.Medium = MediumName();
  record.CloseDisc = settings.close_disc;
  return record;
}

void TDataDrive::Apply(const TDataJobSettings& settings) {
  burner_->JolietFileSystem = settings.joliet;
  burner_->RockRidge = settings.rock_ridge;
  // The DVD figure is a whole number, so its product is exact.
  const long speed = std::lround(settings.write_speed_x * FamilyOneX(burner_->GetMediaType()));
  burner_->SetSpeeds(0, static_cast<uint16_t>(std::min(speed, 65535L)));
  burner_->FinalizeDisc = settings.close_disc;
  // Cache sizes below 16 MiB are raised to 16.
  burner_->SetCacheSize(static_cast<uint32_t>(std::max(settings.cache_mib, 16)));
  burner_->SetReplaceFile(true);
  burner_->BurnProof = settings.burn_proof;
}

QString TDataDrive::MediumName() const { return ::MediumName(burner_->GetMediaType()); }

QString TDataDrive::SpeedText() const {
  const uint16_t kbs = burner_->GetCurrentWriteSpeed();
  // The burner's current speed divided by the one-X figure of the medium's family, then rounded.
  return QString::number(std::lround(kbs / FamilyOneX(burner_->GetMediaType())));
}

bool HoldDrive(TDataDrive& drive, TJobHost& host) {
  std::string message;
  if (drive.Acquire(&message)) return true;
  // The log gets the message HTML-escaped; the user's box gets it plain.
  host.Log(QString::fromStdString(message).toHtmlEscaped());
  host.Tell(QString::fromStdString(message));
  return false;
}

}  // namespace qvr::app

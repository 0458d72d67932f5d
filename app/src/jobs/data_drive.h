#pragma once
// The data burner as the jobs share it: the one TDiscBurner of the program,
// whose events come on the owner's thread; holding the drive for a job; the
// record of the running job; the session a later burn extends; the job's
// settings handed to the burner. The drive panel selects the drive in it;
// the jobs run on it.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jobs/job_record.h"

namespace qvr::data {
class TDiscBurner;
}
namespace qvr::platform {
class ExclusiveDrive;
}

namespace qvr::app {

class TJobHost;
struct TDataJobSettings;

class TDataDrive : public QObject {
  Q_OBJECT
 public:
  // Job records are kept in `program_folder`.
  explicit TDataDrive(QString program_folder, QObject* parent = nullptr);
  ~TDataDrive() override;

  // The burner; its events run on this object's thread.
  data::TDiscBurner& Burner() const { return *burner_; }

  // Runs `job` (a burner call that waits for the image cache to fill) on a
  // helper thread while the program keeps serving its events; the burner's
  // events wait until it has returned.
  bool RunAside(const std::function<bool()>& job);

  // True when the drive holds a medium, after one attempt to close the tray.
  bool DiscPresent();
  // Holds the drive for a job (exclusive open, mount check); false with the
  // reason in `message`.
  bool Acquire(std::string* message);
  // Gives the drive back; the job's record ends with it.
  void Release();
  // The record of the job writing to the drive, kept in the program folder.
  TJobRecorder& JobRecord();
  // The record a job begins with: the drive, the medium and the close-disc setting.
  TJobRecord NewJobRecord(const QString& kind, const TDataJobSettings& settings);

  // Hands the job's settings to the burner: file systems, speed, closing, cache.
  void Apply(const TDataJobSettings& settings);
  // The medium's name and the write speed in X, as the log names them.
  QString MediumName() const;
  QString SpeedText() const;

  // The session of the disc the next burn extends (0: none); a write ends it.
  int ImportedSession() const { return imported_session_; }
  void SetImportedSession(int session) { imported_session_ = session; }

 private:
  QString program_folder_;
  std::unique_ptr<data::TDiscBurner> burner_;
  std::unique_ptr<platform::ExclusiveDrive> access_;
  std::unique_ptr<TJobRecorder> job_record_;
  bool holding_events_ = false;
  std::vector<std::function<void()>> held_events_;
  int imported_session_ = 0;
};

// Holds the drive of `drive` for a job; when it cannot, the reason goes to the
// log and to the user.
bool HoldDrive(TDataDrive& drive, TJobHost& host);

}  // namespace qvr::app

#pragma once
// A small record of the disc job that is running, kept in the program folder
// while it runs and removed when it ends. One left behind means the program
// died during a job (killed, crashed, power lost): the next start reads it and
// tells the user what the disc probably holds.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QTimer;
class QObject;

namespace qvr::lang {
class TLanguage;
}

namespace qvr::app {

struct TJobRecord {
  QString Kind;          // "data", "image", "audio", "erase"
  QString Drive;         // the drive's name as the drive list shows it
  QString Medium;        // the medium's name
  QString Volume;        // the volume label, when there is one
  bool CloseDisc = false;
  qint64 TotalBytes = 0;    // what the job was to write
  qint64 WrittenBytes = 0;  // what it had written when last recorded
  int Files = 0;
  QString LargestFile;      // the largest file of the job, with its size
  qint64 LargestFileBytes = 0;
  QDateTime Started;

  QByteArray ToJson() const;
  static std::optional<TJobRecord> FromJson(const QByteArray& json);
};

// The record file of a program folder and its upkeep while a job runs.
class TJobRecorder {
 public:
  TJobRecorder(QString program_folder, QObject* timer_parent);
  const QString& Path() const { return path_; }

  // Writes the record of a starting job; `written` is asked every few
  // seconds for the bytes written so far and the record kept up to date.
  void Begin(const TJobRecord& record, std::function<qint64()> written = {});
  // The job ended in any way the program saw: the record goes.
  void End();
  bool Running() const { return running_; }

  // A record a previous process left behind, if any. It stays until Forget().
  std::optional<TJobRecord> LeftOver() const;
  void Forget();

 private:
  void Save();

  QString path_;
  TJobRecord record_;
  std::function<qint64()> written_;
  QTimer* timer_;
  bool running_ = false;
};

// What to tell the user about a job a previous process did not finish: what
// it was, how far it got, what the disc probably holds and what to do.
QString InterruptedJobText(const lang::TLanguage& texts, const TJobRecord& record);

}  // namespace qvr::app

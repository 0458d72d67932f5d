#pragma once
// What the data burn, the image build and the image burn share: the start of
// the writing on the engine, the record of a job that writes to a disc, and
// the end of the writing: the engine's words are read when its event comes,
// and 100 ms later (the progress display shows the full gauge meanwhile)
// the job ends with a failure the user reads, or with the disc counted.

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "jobs/data_job_settings.h"
#include "jobs/job_host.h"
#include "jobs/left_out_files.h"

class QTimer;

namespace qvr::data {
class TDiscBurner;
}

namespace qvr::app {

class TDataDrive;

// The log and status texts of one kind of write: failed, done, and the
// summary of the files left out (none: the kind leaves none out).
struct TWriteTexts {
  lang::TTextId failed_log, failed_status;
  lang::TTextId done_log, done_status;
  std::optional<lang::TTextId> left_out_summary;
};

class TImageWriteJob : public QObject {
  Q_OBJECT
 public:
  // Runs the end of the writing at once (the one-shot timer calls it).
  void TimerWriteDoneTimer();

 protected:
  TImageWriteJob(TJobKind kind, TWriteTexts texts, TJobHost& host, TDataDrive& drive, QObject* parent);

  // Takes the settings and hooks the burner's end of writing.
  void BeginJob(const TDataJobSettings& settings);
  // Runs `call` (the burner's start of writing) aside; false when the engine
  // refused. Its reason is kept for the end (which follows as a failure), and
  // handed out here: the end may come as soon as events are served.
  bool StartWriting(const std::function<bool()>& call, QString* refusal);
  // Keeps a record of a job writing to a disc while it writes.
  void BeginJobRecord(const QString& record_kind, const QString& largest_file = {}, qint64 largest_bytes = 0,
                      int files = 1);
  // The job ends before anything was written.
  void Stop();
  bool HoldTheDrive();
  void ReleaseTheDrive();
  // After a successful write (counted and logged): the job's own next step, or its end.
  virtual void Written(const TEndChoices& choices);
  void FinishWritten(const TEndChoices& choices);

  TJobKind kind_;
  TWriteTexts texts_;
  TJobHost& host_;
  TDataDrive& drive_;
  data::TDiscBurner& burner_;
  TDataJobSettings settings_;
  TLeftOutFiles left_out_;

 private:
  void WriteDone(bool failed);
  void FinishFailed();
  void LogWritten();
  // The files left out: the summary, which is the status then, and one line each.
  void LogLeftOutAtEnd();

  QTimer* write_done_timer_;
  bool write_done_seen_ = false;  // the end of the writing came
  bool drive_held_ = false;
  QString write_error_;
  QString write_sentence_;  // what happened and what to do, for a drive's error
  QString write_sense_;     // the drive's raw sense beside it
  QString refusal_error_;   // the engine's reason when it refused to start
};

// "12.50" for a number of MiB.
QString MebibyteText(double mib);

}  // namespace qvr::app

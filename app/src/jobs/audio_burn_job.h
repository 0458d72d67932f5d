#pragma once
// Burning the compilation as an audio CD: checks of disc and space, the
// questions, decoding of the sources into temporary WAVE files on worker
// threads (the window stays live and Abort works at once), the burn on the
// audio burner and the end of the job. The main window owns it, forwards
// "Burn Audio" and Abort to it, and answers through the job host.

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>
#include <utility>
#include <string>

#include "jobs/job_host.h"

namespace qvr::audio {
class TCueBurner;
}
namespace qvr::audio::decoder {
struct BatchOutcome;
}

namespace qvr::app {

// The settings of one job, taken from the configuration by the window.
struct TAudioBurnSettings {
  QString temp_folder;               // 1.34
  int pregap_ms = 2000;              // 1.36; negative: none
  bool track_at_once = false;        // 1.33
  bool finalize = true;              // 5.3
  double speed_factor = 0;           // 5.2; 0 = fastest
  int cache_mib = 8;                 // 1.20
  bool underrun_protection = true;   // 1.16
  bool perform_opc = false;          // 1.17
  bool confirm = true;               // ask before burning (unless 3.3)
  bool warn_non_audio = true;        // warn about skipped entries (unless 3.33)
  QString title, performer, songwriter, catalog;
  unsigned threads = 0;              // decoding threads; 0 = one per core
};

class TAudioBurnJob : public QObject {
  Q_OBJECT
 public:
  enum class State { kIdle, kConverting, kBurning };

  TAudioBurnJob(TJobHost& host, audio::TCueBurner& burner, QObject* parent = nullptr);
  ~TAudioBurnJob() override;

  // Starts a job for the compilation's audio entries (files and playlists,
  // in compilation order). False when it stopped before decoding began
  // (Finished has been called then).
  bool Start(const QStringList& entries, const TAudioBurnSettings& settings);
  // Stops the decoding, or the burn (which then closes the disc properly).
  void Abort();
  State state() const { return state_; }
  // The conversion's gauge and the file in hand, for the progress window.
  struct Conversion {
    int position = 0;
    int maximum = 0;
    QString file;
  };
  const Conversion& conversion() const { return conversion_; }
  // The source of a WAVE file being burned (the file itself when it was burned as it is).
  QString SourceOf(const QString& wave) const;
  // The folder the WAVE files of the running job go to.
  const QString& WaveFolder() const { return wave_folder_; }

 private:
  // What the drive says of the disc: the log text of a refusal (none when an
  // audio CD can be written), and the bytes of audio it takes (-1: unknown).
  struct DiscVerdict {
    std::optional<lang::TTextId> refusal;
    bool erasable = false;
    double capacity = -1;
  };
  DiscVerdict ExamineDisc();
  bool CheckDisc(const DiscVerdict& verdict);
  bool ChooseWaveFolder(double seconds);
  bool CheckCapacity(double seconds, double capacity);
  void StartConversion(const std::vector<std::string>& sources);
  void Convert(const std::vector<std::string>& sources, const std::string& folder);  // on the converter thread
  void ConversionDone(const audio::decoder::BatchOutcome& outcome);
  void BurnStep();
  void WriteDone(const QString& error);
  void JobDone(const QString& error);  // TimerCueWriteDone
  void Stop(const QString& error);
  void CleanWaves();
  QStringList TimeValues(double seconds) const;

  TJobHost& host_;
  audio::TCueBurner& burner_;
  TAudioBurnSettings settings_;
  State state_ = State::kIdle;
  QStringList sources_;
  QStringList waves_;
  QStringList made_;        // the WAVE files this job wrote
  std::thread cleaner_;     // removes the files of the last job
  QString wave_folder_;
  Conversion conversion_;
  // Each source's title and performer, read by the conversion thread so that
  // opening twenty files again does not hold up the window at the burn step.
  std::vector<std::pair<std::string, std::string>> source_tags_;
  // The decoder's latest progress, handed to the window's thread through at
  // most one queued call at a time, so a fast decoder cannot flood the queue.
  std::mutex progress_mutex_;
  Conversion latest_progress_;
  bool progress_posted_ = false;
  std::atomic<bool> cancel_{false};
  std::thread converter_;
  bool starting_ = false;                  // Burn() runs beside the window
  std::optional<QString> held_done_;       // the end of a job that came meanwhile
};

}  // namespace qvr::app

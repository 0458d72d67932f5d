#include "jobs/audio_burn_job.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <optional>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "qvr/audio/cue_burner.h"
#include "qvr/audio/decoder/audio_file_decoder.h"
#include "qvr/audio/decoder/audio_sources.h"
#include "qvr/audio/decoder/decode_batch.h"
#include "qvr/platform/own_files.h"
#include "jobs/run_aside.h"

namespace qvr::app {

namespace {

constexpr double kBytesPerSecond = 176400;
constexpr double kSpareBytes = 10'000'000;  // kept free beside the WAVE files

// Bytes free for the user on the file system of `path` (or of its nearest
// existing parent); -1 when unknown.
double FreeBytes(QString path) {
  while (!path.isEmpty() && !QFileInfo::exists(path)) {
    const QString parent = QFileInfo(path).absolutePath();
    if (parent == path) break;
    path = parent;
  }
  struct statvfs st;
  if (path.isEmpty() || ::statvfs(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return static_cast<double>(st.f_bavail) * static_cast<double>(st.f_frsize);
}

QString Value(const char* name, const QString& value) { return QStringLiteral("<#%1>=%2").arg(name, value); }

}  // namespace

TAudioBurnJob::TAudioBurnJob(TJobHost& host, audio::TCueBurner& burner, QObject* parent)
    : QObject(parent), host_(host), burner_(burner) {}

TAudioBurnJob::~TAudioBurnJob() {
  cancel_ = true;
  if (converter_.joinable()) converter_.join();
  if (state_ == State::kBurning) {
    burner_.Abort();
    burner_.WaitForJob();
  }
  burner_.OnWriteDone = nullptr;
  CleanWaves();
  if (cleaner_.joinable()) cleaner_.join();
}

// The duration placeholders of the texts for `seconds`.
QStringList TAudioBurnJob::TimeValues(double seconds) const {
  const double whole = std::floor(seconds);
  return {Value("TotalMinutes", QString::number(std::lround(seconds / 60))),
          Value("TotalSeconds", QString::number(std::lround(seconds))),
          Value("Minutes", QString::number(static_cast<long>(whole) / 60)),
          Value("Seconds", QString::number(static_cast<long>(whole) % 60)),
          Value("MSeconds", QString::number(std::lround((seconds - whole) * 1000)))};
}

void TAudioBurnJob::Stop(const QString& error) {
  state_ = State::kIdle;
  CleanWaves();
  // Nothing was written; the conversion's texts must not outlive it.
  host_.SetStatus(host_.Text(error.isEmpty() ? lang::kTextTrayReady : lang::kTextTrayConversionFailed));
  host_.Finished({TJobKind::kAudioBurn, TJobEnd::kStopped, error});
}

bool TAudioBurnJob::Start(const QStringList& entries, const TAudioBurnSettings& settings) {
  if (state_ != State::kIdle) return false;
  settings_ = settings;
  made_.clear();
  waves_.clear();
  std::vector<std::string> inputs;
  for (const QString& entry : entries) inputs.push_back(QFile::encodeName(entry).toStdString());
  // The drive's answers, the playlists and the playing times (an MP3 without
  // a length in its header is read whole) are gathered beside the window.
  DiscVerdict disc;
  audio::decoder::SourceList list;
  double seconds = 0;
  RunAside([&] {
    disc = ExamineDisc();
    if (disc.refusal) return true;
    list = audio::decoder::ExpandSources(inputs, true);
    for (const std::string& file : list.files) seconds += std::max(0.0, audio::decoder::GetAudioDuration(file));
    return true;
  });
  // The disc is checked before anything is decoded.
  if (!CheckDisc(disc)) return false;
  for (const std::string& line : list.refused) host_.Log(QString::fromStdString(line).toHtmlEscaped());
  if (!list.ok) {
    host_.LogText(lang::kTextLogError, {Value("error", QString::fromStdString(list.error))});
    Stop(QString::fromStdString(list.error));
    return false;
  }
  if (!list.skipped.empty() && settings_.warn_non_audio &&
      !host_.Ask(host_.Text(lang::kTextConfirmNotAudioCaption), host_.Text(lang::kTextConfirmNotAudio))) {
    Stop({});
    return false;
  }
  if (list.files.empty()) {
    host_.LogText(lang::kTextLogNoAudioFiles);
    Stop(host_.Text(lang::kTextLogNoAudioFiles));
    return false;
  }
  sources_.clear();
  for (const std::string& file : list.files) sources_ << QFile::decodeName(file.c_str());
  if (!ChooseWaveFolder(seconds)) return false;
  if (settings_.confirm) {
    QStringList values = TimeValues(seconds);
    values << Value("filesdirectories", QString::number(entries.size()));
    if (!host_.Ask(host_.Text(lang::kTextConfirmBurnAudioCaption), host_.Text(lang::kTextConfirmBurnAudio, values))) {
      Stop({});
      return false;
    }
  }
  if (!CheckCapacity(seconds, disc.capacity)) return false;

  StartConversion(list.files);
  return true;
}

// Decoding on worker threads; progress and the end come back through the event loop.
void TAudioBurnJob::StartConversion(const std::vector<std::string>& sources) {
  state_ = State::kConverting;
  cancel_ = false;
  host_.LogText(lang::kTextLogAudioConversion);
  const int files = static_cast<int>(sources.size());
  conversion_ = {0, files * 100, QString()};
  TProgressStart progress;
  progress.phase = TJobPhase::kAudioConversion;
  progress.maximum = files * 100;
  host_.ShowProgress(progress);
  if (converter_.joinable()) converter_.join();
  const std::string folder = QFile::encodeName(wave_folder_).toStdString();
  converter_ = std::thread([this, sources, folder] { Convert(sources, folder); });
}

// The conversion thread: every source decoded into the WAVE folder, then their tags read.
void TAudioBurnJob::Convert(const std::vector<std::string>& sources, const std::string& folder) {
  const int files = static_cast<int>(sources.size());
  std::vector<double> shares(sources.size(), 0.0);
  audio::decoder::BatchControl control;
  control.cancel = &cancel_;
  control.threads = settings_.threads;
  control.progress = [&](std::size_t index, double share) {
    shares[index] = share;
    double sum = 0;
    for (double s : shares) sum += s;
    const int position = static_cast<int>(sum * 100);
    const QString file = QFileInfo(QFile::decodeName(sources[index].c_str())).fileName();
    std::lock_guard lock(progress_mutex_);
    latest_progress_ = {position, files * 100, file};
    if (progress_posted_) return;
    progress_posted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          {
            std::lock_guard lock(progress_mutex_);
            conversion_ = latest_progress_;
            progress_posted_ = false;
          }
          host_.UpdateProgress(conversion_.position, conversion_.maximum, conversion_.file);
        },
        Qt::QueuedConnection);
  };
  control.done = [&](std::size_t, const audio::decoder::BatchTrack& track) {
    const QString name = QFileInfo(QFile::decodeName(track.source.c_str())).completeBaseName();
    QMetaObject::invokeMethod(
        this, [this, name] { host_.Log(host_.Text(lang::kTextProgressConverted, {Value("file", name)})); },
        Qt::QueuedConnection);
  };
  auto outcome = std::make_shared<audio::decoder::BatchOutcome>(audio::decoder::DecodeBatch(sources, folder, control));
  source_tags_.clear();
  if (outcome->ok && !outcome->cancelled) {
    for (const std::string& source : sources) {
      const audio::decoder::AudioTags tags = audio::decoder::ReadAudioTags(source);
      source_tags_.emplace_back(tags.title, tags.performer);
    }
  }
  QMetaObject::invokeMethod(this, [this, outcome] { ConversionDone(*outcome); }, Qt::QueuedConnection);
}

// Drive commands only: runs on a helper thread.
TAudioBurnJob::DiscVerdict TAudioBurnJob::ExamineDisc() {
  DiscVerdict verdict;
  if (!burner_.HasDevice()) {
    verdict.refusal = lang::kTextLogInsertDisc;
    return verdict;
  }
  const std::uint8_t medium = burner_.GetMediumType();
  if (medium != audio::kMediumCdR && medium != audio::kMediumCdRw) {
    const bool no_disc = !burner_.TestUnitReady() && burner_.LastOutcome().asc() == 0x3A;
    verdict.refusal = no_disc ? lang::kTextLogInsertDisc : lang::kTextLogWrongAudioMedium;
  } else if (!burner_.IsDiscWritable()) {
    verdict.refusal = lang::kTextLogMediumNotWritable;
    verdict.erasable = burner_.IsDiscErasable();
  } else if (burner_.ReadTrackInformation(0xFF)) {
    verdict.capacity = burner_.LastTrackInformation().free_blocks * 2352.0;
  }
  return verdict;
}

bool TAudioBurnJob::CheckDisc(const DiscVerdict& verdict) {
  if (!verdict.refusal) return true;
  host_.LogText(*verdict.refusal);
  if (verdict.erasable) host_.LogText(lang::kTextLogMediumErasable);
  Stop(host_.Text(*verdict.refusal));
  return false;
}

// The configured folder when it has room for the WAVE files, else the first
// of $TMPDIR, /var/tmp and $HOME that has, with a folder of this user inside:
// "QuorvellaTempAudio-UID" in the shared ones, made private (mode 0700, no
// link, nobody else's), so that no other user can place files or links in it.
bool TAudioBurnJob::ChooseWaveFolder(double seconds) {
  const double needed = (seconds + 2) * kBytesPerSecond + kSpareBytes;
  if (!settings_.temp_folder.trimmed().isEmpty() && FreeBytes(settings_.temp_folder) > needed &&
      QDir().mkpath(settings_.temp_folder)) {
    wave_folder_ = settings_.temp_folder;
    return true;
  }
  const QString shared = QStringLiteral("QuorvellaTempAudio-%1").arg(::geteuid());
  const std::pair<QString, QString> fallbacks[] = {{qEnvironmentVariable("TMPDIR"), shared},
                                                   {QStringLiteral("/var/tmp"), shared},
                                                   {QDir::homePath(), QStringLiteral("QuorvellaTempAudio")}};
  for (const auto& [base, name] : fallbacks) {
    if (!base.startsWith(QLatin1Char('/'))) continue;
    const QString folder = QDir(base).filePath(name);
    if (FreeBytes(folder) <= needed || !platform::MakePrivateFolder(QFile::encodeName(folder).toStdString())) continue;
    wave_folder_ = folder;
    return true;
  }
  host_.LogText(lang::kTextLogNotEnoughWavSpace);
  Stop(host_.Text(lang::kTextLogNotEnoughWavSpace));
  return false;
}

bool TAudioBurnJob::CheckCapacity(double seconds, double capacity) {
  const double needed = (seconds + 2) * kBytesPerSecond;
  if (capacity < 0 || needed <= capacity) return true;
  const QStringList lines{host_.Text(lang::kTextLogNotEnoughAudioSpace),
                          host_.Text(lang::kTextLogAudioDuration, TimeValues(needed / kBytesPerSecond)),
                          host_.Text(lang::kTextLogAudioFreeTime, TimeValues(capacity / kBytesPerSecond))};
  for (const QString& line : lines) host_.Log(line);
  if (!host_.Ask(host_.Text(lang::kTextLogNotEnoughAudioSpace),
                 lines.join(QLatin1Char('\n')) + host_.Text(lang::kTextLogOverburnQuestion))) {
    Stop({});
    return false;
  }
  host_.LogText(lang::kTextLogOverburnActive);
  return true;
}

QString TAudioBurnJob::SourceOf(const QString& wave) const {
  const int index = waves_.indexOf(wave);
  return index >= 0 ? sources_.value(index) : wave;
}

void TAudioBurnJob::Abort() {
  cancel_ = true;
  if (state_ == State::kBurning) burner_.Abort();
}

void TAudioBurnJob::ConversionDone(const audio::decoder::BatchOutcome& outcome) {
  if (converter_.joinable()) converter_.join();
  for (const audio::decoder::BatchTrack& track : outcome.tracks) {
    if (!track.used_as_is && !track.wave.empty()) made_ << QFile::decodeName(track.wave.c_str());
  }
  if (outcome.cancelled) {
    Stop({});
    return;
  }
  if (!outcome.ok) {
    // Nothing is burned: name the file, its extension and, when known, the codec.
    const QFileInfo source(sources_.value(static_cast<int>(outcome.failed_index)));
    const QString extension = QLatin1Char('.') + source.suffix();
    const QString codec = QString::fromStdString(outcome.tracks.at(outcome.failed_index).result.codec);
    host_.LogText(lang::kTextLogAudioFileWarning, {Value("filename", source.fileName())});
    host_.LogText(lang::kTextLogUnknownExtension, {Value("codecextension", extension)});
    if (!codec.isEmpty())
      host_.LogText(lang::kTextLogCodecNeeded, {Value("codecextension", extension), Value("codecname", codec)});
    host_.LogText(lang::kTextLogError, {Value("error", QString::fromStdString(outcome.error))});
    Stop(QString::fromStdString(outcome.error));
    return;
  }
  for (const audio::decoder::BatchTrack& track : outcome.tracks) waves_ << QFile::decodeName(track.wave.c_str());
  BurnStep();
}

void TAudioBurnJob::BurnStep() {
  burner_.ClearCompilation();
  burner_.TrackTexts.clear();
  const auto pregap = static_cast<std::uint32_t>(settings_.pregap_ms < 0 ? 0 : settings_.pregap_ms * 75 / 1000);
  for (int i = 0; i < waves_.size(); ++i) {
    if (!burner_.AddFile(QFile::encodeName(waves_[i]).toStdString(), audio::kFileWave)) {
      const QString error = QString::fromStdString(burner_.Compilation().last_error());
      host_.LogText(lang::kTextLogAudioBurnRefused);
      host_.LogText(lang::kTextLogError, {Value("error", error)});
      Stop(error);
      return;
    }
    burner_.AddTrack(audio::TTrackType::ttAudio);
    burner_.AddIndex(0, 0, 0);
    burner_.SetPregap(pregap);
    // One WAVE per source, in the sources' order; their tags were read with the conversion.
    const auto& [title, performer] = source_tags_.at(static_cast<std::size_t>(i));
    burner_.TrackTexts.push_back({title, performer});
  }
  burner_.CDTitle = settings_.title.toStdString();
  burner_.CDPerformer = settings_.performer.toStdString();
  burner_.CDSongWriter = settings_.songwriter.toStdString();
  burner_.CDCatalog = settings_.catalog.toStdString();
  burner_.SetCacheSize(static_cast<std::uint64_t>(std::max(settings_.cache_mib, 2)) << 20);
  burner_.UnderrunProtection = settings_.underrun_protection;
  burner_.PerformOPC = settings_.perform_opc;
  burner_.WriteMethod = settings_.track_at_once ? audio::TWriteMethod::wmTAO : audio::TWriteMethod::wmDAO;
  burner_.FinalizeDisc = settings_.finalize;
  burner_.SetReadSpeed(0);
  burner_.SetWriteSpeed(static_cast<std::uint16_t>(std::lround(settings_.speed_factor * 176.46)));
  if (settings_.track_at_once && !(settings_.title.isEmpty() && settings_.performer.isEmpty())) {
    host_.Log(QStringLiteral("CD-TEXT is written only disc-at-once: this disc gets none"));
  }
  burner_.OnWriteDone = [this](audio::TCueBurner&, const std::string& error) {
    const QString text = QString::fromStdString(error);
    QMetaObject::invokeMethod(this, [this, text] { WriteDone(text); }, Qt::QueuedConnection);
  };
  // Burn() sends the cue sheet, may calibrate the laser and waits for the
  // cache to fill: seconds on a real drive, so it runs beside the window.
  starting_ = true;
  const bool started = RunAside([this] { return burner_.Burn(); });
  starting_ = false;
  const std::optional<QString> done = std::exchange(held_done_, std::nullopt);
  if (!started) {
    // Its end-of-job event said the same; the job ends once, here.
    const QString error = QString::fromStdString(burner_.LastError()).trimmed();
    host_.LogText(lang::kTextLogAudioBurnRefused);
    if (!error.isEmpty()) host_.LogText(lang::kTextLogError, {Value("error", error)});
    Stop(error.isEmpty() ? host_.Text(lang::kTextLogAudioBurnRefused) : error);
    return;
  }
  state_ = State::kBurning;
  TProgressStart progress;
  progress.phase = TJobPhase::kAudioBurn;
  progress.maximum = static_cast<std::int64_t>(burner_.TotalBytes());
  host_.ShowProgress(progress);
  host_.LogText(lang::kTextLogAudioAddDone);
  host_.LogText(lang::kTextLogAudioBurnDuration,
                TimeValues(static_cast<double>(burner_.TotalBytes()) / kBytesPerSecond));
  // An Abort that came while the burn was starting (the termination signal's close).
  if (cancel_) burner_.Abort();
  if (done) JobDone(*done);
}

// The burner's end-of-job event: held while Burn() is still returning, and
// ignored after a start that failed (that end was already handled).
void TAudioBurnJob::WriteDone(const QString& error) {
  if (starting_) {
    held_done_ = error;
  } else if (state_ == State::kBurning) {
    JobDone(error);
  }
}

// The end of the write job: the WAVE files go, the host learns the outcome.
void TAudioBurnJob::JobDone(const QString& error) {
  burner_.WaitForJob();
  state_ = State::kIdle;
  CleanWaves();
  if (!error.isEmpty()) {
    host_.LogText(lang::kTextLogAudioBurnFailed, {Value("error", error)});
    host_.SetStatus(host_.Text(lang::kTextTrayAudioBurnFailed));
    host_.Finished({TJobKind::kAudioBurn, TJobEnd::kFailed, error});
    return;
  }
  host_.LogText(lang::kTextLogAudioBurnDone);
  host_.Count(TJobKind::kAudioBurn, 0);
  host_.SetStatus(host_.Text(lang::kTextTrayAudioBurnDone));
  const TEndChoices choices = host_.Choices();
  TJobOutcome outcome{TJobKind::kAudioBurn, TJobEnd::kDone};
  outcome.eject = choices.eject;
  outcome.shutdown = choices.shutdown;
  host_.Finished(outcome);
}

// Removes the WAVE files this job wrote, and no other file. Unlinking the
// files of an hour of audio takes about a quarter of a second, so it runs
// beside the window's thread; the destructor waits for it.
void TAudioBurnJob::CleanWaves() {
  if (made_.isEmpty()) return;
  if (cleaner_.joinable()) cleaner_.join();
  cleaner_ = std::thread([files = std::exchange(made_, {})] {
    for (const QString& file : files) QFile::remove(file);
  });
}

}  // namespace qvr::app

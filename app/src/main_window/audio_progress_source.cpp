#include "main_window/audio_progress_source.h"

#include <QFileInfo>
#include <QLocale>

#include "jobs/audio_burn_job.h"
#include "language/language.h"
#include "language/text_ids.h"
#include "qvr/audio/cue_burner.h"

namespace qvr::app {

namespace {

constexpr int kBurnColor = 0x00FFFF, kConversionColor = 0xFFFFFF;

QString Mebibytes(std::uint64_t bytes) {
  return QLocale::system().toString(static_cast<double>(bytes) / 1048576.0, 'f', 2);
}

}  // namespace

QString FormatByteAmount(std::uint64_t done, std::uint64_t total) {
  return Mebibytes(done) + QLatin1Char('/') + Mebibytes(total) + QStringLiteral(" MByte");
}

TAudioProgressSource::TAudioProgressSource(TAudioBurnJob& job, audio::TCueBurner& burner)
    : job_(job), burner_(burner) {}

void TAudioProgressSource::Tick(TFormBurnInProgress& w) {
  if (job_.state() == TAudioBurnJob::State::kBurning) {
    TickBurn(w);
  } else if (job_.state() == TAudioBurnJob::State::kConverting) {
    TickConversion(w);
  }
}

void TAudioProgressSource::TickBurn(TFormBurnInProgress& w) {
  if (!burn_shown_) {
    // The window turns from the conversion to the burn: written size and both buffers.
    burn_shown_ = true;
    w.SetTitle(18);
    w.ShowPanelsOf(true, true, true);
    w.SetCurrentName(QStringLiteral("???"));
  }
  const std::uint64_t written = burner_.BytesWritten();
  const std::uint64_t total = burner_.TotalBytes();
  if (written > 0) w.SetAmount(FormatByteAmount(written, total));
  // The burner names the file and track being written (not the one the
  // read-ahead is reading); nothing is shown before the first track's bytes.
  const QString file = QString::fromStdString(burner_.CurrentFile());
  const int track = burner_.CurrentTrack();
  if (track > 0 && (file != last_file_ || track != track_)) {
    last_file_ = file;
    track_ = track;
    const QString source = job_.SourceOf(file);
    track_label_ = QString::number(track_) + QStringLiteral(" - ") + QFileInfo(source).completeBaseName();
    w.SetCurrentName(track_label_);
  }
  w.SetProgress(static_cast<int64_t>(total), static_cast<int64_t>(std::min(written, total)));
  // Once every byte is with the drive, it drains its buffer and closes the
  // disc, which takes half a minute at low speeds: say so rather than look stuck.
  const bool closing = total > 0 && written >= total;
  w.SetPhase(lang::Text(w.Texts(), closing ? lang::kTextProgressPhaseClosing : lang::kTextProgressPhaseAudioWriting));
  w.UpdateTimes();
  w.SetSoftwareBuffer(100, burner_.GetCacheFill());
  const std::int64_t size = burner_.DeviceBufferSize();
  w.SetDriveBuffer(size, size - static_cast<std::int64_t>(burner_.DeviceFreeBufferSize()));
  w.ShowTrayProgress(
      lang::TextReplace(w.Texts(), lang::kTextTrayBurningAudioTrack,
                        {QStringLiteral("<#tracknumber>=") + QString::number(track_),
                         QStringLiteral("<#filename>=") + track_label_.section(QStringLiteral(" - "), 1)}),
      kBurnColor);
}

void TAudioProgressSource::TickConversion(TFormBurnInProgress& w) {
  const TAudioBurnJob::Conversion& c = job_.conversion();
  w.SetProgress(c.maximum, c.position);
  if (!c.file.isEmpty()) w.SetCurrentName(c.file);
  w.SetPhase(lang::Text(w.Texts(), lang::kTextProgressPhaseConversion));
  w.UpdateTimes();
  w.ShowTrayProgress(lang::Text(w.Texts(), lang::kTextTrayConvertingAudio), kConversionColor);
}

std::pair<int, int> TAudioProgressSource::AbortTexts() const {
  // Question of the progress section, line of the log section.
  return job_.state() == TAudioBurnJob::State::kBurning
             ? std::pair{lang::kTextProgressAbortAudioBurnQuestion.Key, lang::kTextLogAudioBurnAborted.Key}
             : std::pair{lang::kTextProgressAbortConversionQuestion.Key, lang::kTextLogConversionAborted.Key};
}

void TAudioProgressSource::Abort() { job_.Abort(); }

}  // namespace qvr::app

/*
 * Burns an existing image file. Start lets ChooseFile settle on a file the user has confirmed,
 * holds the drive, opens the progress display and closes the tray if needed. StartBurn then
 * applies the settings and runs BurnImageFile aside from the event loop. Every path that ends with
 * no file, or with the drive not held, ends the job through Stop.
 */
#include "jobs/image_burn_job.h"

#include <QFile>
#include <QFileInfo>

#include "jobs/data_drive.h"
#include "qvr/data/disc_burner.h"

namespace qvr::app {

namespace {
constexpr TWriteTexts kTexts{lang::kTextLogImageBurnFailed, lang::kTextTrayImageBurnFailed, lang::kTextLogImageBurnDone,
                             lang::kTextTrayImageBurnDone, std::nullopt};
}

TImageBurnJob::TImageBurnJob(TJobHost& host, TDataDrive& drive, QObject* parent)
    : TImageWriteJob(TJobKind::kImageBurn, kTexts, host, drive, parent) {}

void TImageBurnJob::Start(const TDataJobSettings& settings, QString file) {
  BeginJob(settings);
  file = ChooseFile(file);
  if (file.isEmpty()) return;
  if (!HoldTheDrive()) {
    Stop();
    return;
  }
  TProgressStart progress;
  progress.phase = TJobPhase::kImageBurn;
  progress.eject = settings_.eject_after;
  progress.verify = settings_.verify_after;
  progress.image_path = file;
  host_.ShowProgress(progress);
  host_.LogText(lang::kTextLogImageBurnFile, {QStringLiteral("<#file>=") + file.toHtmlEscaped()});
  host_.ServeEvents();
  if (!burner_.IsUnitReady()) burner_.LoadMedium(false);
  host_.ServeEvents();
  StartBurn(file);
}

QString TImageBurnJob::ChooseFile(QString file) {
  // The disc is checked first, so no file dialog opens for an empty drive.
  if (!drive_.DiscPresent()) {
    host_.Tell(host_.Text(lang::kTextLogInsertDisc));
    file.clear();
  } else if (file.isEmpty()) {
    file = host_.FileName(host_.Text(lang::kTextOpenImageTitle), false);
  }
  // A missing path or a folder counts as no file.
  if (!file.isEmpty() && !QFileInfo(file).isFile()) file.clear();
  // The confirmation shows the name unescaped; the log in Start escapes it.
  if (!file.isEmpty() && !host_.Confirm(config::kConfirmBurnIsoImage, host_.Text(lang::kTextConfirmBurnImageCaption),
                                        host_.Text(lang::kTextConfirmBurnImage, {QStringLiteral("<#file>=") + file})))
    file.clear();
  if (file.isEmpty()) Stop();
  return file;
}

void TImageBurnJob::StartBurn(const QString& file) {
  // The image brings its own volume descriptors; the label names the job's record.
  burner_.SetVolumeID(VolumeLabelOf(settings_, 0, 0).toStdString());
  drive_.Apply(settings_);
  // The image is the one file; the tree may still hold an earlier compilation.
  BeginJobRecord(QStringLiteral("image"), file, QFileInfo(file).size());
  const std::string path = QFile::encodeName(file).toStdString();
  QString refusal;
  if (StartWriting([this, &path] { return burner_.BurnImageFile(path); }, &refusal)) {
    host_.ServeEvents();
    host_.UpdateProgress(0, burner_.GetImageSectors());
    host_.LogText(lang::kTextLogImageBurnSize,
                  {QStringLiteral("<#size>=") + MebibyteText(burner_.GetImageSectors() / 512.0)});
    host_.LogText(lang::kTextLogImageBurnDevice, {QStringLiteral("<#device>=") + settings_.drive_name.toHtmlEscaped()});
    host_.LogText(lang::kTextLogImageBurnMedium, {QStringLiteral("<#medium>=") + drive_.MediumName(),
                                                  QStringLiteral("<#speed>=") + drive_.SpeedText()});
    return;
  }
  // On a refusal StartWriting has already posted the job's end; the held drive is given back here.
  host_.ServeEvents();
  host_.LogText(lang::kTextLogImageBurnRefused);
  if (!refusal.isEmpty()) host_.LogText(lang::kTextLogError, {QStringLiteral("<#error>=") + refusal.toHtmlEscaped()});
  ReleaseTheDrive();
}

}  // namespace qvr::app

// Steps of the main window that the compilation, drive panel, log, toolbar and
// burner code fill in. Each is called at the point of the creation sequence,
// show or close where it belongs; until its code exists it does nothing.
#include "main_window/FormMasterQVR.h"
#include "app_log.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>

#include "compilation/queue_model.h"
#include "drive/DrivePanel.h"
#include "drive/medium_watcher.h"
#include "command_line/command_line.h"
#include "qvr/audio/decoder/audio_file_decoder.h"
#include "qvr/audio/decoder/audio_sources.h"
#include "main_window/window_jobs.h"
#include "main_window/window_audio_burn.h"

void TFormMasterQVR::ProcessCommandLine(const QStringList& parameters) {
  CommandLine->ProcessStartup(parameters);
  StartupCommandDone = CommandLine->StartupCommandDone();
}

// The two burners take turns on the chosen drive: each set-up first makes the other give it up.
void TFormMasterQVR::InitDataBurner() {
  JobsController->AudioBurn().ReleaseBurner();
  DrivePanelController->InitDataBurner();
  MediumWatch->Start();
}
void TFormMasterQVR::InitAudioBurner() { JobsController->AudioBurn().InitBurner(); }
bool TFormMasterQVR::ProgressWindowExists() const { return ProgressWindow() != nullptr; }

void TFormMasterQVR::CreateAudioWorkflow() {
  SetAudioDurationProvider([](const QString& path) {
    return qvr::audio::decoder::GetAudioDuration(QFile::encodeName(path).toStdString());
  });
  SetPlaylistHandler([this](const QStringList& playlists) {
    std::vector<std::string> inputs;
    for (const QString& path : playlists) inputs.push_back(QFile::encodeName(path).toStdString());
    const qvr::audio::decoder::SourceList list = qvr::audio::decoder::ExpandSources(inputs);
    for (const std::string& line : list.refused) LogMessage(QString::fromStdString(line).toHtmlEscaped());
    if (!list.ok) {
      LogMessage(QString::fromStdString(list.error).toHtmlEscaped());
      return true;
    }
    QStringList files;
    for (const std::string& file : list.files) files << QFile::decodeName(file.c_str());
    AddPathList(files, false);
    return true;
  });
}
void TFormMasterQVR::ReportMissingLibraries() {}
void TFormMasterQVR::FillDriveList() { DrivePanelController->FillDriveList(); }
void TFormMasterQVR::RunSilentUpdateCheck() {}
void TFormMasterQVR::OpenDonationPage() {}
void TFormMasterQVR::ShowIntroduction() {}

// The command bar's boxes follow their configuration keys.
void TFormMasterQVR::ApplySettingsToControls() {
  if (!EditCommandVolumeName) return;
  EditCommandVolumeName->setText(QString::fromStdString(Config.CommandVolumeName));
  CheckBoxCommandCloseDisc->setChecked(Config.CloseDisc);
  CheckBoxDriveQuickErase->setChecked(Config.QuickErase);
  QueueItemModel->SetShowFolderSizes(Config.ShowFolderSizes);
}

void TFormMasterQVR::CollectSettingsFromControls() {
  if (!EditCommandVolumeName) return;
  Config.CommandVolumeName = EditCommandVolumeName->text().toStdString();
  Config.CloseDisc = CheckBoxCommandCloseDisc->isChecked();
  Config.QuickErase = CheckBoxDriveQuickErase->isChecked();
}

#pragma once
// The preferences window: a list of seven pages on the left, the page on the
// right, OK/Cancel/Apply below. It copies the main window's settings into its
// controls when created and copies them back only on OK or Apply.
#include <QDialog>
#include <functional>

#include "config/settings.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QToolBar;
class QTreeWidget;

namespace qvr::lang {
class TLanguage;
}

// What the window needs from its owner.
struct TSettingsContext {
  QString DriveName;    // the drive chosen in the main window
  QString DriveLetter;  // its letter, empty when unknown
  QString CurrentLanguage;
  QString LanguagesFolder;  // ends with '/'
  // Makes a language current (without saving) and applies the captions again.
  std::function<void(const QString& language)> ApplyLanguage;
  std::function<void()> SaveConfiguration;
  // Chooses a folder; "-1" when cancelled. Empty: the folder selection window.
  std::function<QString(const QString& title, const QString& start)> ChooseFolder;
  // Shows a message. Empty: a message box.
  std::function<void(const QString& text)> ShowMessage;
};

class TFormSettings : public QDialog {
  Q_OBJECT
 public:
  enum TPage { kGeneral = 1, kLanguage, kDataBurner, kDataVolume, kAudioBurner, kAudioVolume, kWarnings };

  TFormSettings(const qvr::lang::TLanguage& texts, qvr::config::TQvrSettings& settings, TSettingsContext context,
                QWidget* parent = nullptr);

  void ShowPage(int page);
  int CurrentPage() const;
  // Copies every control into the settings, makes the language current and saves.
  void ApplySettings();
  // The tool buttons of the language page, filled by the language tools.
  QToolBar* LanguageToolBar() const { return ToolBarLan; }

 private:
  QWidget* BuildGeneralPage();
  QWidget* BuildLanguagePage();
  QWidget* BuildDataBurnerPage();
  QWidget* BuildDataVolumePage();
  QWidget* BuildAudioBurnerPage();
  QWidget* BuildAudioVolumePage();
  QWidget* BuildWarningsPage();
  QWidget* BuildDrivePanel(const QString& suffix, const QString& burner_caption, const QString& letter_caption);
  QSlider* AddCacheSlider(QWidget* page, const QString& suffix, const QString& caption, int value);
  void FillLanguageList();
  void CopySettingsToControls();
  void ChooseWavFolder();

  const qvr::lang::TLanguage& Texts;
  qvr::config::TQvrSettings& Settings;
  TSettingsContext Context;

  QListWidget* ListViewMenu = nullptr;
  QStackedWidget* Pages = nullptr;
  QCheckBox* CheckBoxInitializeASPI_InternalFirst = nullptr;
  QCheckBox* CheckBoxShowFolderSize = nullptr;
  QCheckBox* CheckBoxAutoPlayCDDisable = nullptr;
  QSlider* TrackBarDropFormTransparentIntensity = nullptr;
  QCheckBox* CheckBoxAutoUpdateEnabled = nullptr;
  QListWidget* ListBoxLanguages = nullptr;
  QToolBar* ToolBarLan = nullptr;
  QCheckBox* CheckBoxDriveUnderrunProtection = nullptr;
  QCheckBox* CheckBoxDriveJoliet = nullptr;
  QCheckBox* CheckBoxDriveRockRidge = nullptr;
  QCheckBox* CheckBoxDriveOPC = nullptr;
  QCheckBox* CheckBoxDriveTestWrite = nullptr;
  QCheckBox* CheckBoxDriveEjectAfterWrite = nullptr;
  QSlider* CoolTrackBarDriveCacheSize = nullptr;
  QLineEdit* EditVolumeName = nullptr;
  QSpinBox* SpinEditVolumeIncrement = nullptr;
  QCheckBox* CheckBoxDriveUnderrunProtectionAUDIO = nullptr;
  QCheckBox* CheckBoxDriveOPCAUDIO = nullptr;
  QSlider* CoolTrackBarDriveCacheSizeAUDIO = nullptr;
  QRadioButton* RadioDao = nullptr;
  QRadioButton* RadioTao = nullptr;
  QLineEdit* EditWAVPath = nullptr;
  QSpinBox* SpinEditPauseBetweenAudioTracks = nullptr;
  QLineEdit* EditAudioVolumeName = nullptr;
  QSpinBox* SpinEditAudioVolumeIncrement = nullptr;
  QLineEdit* EditAudioVolumeNameCDSongWriter = nullptr;
  QLineEdit* EditAudioVolumeNameCDPerformer = nullptr;
  QLineEdit* EditAudioVolumeNameCDCatalog = nullptr;
  QTreeWidget* VirtualStringTreeWarningMessages = nullptr;
};

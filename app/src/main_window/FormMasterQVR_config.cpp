// The main window's configuration: the file, the settings and the placement.
#include <QApplication>
#include <QCoreApplication>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>

#include "main_window/FormMasterQVR.h"
#include "report/report_settings.h"
#include "config/config_file.h"
#include "program_version.h"
#include "window_placement.h"

using namespace qvr;

// The folder path and the file name are joined with no separator added, so ProgramFolderPath must
// already end with one for the file to land inside the folder.
QString TFormMasterQVR::ConfigFilePath() const {
  return ProgramFolderPath + QString::fromLatin1(config::kConfigFileName);
}

config::TConfigEnvironment TFormMasterQVR::ConfigEnvironment() const {
  // Settings are read and written against this pair: the program folder and the family of the
  // application's current font.
  return {ProgramFolderPath.toStdString(), QFontInfo(QApplication::font()).family().toStdString()};
}

bool TFormMasterQVR::ReadConfigValue(const QString& key, QString& value) const {
  std::string text;
  // On a missing key this returns false and leaves value as it was.
  if (!ConfigTable.ReadConfigValue(key.toStdString(), text)) return false;
  value = QString::fromStdString(text);
  return true;
}

bool TFormMasterQVR::WriteConfigValue(const QString& key, const QString& value) {
  return ConfigTable.WriteConfigValue(key.toStdString(), value.toStdString());
}

void TFormMasterQVR::ReadConfigurationFile() {
  config::TConfigReadOptions options;
  // The loader is handed a callback that runs pending Qt events, so the window keeps answering
  // while the file is read.
  options.Pump = [] { QCoreApplication::processEvents(); };
  const auto result = config::LoadConfigFile(ConfigFilePath().toStdString(), ConfigTable, options);
  FirstRun = config::IsFirstStart(result);
  if (FirstRun) {
    // A first start: an empty configuration file replaces whatever was there.
    ConfigTable.Clear();
    // The cleared table is written at once, so the file on disk is emptied too.
    config::SaveConfigFile(ConfigFilePath().toStdString(), ConfigTable);
  }
}

void TFormMasterQVR::LoadConfiguration() {
  // Config is seeded with the current geometry before the file is read; any window value that
  // LoadSettings does not set keeps these.
  Config.WindowLeft = x();
  Config.WindowTop = y();
  Config.WindowWidth = width();
  Config.WindowHeight = height();
  config::LoadSettings(ConfigTable, ConfigEnvironment(), Config);
  ApplySettingsToControls();
  // Placement comes last because it reads the window values that LoadSettings has just filled in.
  PlaceWindow();
}

void TFormMasterQVR::PlaceWindow() {
  QList<QRect> monitors;
  for (const QScreen* screen : QGuiApplication::screens()) monitors.append(screen->geometry());
  const QScreen* primary = QGuiApplication::primaryScreen();
  // Without a primary screen, a 1024x768 rectangle at the origin is passed as the screen.
  const QRect screen = primary ? primary->geometry() : QRect(0, 0, 1024, 768);
  const QRect stored(Config.WindowLeft, Config.WindowTop, Config.WindowWidth, Config.WindowHeight);
  const QRect placed = app::PlaceMainWindow(stored, Config.HasWindowTop, screen, monitors);
  resize(placed.size());
  move(placed.topLeft());
}

void TFormMasterQVR::SaveConfiguration() {
  // A maximised or minimised window keeps the place it returns to.
  const bool normal = !isMaximized() && !isMinimized() && !isFullScreen();
  const QRect place = normal ? QRect(pos(), size()) : normalGeometry();
  Config.WindowLeft = place.x();
  Config.WindowTop = place.y();
  Config.WindowWidth = place.width();
  Config.WindowHeight = place.height();
  Config.LanguageName = Language.CurrentLanguageName().toStdString();
  Config.WrittenByVersion = app::ProgramVersion().toLower().toStdString();
  // The boxes are read back before SaveSettings, so edits made in them reach the file.
  CollectSettingsFromControls();
  config::SaveSettings(Config, ConfigEnvironment(), ConfigTable);
  // The report addresses (10.0-10.3) are written out with their defaults when missing.
  qvr::dialogs::SaveReportEndpoints(qvr::dialogs::LoadReportEndpoints(ConfigTable), ConfigTable);
  // The file is written last, after every value above has reached ConfigTable.
  config::SaveConfigFile(ConfigFilePath().toStdString(), ConfigTable);
}

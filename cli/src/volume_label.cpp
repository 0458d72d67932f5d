/*
 * Names a volume from the configured label template when no name is given, and advances that
 * template's counter in the configuration file. NameVolume reads the settings through
 * ReadDesktopSettings and expands the template against the burner's tree, so the counts reflect
 * whatever the tree holds at that call. AdvanceLabelCounter reloads the raw table and writes back
 * only the counter key.
 */
#include "volume_label.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <climits>

#include "config/config_file.h"
#include "config/config_keys.h"
#include "config/settings.h"
#include "desktop_settings.h"
#include "label/label_template.h"
#include "qvr/platform/program_folder.h"

namespace qvr::cli {

namespace {

std::string ConfigFilePath() { return platform::ProgramFolder() + config::kConfigFileName; }

config::TConfigEnvironment Environment() { return {platform::ProgramFolder(), {}}; }

// The table of the configuration file; false when there is no readable file.
bool LoadTable(config::TConfigTable& table, config::TConfigLoadResult& result) {
  result = config::LoadConfigFile(ConfigFilePath(), table);
  return result == config::TConfigLoadResult::Loaded;
}

struct ConfiguredLabel {
  std::string labelTemplate;
  int counter = 1;
  std::string note;  // set when a configuration file exists but could not be read
};

ConfiguredLabel ReadConfiguredLabel() {
  const DesktopSettings read = ReadDesktopSettings();
  ConfiguredLabel label;
  // The read error is passed on, together with the note that the built-in template is used
  // instead.
  if (!read.note.empty()) label.note = read.note + "; the volume name comes from the built-in template";
  label.labelTemplate = read.settings.DataVolumeTemplate;
  label.counter = read.settings.DataVolumeIncrement;
  return label;
}

std::string ExpandVolumeLabel(const ConfiguredLabel& label, const data::TDiscBurner& burner) {
  int files = 0, directories = 0;
  // Directories and all other entries are counted apart, for <#directories> and <#files>.
  for (const auto& e : burner.Tree().Files()) ++(e->IsDirectory() ? directories : files);
  label::TLabelValues values{label.counter, files, directories, QDateTime::currentDateTime(), QLocale()};
  // A nonzero reproducible time replaces the clock and the locale, so the same tree gives the same
  // name on any machine.
  if (const int64_t fixed = burner.ReproducibleTime()) {
    values.Now = QDateTime::fromSecsSinceEpoch(fixed, Qt::UTC);
    values.Locale = QLocale::c();
  }
  return label::ExpandLabelTemplate(QString::fromStdString(label.labelTemplate), values).toStdString();
}

}  // namespace

void NameVolume(data::TDiscBurner& burner, const std::optional<std::string>& given,
                const std::function<void(const std::string&)>& note) {
  if (given) {
    burner.SetVolumeID(*given);
    return;
  }
  const ConfiguredLabel label = ReadConfiguredLabel();
  if (!label.note.empty()) note(label.note);
  burner.SetVolumeID(ExpandVolumeLabel(label, burner));
}

bool AdvanceLabelCounter(std::string& error) {
  config::TConfigTable table;
  config::TConfigLoadResult result;
  if (!LoadTable(table, result)) {
    // With no file there is nothing to advance, and none is created.
    if (result == config::TConfigLoadResult::Missing) return true;
    error = "cannot read " + ConfigFilePath();
    return false;
  }
  config::TQvrSettings settings = config::DefaultSettings(Environment());
  config::ReadSettings(table, Environment(), settings);
  // At INT_MAX the counter stays as it is, since adding one would overflow int.
  if (settings.DataVolumeIncrement == INT_MAX) return true;
  // Only the counter's key changes; every other row stays as the program wrote it.
  table.WriteConfigValue(config::kKeyDataVolumeIncrement, std::to_string(settings.DataVolumeIncrement + 1));
  if (!config::SaveConfigFile(ConfigFilePath(), table)) {
    error = "cannot write " + ConfigFilePath();
    return false;
  }
  return true;
}

}  // namespace qvr::cli

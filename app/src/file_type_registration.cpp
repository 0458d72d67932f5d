/*
 * Makes ".qvr" project files open with the given executable by writing a MIME type and a desktop
 * entry into the user's writable data folder, then running the desktop database tools if they are
 * found. RegisterFileType first asks MayRegisterFileType, using QUORVELLA_HOME, the executable's
 * folder layout and InstalledSystemWide, which checks the system data folders. Both files go
 * through WriteText, and any failure ends the registration without a report.
 */
#include "file_type_registration.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include "qvr/platform/program_folder.h"

namespace qvr::app {

namespace {

constexpr const char* kMimeType = "application/x-quorvella-project";

bool WriteText(const QString& path, const QString& text) {
  QDir().mkpath(QFileInfo(path).path());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(text.toUtf8());
  // QSaveFile replaces the target only on a successful commit, so a failed write leaves any
  // earlier file as it was.
  return file.commit();
}

// Quotes an argument of a desktop entry's Exec line.
QString DesktopQuoted(QString text) {
  // Backslash is escaped first so the backslashes added for the other characters are not doubled;
  // for example a$b becomes "a\$b".
  for (const char* c : {"\\", "\"", "`", "$"}) text.replace(QLatin1String(c), QLatin1String("\\") + QLatin1String(c));
  return QLatin1Char('"') + text + QLatin1Char('"');
}

// Waits for the tool, so nothing writes into the data folder behind our back.
void RunIfPresent(const QString& program, const QStringList& arguments) {
  const QString path = QStandardPaths::findExecutable(program);
  if (path.isEmpty()) return;
  QProcess process;
  process.start(path, arguments);
  // After ten seconds the wait ends and the QProcess destructor kills a tool still running.
  if (process.waitForStarted()) process.waitForFinished(10000);
}

}  // namespace

bool InstalledSystemWide() {
  // mid(1) drops the first entry, the user's writable folder, so only system folders count, and
  // both files must sit in the same one.
  const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation).mid(1);
  for (const QString& folder : folders) {
    if (QFileInfo::exists(folder + QStringLiteral("/applications/quorvella.desktop")) &&
        QFileInfo::exists(folder + QStringLiteral("/mime/packages/quorvella.xml")))
      return true;
  }
  return false;
}

bool MayRegisterFileType(bool home_overridden, bool installed_layout, bool installed_system_wide) {
  return !home_overridden && !installed_layout && !installed_system_wide;
}

void RegisterFileType(const QString& executable) {
  // An installed package already carries the desktop entry and the MIME type.
  if (!MayRegisterFileType(!qEnvironmentVariableIsEmpty("QUORVELLA_HOME"),
                           platform::IsInstalledLayout(QFileInfo(executable).absolutePath().toStdString()),
                           InstalledSystemWide()))
    return;
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  // With no writable data location, nothing is written and no tool runs.
  if (data.isEmpty()) return;
  const QString mime_xml = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"%1\">\n"
      "    <comment>Quorvella project</comment>\n"
      "    <glob pattern=\"*.qvr\"/>\n"
      "  </mime-type>\n"
      "</mime-info>\n").arg(QLatin1String(kMimeType));
  const QString desktop = QStringLiteral(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Quorvella CD & DVD\n"
      "Comment=Quorvella project\n"
      "Exec=%1 %f\n"
      "MimeType=%2;\n"
      "Categories=AudioVideo;DiscBurning;\n"
      "Terminal=false\n").arg(DesktopQuoted(executable), QLatin1String(kMimeType));
  if (!WriteText(data + QStringLiteral("/mime/packages/quorvella.xml"), mime_xml)) return;
  // The desktop entry and both tool runs are skipped when the MIME file could not be written.
  if (!WriteText(data + QStringLiteral("/applications/quorvella.desktop"), desktop)) return;
  RunIfPresent(QStringLiteral("update-mime-database"), {data + QStringLiteral("/mime")});
  RunIfPresent(QStringLiteral("update-desktop-database"), {data + QStringLiteral("/applications")});
}

}  // namespace qvr::app

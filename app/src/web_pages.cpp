/*
 * Maps menu action names to pages of the program's web site, finds the user guide installed beside
 * the program, and opens addresses in a browser, with xdg-open as the fallback opener.
 */
#include "web_pages.h"

#include "action_table.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace qvr::app {

namespace {
constexpr const char* kSite = "https://www.quorvella.org";
}

QString WebPageOf(const QString& action_name) {
  static const struct {
    const char* Action;
    const char* Path;
  } kPages[] = {
      {kActionHome, "/"},         {kActionDonate, "/donate"},    {kActionNewsletter, "/newsletter"},
      {kActionAbout, "/contact"}, {kActionUpgrade, "/download"}, {kActionHelp, "/help"},
  };
  // A linear search over the six entries: kActionDonate gives the site address followed by
  // "/donate", and an unknown name falls through to an empty string.
  for (const auto& page : kPages)
    if (action_name == QLatin1String(page.Action)) return QLatin1String(kSite) + QLatin1String(page.Path);
  return {};
}

QString UserGuidePath(const QString& program_dir) {
  const QString path =
      QDir::cleanPath(program_dir + QStringLiteral("/../share/quorvella/guide/index.html"));
  return QFileInfo(path).isFile() ? path : QString();
}

QUrl HelpUrl(const QString& program_dir) {
  const QString guide = UserGuidePath(program_dir);
  return guide.isEmpty() ? QUrl(WebPageOf(kActionHelp)) : QUrl::fromLocalFile(guide);
}

bool OpenInBrowser(const QUrl& url) {
  // Invalid or empty addresses are refused before any opener is tried.
  if (!url.isValid() || url.isEmpty()) return false;
  if (QDesktopServices::openUrl(url)) return true;
  // Platforms without desktop services (offscreen, minimal) still have the
  // desktop's opener; it is started with the address as its one argument.
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  // startDetached does not wait, so true only says the opener process started.
  return !opener.isEmpty() && QProcess::startDetached(opener, {url.toString(QUrl::FullyEncoded)});
}

}  // namespace qvr::app

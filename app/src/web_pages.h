#pragma once
// The pages the Help and Tools menus lead to, and the user guide installed
// with the program. Pages open in the desktop's default browser.

#include <QString>
#include <QUrl>

namespace qvr::app {

// The web address behind an action (ActionHome, ActionDonate, ActionNewsletter,
// ActionAbout, ActionUpgrade, ActionHelp); empty for any other action.
QString WebPageOf(const QString& action_name);

// The user guide beside a program in `program_dir`: an installed program finds
// it in ../share/quorvella/guide, a build tree keeps it at the same place.
// Empty when it is missing.
QString UserGuidePath(const QString& program_dir);

// What F1 opens: the installed guide as a local file, or the online help page
// when the guide is missing.
QUrl HelpUrl(const QString& program_dir);

// Opens an address in the desktop's default browser; false when none took it.
bool OpenInBrowser(const QUrl& url);

}  // namespace qvr::app

/*
 * Carries out the command line's operations by forwarding each to the main window; an operation
 * counts as running while the window's progress window exists.
 */
#include "main_window/main_window_commands.h"

#include <QTreeView>

#include "main_window/FormMasterQVR.h"

namespace qvr::app {

namespace {
// Cursor codes of SetScreenCursor.
constexpr int kCursorHourglass = -11;
constexpr int kCursorDefault = -1;
}  // namespace

bool TMainWindowCommands::OperationRunning() const { return window_.ProgressWindowExists(); }

void TMainWindowCommands::OpenProject(const QString& path) { window_.LoadProject(path); }

void TMainWindowCommands::AddPaths(const QStringList& paths) {
  // The addition and the scroll to the new last rows sit inside one queue update bracket; the
  // action refresh comes only after the bracket closes.
  window_.BeginQueueUpdate(false);
  window_.Compilation().AddPaths(paths, nullptr, 100);
  window_.QueueView()->scrollToBottom();
  window_.EndQueueUpdate();
  // The totals and the disc space box follow, as after any other addition.
  window_.UpdateActions(false);
}

void TMainWindowCommands::LoadPlaylists(const QStringList& playlists) { window_.AddPathList(playlists, true); }

void TMainWindowCommands::RemoveTopLevelItem(const QString& text) { window_.Compilation().RemoveQueueItem(text); }

void TMainWindowCommands::RefreshActions(bool quiet) { window_.UpdateActions(quiet); }

void TMainWindowCommands::StartBurn() {
  // Actions are refreshed quietly before the burn mode choice opens.
  window_.UpdateActions(true);
  window_.ShowBurnModeChoice();
}

void TMainWindowCommands::StartImageBurn(const QString& image_path) {
  // An injected function, when set, takes the place of the window's own image burn.
  if (start_image_burn_)
    start_image_burn_(image_path);
  else
    window_.StartImageBurn(image_path);
}

void TMainWindowCommands::RestoreAndRaise() { window_.RestoreAndRaise(); }
void TMainWindowCommands::EraseDisc() { window_.ActionEraseDiscExecute(); }
void TMainWindowCommands::ShowDiscInfo() { window_.ActionDiscInfoExecute(); }
void TMainWindowCommands::DeleteAll() { window_.ActionDeleteAllExecute(); }
void TMainWindowCommands::ShowDropWindow() { window_.ActionShowDropExecute(); }
void TMainWindowCommands::SetBusyCursor(bool busy) { window_.SetScreenCursor(busy ? kCursorHourglass : kCursorDefault); }

void TMainWindowCommands::ShowCommandError(const QString& text) {
  // The log gets the HTML-escaped text, the notice the raw text.
  window_.LogMessage(text.toHtmlEscaped());
  window_.ShowNotice(text);
}

}  // namespace qvr::app

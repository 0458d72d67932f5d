#pragma once
// What the command line may ask of the main window. The processor decides
// what a command text means; the window (or a test's fake) carries it out.
#include <QString>
#include <QStringList>

namespace qvr::app {

class TCommandOperations {
 public:
  virtual ~TCommandOperations() = default;

  // A disc operation runs (its progress window exists); commands are ignored.
  virtual bool OperationRunning() const = 0;
  virtual void OpenProject(const QString& path) = 0;
  // Adds the paths at the top level in the order given, as one batch, and
  // scrolls the tree to the last visible node.
  virtual void AddPaths(const QStringList& paths) = 0;
  // A list made only of playlists goes to the audio compilation.
  virtual void LoadPlaylists(const QStringList& playlists) = 0;
  // Removes the first top-level item whose name or source path equals `text`, ignoring case.
  virtual void RemoveTopLevelItem(const QString& text) = 0;
  // UpdateActions; not quiet logs and shows the totals.
  virtual void RefreshActions(bool quiet) = 0;
  // Refreshes the actions quietly, then offers the burn mode window when audio
  // can be burned, otherwise starts the data burn.
  virtual void StartBurn() = 0;
  virtual void StartImageBurn(const QString& image_path) = 0;
  virtual void RestoreAndRaise() = 0;
  virtual void EraseDisc() = 0;
  virtual void ShowDiscInfo() = 0;
  // Clears the compilation after its question.
  virtual void DeleteAll() = 0;
  virtual void ShowDropWindow() = 0;
  virtual void SetBusyCursor(bool busy) = 0;
  // A command that was refused: the log and a message the user sees.
  virtual void ShowCommandError(const QString& text) = 0;
};

}  // namespace qvr::app

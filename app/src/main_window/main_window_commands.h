/*
 * Declares the command-line operations object that acts on a main window it holds by reference.
 */
#pragma once
// The command line's operations carried out by the main window.
#include <functional>

#include "command_line/command_operations.h"

class TFormMasterQVR;

namespace qvr::app {

// Holds the window by reference, so the window must outlive it; each override acts through the
// window or, for image burns, the injected function.
class TMainWindowCommands : public TCommandOperations {
 public:
  // `start_image_burn` replaces the window's image burn workflow (tests).
  explicit TMainWindowCommands(TFormMasterQVR& window, std::function<void(const QString&)> start_image_burn = {})
      : window_(window), start_image_burn_(std::move(start_image_burn)) {}

  bool OperationRunning() const override;
  void OpenProject(const QString& path) override;
  void AddPaths(const QStringList& paths) override;
  void LoadPlaylists(const QStringList& playlists) override;
  void RemoveTopLevelItem(const QString& text) override;
  void RefreshActions(bool quiet) override;
  void StartBurn() override;
  void StartImageBurn(const QString& image_path) override;
  void RestoreAndRaise() override;
  void EraseDisc() override;
  void ShowDiscInfo() override;
  void DeleteAll() override;
  void ShowDropWindow() override;
  void SetBusyCursor(bool busy) override;
  void ShowCommandError(const QString& text) override;

 private:
  TFormMasterQVR& window_;
  // Empty unless given; then StartImageBurn calls it instead of the window.
  std::function<void(const QString&)> start_image_burn_;
};

}  // namespace qvr::app

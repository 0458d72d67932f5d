#pragma once
// What the drive panel needs from the program around it: the configuration,
// texts, the log, messages, and telling the window that the drive or its
// disc changed.

#include <QString>

class QWidget;

namespace qvr::config {
struct TQvrSettings;
}
namespace qvr::lang {
class TLanguage;
}

namespace qvr::app {

class TDrivePanelHost {
 public:
  virtual ~TDrivePanelHost() = default;
  virtual config::TQvrSettings& Settings() = 0;
  virtual const lang::TLanguage& Texts() = 0;
  virtual void Log(const QString& html) = 0;
  // A help link line for a problem code (kind 0 general).
  virtual void ShowHelpLink(const QString& code, int kind) = 0;
  virtual void Tell(const QString& text) = 0;
  virtual bool Ask(const QString& caption, const QString& text) = 0;
  // True while a job has the drive.
  virtual bool JobRunning() = 0;
  // The user chose another drive: the burners are set up on it.
  virtual void DriveChosen() = 0;
  // The drive or its disc changed: the disc space and the title follow.
  virtual void RefreshDiscSpace() = 0;
  virtual void UpdateCaption() = 0;
  // The parent of the disc information window.
  virtual QWidget* DialogParent() = 0;
};

}  // namespace qvr::app

#include "main_window/window_drive_host.h"

#include "main_window/FormMasterQVR.h"

namespace qvr::app {

config::TQvrSettings& TWindowDriveHost::Settings() { return form_.Settings(); }
const lang::TLanguage& TWindowDriveHost::Texts() { return form_.LanguageTexts(); }
void TWindowDriveHost::Log(const QString& html) { form_.LogMessage(html); }
void TWindowDriveHost::ShowHelpLink(const QString& code, int kind) { form_.ShowHelpLink(code, kind); }
void TWindowDriveHost::Tell(const QString& text) { form_.ShowNotice(text); }
bool TWindowDriveHost::Ask(const QString& caption, const QString& text) { return form_.AskYesNo(caption, text); }
bool TWindowDriveHost::JobRunning() { return form_.ProgressWindowExists(); }

// The two burners take turns on the chosen drive: each set-up first makes the other give it up.
void TWindowDriveHost::DriveChosen() {
  form_.InitDataBurner();
  form_.InitAudioBurner();
}

void TWindowDriveHost::RefreshDiscSpace() { form_.RefreshDiscSpace(); }
void TWindowDriveHost::UpdateCaption() { form_.UpdateCaption(); }
QWidget* TWindowDriveHost::DialogParent() { return &form_; }

}  // namespace qvr::app

// Handlers of actions whose work lives in the burn, drive panel, settings,
// print, bug report and online code. Each is the one place that code fills
// in; until then the action does nothing.
#include "action_table.h"
#include "drive/DrivePanel.h"
#include "jobs/data_drive.h"
#include "main_window/FormMasterQVR.h"
#include "main_window/window_dialogs.h"
#include "main_window/window_jobs.h"
#include "report/FormReportBugs.h"
#include "settings/FormSettings.h"
#include "web_pages.h"

#include <QCoreApplication>
#include <QUrl>

using namespace qvr::lang;

void TFormMasterQVR::ActionBurnExecute() { JobsController->BurnData(); }
void TFormMasterQVR::ActionBurnAudioExecute() { JobsController->BurnAudio(); }
void TFormMasterQVR::ActionBurnISOExecute() { StartImageBurn({}); }
void TFormMasterQVR::StartImageBurn(const QString& file) { JobsController->BurnImage(file); }
void TFormMasterQVR::ActionSaveISOExecute() { JobsController->BuildImage(); }
void TFormMasterQVR::ActionImportSessionExecute() { JobsController->ImportSession(); }
void TFormMasterQVR::ActionEraseDiscExecute() { JobsController->EraseDisc(); }
void TFormMasterQVR::ActionDiscInfoExecute() { DrivePanelController->ShowDiscInfo(); }
void TFormMasterQVR::ActionEjectExecute() { DrivePanelController->EjectDisc(true); }
void TFormMasterQVR::ActionLoadExecute() { DrivePanelController->LoadDisc(true); }
// The online compatibility list is an online extra this build does not offer.
void TFormMasterQVR::ActionCheckCDBurnerExecute() {
  if (QString::fromStdString(Config.DriveName).trimmed().isEmpty()) {
    LogMessage(GetLangText(kTextLogNoBurner));
    ShowHelpLink(QStringLiteral("unabletorecognizecdburner"), 0);
    return;
  }
  LogMessage(QStringLiteral("The online burner check is not available in this version."));
}
void TFormMasterQVR::ActionSettingsExecute() { Dialogs->ShowSettings(TFormSettings::kGeneral); }
void TFormMasterQVR::ActionLanguageExecute() { Dialogs->ShowSettings(TFormSettings::kLanguage); }
void TFormMasterQVR::ActionPrintExecute() { Dialogs->ShowPrint(); }
void TFormMasterQVR::ActionBugsExecute() { Dialogs->ShowReport(TReportMode::Bug); }
// The download page, where a newer version is found.
void TFormMasterQVR::ActionUpgradeExecute() {
  qvr::app::OpenInBrowser(QUrl(qvr::app::WebPageOf(qvr::app::kActionUpgrade)));
}
// Help (the user guide installed with the program), home, newsletter, donation
// and contact pages, in the desktop's browser; then the program steps aside.
void TFormMasterQVR::ActionWebPageExecute(const QString& action_name) {
  const QUrl url = action_name == QLatin1String(qvr::app::kActionHelp)
                       ? qvr::app::HelpUrl(QCoreApplication::applicationDirPath())
                       : QUrl(qvr::app::WebPageOf(action_name));
  if (url.isEmpty()) return;
  if (!qvr::app::OpenInBrowser(url)) {
    LogMessage(GetLangTextReplace(kTextLogNoBrowser, {QStringLiteral("<#address>=") + url.toString().toHtmlEscaped()}));
    return;
  }
  ActionMinimizeExecute();
}
// The data burn keeps the session imported from the disc; a new compilation drops it.
void TFormMasterQVR::ForgetImportedSession() { DataDrive->SetImportedSession(0); }

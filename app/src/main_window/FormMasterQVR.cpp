/*
 * Builds the main window and runs its creation sequence. The constructor fills the start-up
 * members from the options, and FormCreate then creates the command and dialog helpers and the
 * components, reads the configuration, sets the language, creates both burners and shows the
 * window. The global FormMasterQVR points at this window from the start of its constructor until
 * its destructor. Show events run the refresh and the donation question, and on the first show
 * only, FirstShow applies the toolbar layout and writes the log lines collected until then.
 * WindowChangeGuard is raised only while a show or hide event is handled.
 */
#include "main_window/FormMasterQVR.h"

#include <QStatusBar>

#include "add_cancel_panel.h"
#include "command_line/command_line.h"
#include "main_window/main_window_commands.h"
#include "main_window/window_dialogs.h"
#include "drive/DrivePanel.h"
#include "drive/drive_panel_host.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSettings>
#include <QTimer>
#include <QTreeView>

#include "app_log.h"
#include "compilation/queue_model.h"
#include "small/FormDrop.h"
#include "embedded_storage.h"
#include "file_type_registration.h"
#include "qvr/platform/program_folder.h"

using namespace qvr::lang;

TFormMasterQVR* FormMasterQVR = nullptr;

using namespace qvr;

// The initialisers rely on declaration order. Options is filled before Questions takes its
// question source, which leaves Options.Questions empty. Folders is filled before Language reads
// its languages folder. When the options carry no questions or no storage, the window's own
// start-up questions and the embedded storage are used.
TFormMasterQVR::TFormMasterQVR(TStartupOptions options, QWidget* parent)
    : QMainWindow(parent),
      Options(std::move(options)),
      Questions(Options.Questions ? std::move(Options.Questions) : app::MakeStartupQuestions(this)),
      ProgramFolderPath(QString::fromStdString(platform::ProgramFolder())),
      Folders(app::WorkFoldersOf(ProgramFolderPath)),
      Config(config::DefaultSettings(ConfigEnvironment())),
      Language(Options.Storage ? *Options.Storage : app::EmbeddedFileStorage(), Folders.Languages) {
  // Set before FormCreate, so the global already points here while the creation sequence runs.
  FormMasterQVR = this;
  setObjectName(QStringLiteral("FormMasterQVR"));
  setMinimumSize(700, 480);
  FormCreate();
}

TFormMasterQVR::~TFormMasterQVR() {
  // Cleared only while it still points at this window.
  if (FormMasterQVR == this) FormMasterQVR = nullptr;
  // The view and its model go before the compilation they show.
  delete VirtualStringTreeQueue;
  delete QueueItemModel;
  // FormDrop is a QPointer, so it is null here once the drop window is gone, and the delete then
  // does nothing.
  delete FormDrop;
}

void TFormMasterQVR::FormCreate() {
  CommandOps = std::make_unique<qvr::app::TMainWindowCommands>(*this);
  // The processor takes the commands object by reference, so CommandOps must exist first.
  CommandLine = std::make_unique<qvr::app::TCommandLineProcessor>(*CommandOps);
  Dialogs = std::make_unique<qvr::app::TWindowDialogs>(*this);
  CreateMainWindowComponents();
  SetUpDiscSpacePanel();
  FirstShowPending = true;
  StartupCommandDone = false;
  PendingLogHtml.clear();
  StartLogDocument();
  CreateAudioWorkflow();
  CreateStatusBar();

  // The work folders exist before the configuration is read and loaded.
  app::CreateWorkFolders(Folders);
  ReadConfigurationFile();
  LoadConfiguration();
  // With false, setting the language does not write the configuration again during start.
  SetLanguage(QString::fromStdString(Config.LanguageName), false);
  // The Cancel button of long additions carries a language text, so it comes once the language is set.
  AddCancelPanel = new qvr::app::TAddCancelPanel(
      GetLangText(kTextConfirmCancel), [this] { Queue.CancelAdding(); }, statusBar());
  statusBar()->addPermanentWidget(AddCancelPanel);

  InitDataBurner();
  InitAudioBurner();
  ReportMissingLibraries();

  SetStatusText(GetLangText(kTextTrayReady));

  if (FirstRun) RunFirstStartQuestions();

  // Single shot: one silent update check five seconds after start. RunFirstStartQuestions may
  // already have set Config.AutoUpdate, so a first-start answer takes effect at once.
  TimerAutoUpdate = new QTimer(this);
  TimerAutoUpdate->setObjectName(QStringLiteral("TimerAutoUpdate"));
  TimerAutoUpdate->setSingleShot(true);
  TimerAutoUpdate->setInterval(5000);
  connect(TimerAutoUpdate, &QTimer::timeout, this, &TFormMasterQVR::RunSilentUpdateCheck);
  if (Config.AutoUpdate) TimerAutoUpdate->start();

  SetHelpVersionEntry();
  FillDriveList();

  UpdateCaption();
  // Showing runs showEvent, and with FirstShowPending set above, FirstShow runs here after
  // configuration and language are in place.
  show();
  raise();
  activateWindow();

  EmptyWorkFiles();
  qCInfo(lcApp) << "main window ready";
}

// The title is the program name, then the drive or " - DRIVE NOT FOUND", then `extra`. A blank or
// whitespace-only drive name counts as none. For example, with drive "E:", no drive panel and
// extra "Burning", the title is "<name> - E: - Burning".
void TFormMasterQVR::UpdateCaption(const QString& extra) {
  QString title = GetLangText(kTextProgramName);
  const QString drive = QString::fromStdString(Config.DriveName).trimmed();
  if (drive.isEmpty()) {
    title += QStringLiteral(" - DRIVE NOT FOUND");
  } else {
    title += QStringLiteral(" - ") + (DrivePanelController ? DrivePanelController->DriveCaption() : drive);
  }
  if (!extra.isEmpty()) title += QStringLiteral(" - ") + extra;
  setWindowTitle(title);
}

void TFormMasterQVR::RunFirstStartQuestions() {
  // The language is chosen first, so the auto-update question comes in that language.
  InstallTranslationsAndChooseLanguage();
  Config.AutoUpdate = Questions->AskYesNo(GetLangText(kTextProgramName), GetLangText(kTextAutoUpdateQuestion));
  app::RegisterFileType(QCoreApplication::applicationFilePath());
}

void TFormMasterQVR::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The guard stays raised through the refresh, the donation question and the first show.
  WindowChangeGuard = true;
  RefreshOnShow();
  AskDonationQuestion();
  if (FirstShowPending) FirstShow();
  WindowChangeGuard = false;
}

void TFormMasterQVR::hideEvent(QHideEvent* event) {
  WindowChangeGuard = true;
  QMainWindow::hideEvent(event);
  WindowChangeGuard = false;
}

void TFormMasterQVR::AskDonationQuestion() {
  // Asked once, and only after more than four burns in total. For example, 3 data and 2 audio
  // burns make 5 and ask; 2 and 2 make 4 and do not.
  if (Config.DonationAsked || Config.DataBurnCount + Config.AudioBurnCount <= 4) return;
  // Marked before asking, so a No answer also ends the question for good.
  Config.DonationAsked = true;
  if (Questions->AskYesNo(GetLangText(kTextProgramName), GetLangText(kTextDonationQuestion))) {
    OpenDonationPage();
    // Minimising is queued to the event loop instead of running inside the show event.
    QTimer::singleShot(0, this, &QWidget::showMinimized);
  }
}

void TFormMasterQVR::FirstShow() {
  ApplyToolbarLayout(QString::fromStdString(Config.ToolbarLayout));
  FirstShowPending = false;
  // The lines collected before the first show are written once and then dropped.
  WriteLogFragment(PendingLogHtml);
  PendingLogHtml.clear();
  if (FirstRun) ShowIntroduction();
}

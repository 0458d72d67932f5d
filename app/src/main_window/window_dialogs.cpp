/*
 * Opens the main window's secondary windows. Each is built from a context of callbacks into the
 * main window, so the window itself does not reach back into it. Settings, print, system report
 * and archive sets are kept in QPointer fields, which become null when the window deletes itself
 * on close. The next request then builds a new one, while a window that is still open is only
 * raised. A bug report window is made new on every call, and settings and print are
 * application-modal but shown without blocking.
 */
#include "main_window/window_dialogs.h"

#include <QFile>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QScreen>
#include <QTreeView>
#include <cstdlib>

#include "archive/FormArchiveSets.h"
#include "main_window/FormMasterQVR.h"
#include "qvr/platform/program_folder.h"
#include "compilation/queue_model.h"
#include "diagnostics/system_report.h"
#include "drive/DrivePanel.h"
#include "drive/drive_names.h"
#include "language/text_ids.h"
#include "print/FormPrint.h"
#include "print/print_rows.h"
#include "settings/FormSettings.h"
#include "small/FormSystemReport.h"
#include "language/LanguageTools.h"
#include "report/FormReportBugs.h"
#include "report/report_settings.h"

namespace qvr::app {

namespace {

// Shows the window, brings it in front of others and gives it focus. It returns the window so that
// callers can show and return in one line.
template <typename Window>
Window* Raise(Window* window) {
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

// Deleting on close is what lets the QPointer fields go back to null.
template <typename Window>
void OpenModal(Window* window) {
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowModality(Qt::ApplicationModal);
}

}  // namespace

TFormSettings* TWindowDialogs::ShowSettings(int page) {
  // A request while the window is open leaves it on its current page and ignores `page`.
  if (settings_) return Raise(settings_.data());
  auto& config = window_.Settings();
  const QString drive = QString::fromStdString(config.DriveName);
  TSettingsContext context;
  context.DriveName = drive;
  // A blank drive name gives an empty letter without calling ConfiguredDriveLetter.
  context.DriveLetter = drive.trimmed().isEmpty() ? QString() : ConfiguredDriveLetter(drive);
  context.CurrentLanguage = window_.LanguageTexts().CurrentLanguageName();
  context.LanguagesFolder = window_.LanguageTexts().LanguagesFolder();
  context.ApplyLanguage = [this](const QString& language) { window_.SetLanguage(language, false); };
  // Besides saving, this redraws the queue view and recomputes the disc space, since the saved
  // options can change both.
  context.SaveConfiguration = [this] {
    window_.SaveConfiguration();
    // Folder sizes may have been switched on or off.
    window_.QueueView()->viewport()->update();
    window_.RefreshDiscSpace();
  };
  settings_ = new TFormSettings(window_.LanguageTexts(), config, std::move(context), &window_);
  OpenModal(settings_.data());
  // The language page's tools: new, delete, edit, submit and check translations.
  TLanguageToolsHost host;
  host.Parent = settings_.data();
  host.SaveConfiguration = [this] { window_.SaveConfiguration(); };
  host.LanguageChanged = [this] { window_.ApplyMainWindowCaptions(); };
  // The endpoints are read from the configuration table each time the window is built.
  host.Endpoints = dialogs::LoadReportEndpoints(window_.ConfigurationTable());
  auto* tools = new TLanguageTools(window_.LanguageTexts(), std::move(host), settings_.data());
  tools->AttachToLanguagePage(settings_.data());
  settings_->ShowPage(page);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // The window's centre is moved onto the centre of the primary screen's available area.
  settings_->move(screen.center() - settings_->rect().center());
  return Raise(settings_.data());
}

TFormPrint* TWindowDialogs::ShowPrint() {
  if (print_) return Raise(print_.data());
  TPrintContext context;
  // This reads the queue selection each time it is called, so the marked rows follow the selection
  // as it stands then.
  context.Rows = [this] {
    QSet<const TQueueNode*> selected;
    for (const QModelIndex& index : window_.QueueView()->selectionModel()->selectedRows())
      selected.insert(window_.QueueModel()->NodeOf(index));
    return PrintRows(window_.Compilation(), selected, window_.Settings().ShowFolderSizes,
                     lang::Text(window_.LanguageTexts(), lang::kTextManuallyCreated));
  };
  context.PageTitle = [this] {
    const QString box = window_.VolumeNameBox()->text();
    // When the volume name box is blank, the audio template is used instead. Either text then goes
    // through the same label expansion.
    const QString name_template = box.trimmed().isEmpty()
                                      ? QString::fromStdString(window_.Settings().AudioVolumeTemplate)
                                      : box;
    return window_.ExpandLabelTemplate(name_template);
  };
  context.SaveConfiguration = [this] { window_.SaveConfiguration(); };
  print_ = new TFormPrint(window_.LanguageTexts(), window_.Settings(), std::move(context), &window_);
  OpenModal(print_.data());
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  print_->move(screen.left() + (screen.width() - print_->width()) / 2, screen.top());
  return Raise(print_.data());
}

QString TWindowDialogs::SystemReport() const {
  // The report is built on each call, so the drive facts reflect the data burner and the
  // configured drive at that moment.
  return BuildSystemReport(GatherSystemFacts(),
                           DriveFactsOf(window_.DataBurner(), QString::fromStdString(window_.Settings().DriveName)));
}

TFormReportBugs* TWindowDialogs::ShowReport(TReportMode mode) {
  // The report text is captured once, when the form is made.
  auto* form = new TFormReportBugs(window_.LanguageTexts(), mode, SystemReport(),
                                   dialogs::LoadReportEndpoints(window_.ConfigurationTable()), &window_);
  form->setAttribute(Qt::WA_DeleteOnClose);
  return Raise(form);
}

TFormSystemReport* TWindowDialogs::ShowSystemReport() {
  if (report_) return Raise(report_.data());
  report_ = new TFormSystemReport(window_.LanguageTexts(), SystemReport(), &window_);
  report_->setAttribute(Qt::WA_DeleteOnClose);
  return Raise(report_.data());
}

TFormArchiveSets* TWindowDialogs::ShowArchiveSets() {
  if (archive_sets_) return Raise(archive_sets_.data());
  TArchiveSetsInputs inputs;
  // Folders made inside the compilation have no source of their own: a set
  // is made of files and folders on disk.
  for (const auto& node : window_.Compilation().Root()->Children)
    if (!node->Item.SourcePath.isEmpty()) inputs.paths.push_back(QFile::encodeName(node->Item.SourcePath).toStdString());
  for (const QString& name : window_.DrivePanel()->RecorderNames()) inputs.drives.push_back(name.toStdString());
  inputs.programFolder = platform::ProgramFolder();
  // QVR_WAIT_SCALE is used only when it is set and non-empty, and its text goes through atof,
  // which gives 0 for text that is not a number.
  if (const char* scale = std::getenv("QVR_WAIT_SCALE"); scale && *scale) inputs.waitScale = std::atof(scale);
  archive_sets_ = new TFormArchiveSets(std::move(inputs), &window_);
  archive_sets_->setAttribute(Qt::WA_DeleteOnClose);
  return Raise(archive_sets_.data());
}

}  // namespace qvr::app

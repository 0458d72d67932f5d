// The preferences, print and system information windows opened from the main
// window: one of each, settings saved and read again at the next start, the
// print list of the real compilation.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include "archive/FormArchiveSets.h"
#include "main_window/FormMasterQVR.h"
#include "print/FormPrint.h"
#include "settings/FormSettings.h"
#include "small/FormSystemReport.h"
#include "main_window/window_dialogs.h"
#include "virtual_recorder_home.h"

using namespace qvr::app;

namespace {

// Each test gets its own temporary folder for the program home, the data and the settings. What
// one start saves, the next start in the same test reads back, and nothing carries over to another
// test.
class WindowDialogsTest : public ::testing::Test {
 protected:
  // QApplication must exist once in the process before any widget is made. It keeps references to
  // argc and argv for its whole life, hence the statics. The offscreen platform lets the windows
  // run without a display unless QT_QPA_PLATFORM already names one.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  // The startup answers let the main window's first start pass without dialogs. QSettings is
  // redirected so no user's real settings are read or written.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    qputenv("QUORVELLA_HOME", dir_.filePath("home/").toLocal8Bit());
    qputenv("QVR_STARTUP_ANSWERS", "ENGLISH,no");
    qputenv("XDG_DATA_HOME", dir_.filePath("data").toLocal8Bit());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.filePath("config"));
  }
  // QVR_WAIT_SCALE is only set by PrepareVirtualRecorderHome, and it is unset here so it does not
  // reach later tests. XDG_DATA_HOME is left set, but SetUp sets it again for the next test.
  void TearDown() override {
    qunsetenv("QUORVELLA_HOME");
    qunsetenv("QVR_STARTUP_ANSWERS");
    qunsetenv("QVR_WAIT_SCALE");
  }
  // Stop runs the window's close sequence before deleting it, as closing the program does. The
  // restart test reads the saved settings only after this.
  std::unique_ptr<TFormMasterQVR> Start() { return std::make_unique<TFormMasterQVR>(); }
  void Stop(std::unique_ptr<TFormMasterQVR>& window) {
    window->CloseSequence();
    window.reset();
  }

  QTemporaryDir dir_;
};

TEST_F(WindowDialogsTest, OneSettingsWindowWhoseChangesSurviveARestart) {
  auto window = Start();
  {
    TWindowDialogs dialogs(*window);
    TFormSettings* settings = dialogs.ShowSettings(TFormSettings::kLanguage);
    // Asking again, even for another page, returns the window already open, and its page is left
    // alone.
    EXPECT_EQ(dialogs.ShowSettings(TFormSettings::kGeneral), settings);
    EXPECT_EQ(settings->CurrentPage(), TFormSettings::kLanguage) << "the open window keeps its page";
    settings->findChild<QCheckBox*>("CheckBoxShowFolderSize")->setChecked(true);
    settings->findChild<QLineEdit*>("EditVolumeName")->setText("Backup <#yyyy>");
    // OK applies the changes to the running main window at once, as the next check shows, before
    // any restart.
    settings->findChild<QPushButton*>("ButtonOK")->click();
    EXPECT_TRUE(window->Settings().ShowFolderSizes);
  }
  Stop(window);

  // The second start reads the settings saved at the first Stop; the label template keeps its
  // <#yyyy> placeholder unexpanded.
  window = Start();
  EXPECT_TRUE(window->Settings().ShowFolderSizes);
  EXPECT_EQ(window->Settings().DataVolumeTemplate, "Backup <#yyyy>");
  {
    TWindowDialogs dialogs(*window);
    TFormSettings* settings = dialogs.ShowSettings(TFormSettings::kGeneral);
    settings->findChild<QCheckBox*>("CheckBoxShowFolderSize")->setChecked(false);
    // Cancel must drop the unticked box, so ShowFolderSizes stays true.
    settings->findChild<QPushButton*>("ButtonCancel")->click();
    EXPECT_TRUE(window->Settings().ShowFolderSizes) << "Cancel changes nothing";
  }
  Stop(window);
}

TEST_F(WindowDialogsTest, PrintListOfTheCompilationAndTheSystemReport) {
  // The name has <, > and &, so the print page must escape it as HTML instead of reading it as
  // markup.
  const QString source = dir_.filePath("src/<b>x&y.txt");
  QDir().mkpath(dir_.filePath("src"));
  QFile file(source);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("12345");
  file.close();

  auto window = Start();
  window->AddQueuePath(source);
  {
    TWindowDialogs dialogs(*window);
    TFormPrint* print = dialogs.ShowPrint();
    EXPECT_EQ(dialogs.ShowPrint(), print);
    // The name is searched between > and <, as the text of an element: "<b>x&y.txt" must appear as
    // "&lt;b&gt;x&amp;y.txt".
    EXPECT_TRUE(print->PageHtml().contains(">&lt;b&gt;x&amp;y.txt<")) << print->PageHtml().toStdString();
    print->close();

    // The report is lines of Key=Value joined by CRLF, so each later key is searched with the
    // "\r\n" before it.
    const QString report = dialogs.SystemReport();
    EXPECT_TRUE(report.startsWith("QuorvellaVersion="));
    EXPECT_TRUE(report.contains("\r\nInternetExplorerVersion=Qt "));
    EXPECT_TRUE(report.contains("\r\nDeviceBufferSize="));
    // The system report window is also shown only once: both calls return the same pointer.
    EXPECT_EQ(dialogs.ShowSystemReport(), dialogs.ShowSystemReport());
  }
  Stop(window);
}

// The system report (its title and Copy button) and the status bar speak the chosen language.
TEST_F(WindowDialogsTest, SystemReportFollowsTheLanguage) {
  auto window = Start();
  // The names are passed as written, mixed case included; each pass builds a new TWindowDialogs
  // after the language changes.
  for (const char* language : {"ARABIC", "GERMAN", "Japanese"}) {
    window->SetLanguage(QString::fromLatin1(language), false);
    TWindowDialogs dialogs(*window);
    TFormSystemReport* report = dialogs.ShowSystemReport();
    EXPECT_EQ(report->windowTitle(), window->GetLangText(2, 93)) << language;
    EXPECT_NE(report->windowTitle(), "System report") << language;
    auto* copy = report->findChild<QPushButton*>("ButtonCopy");
    EXPECT_EQ(copy->text(), window->GetLangText(2, 95)) << language;
    EXPECT_NE(copy->text(), "Copy") << language;
    // The report is deleted so the next pass opens a new one in the new language instead of
    // getting this window back.
    delete report;
    // The status bar too: the total size and the ready text.
    EXPECT_TRUE(window->StatusPanelText(0).startsWith(window->GetLangText(15, 0).section("<#", 0, 0))) << language;
    EXPECT_FALSE(window->StatusPanelText(0).startsWith("Total size")) << language;
    EXPECT_EQ(window->StatusPanelText(2), window->GetLangText(10, 0)) << language;
  }
  Stop(window);
}

// The archive sets window opens from the Recorder menu with the compilation's
// files and folders on disk (not the folders made inside it) and the
// recorders of the drive list; asking again shows the same window.
TEST_F(WindowDialogsTest, ArchiveSetsOpenWithTheCompilationsSourcesAndTheRecorders) {
  QString error;
  // Two recorders are asked for; the home path ends in a slash because PrepareVirtualRecorderHome
  // appends "vdrive" and the library name to it directly.
  ASSERT_TRUE(PrepareVirtualRecorderHome(dir_.path(), dir_.filePath(QStringLiteral("recorders/")), &error, 2))
      << error.toStdString();
  // The window starts only after PrepareVirtualRecorderHome, which sets QUORVELLA_HOME again,
  // replacing what SetUp set.
  auto window = Start();
  QDir(dir_.path()).mkpath(QStringLiteral("photos/2024"));
  QFile file(dir_.filePath(QStringLiteral("notes.txt")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("notes");
  file.close();
  // Only the top paths go into the compilation; photos/2024 exists on disk under photos but is not
  // added by itself.
  window->Compilation().AddQueuePath(dir_.filePath(QStringLiteral("photos")));
  window->Compilation().AddQueuePath(dir_.filePath(QStringLiteral("notes.txt")));
  auto* action = window->findChild<QAction*>(QStringLiteral("ActionArchiveSets"));
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text(), QStringLiteral("Archive sets..."));
  action->trigger();
  const auto opened = window->findChildren<TFormArchiveSets*>();
  ASSERT_EQ(opened.size(), 1);
  const TArchiveSetsInputs& inputs = opened.first()->Controller().Inputs();
  // The paths are expected in the order they were added, as bytes in the file system's encoding
  // from QFile::encodeName.
  EXPECT_EQ(inputs.paths, (std::vector<std::string>{QFile::encodeName(dir_.filePath(QStringLiteral("photos"))).toStdString(),
                                                    QFile::encodeName(dir_.filePath(QStringLiteral("notes.txt"))).toStdString()}));
  EXPECT_EQ(inputs.drives.size(), 2u) << "both virtual recorders of the drive list";
  EXPECT_FALSE(inputs.programFolder.empty());
  // Triggering the action again must bring up the open window, not a second one.
  action->trigger();
  EXPECT_EQ(window->findChildren<TFormArchiveSets*>().size(), 1);
  opened.first()->close();
  Stop(window);
}

}  // namespace

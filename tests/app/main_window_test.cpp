/*
 * Drives the main window end to end under an offscreen Qt platform, with its home, configuration
 * and data folders redirected into a per-test temporary directory through environment variables.
 * Each test builds the window through Start, which hands it a CountingQuestions object so the
 * language choice and the yes/no questions are answered without a dialog and counted in the
 * fixture's fields. Results are then checked through the configuration file read back by Stored,
 * the files left in the home folder, and direct calls for single-instance messages, the tray icon
 * and the cursor.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QSettings>
#include <QTemporaryDir>

#include "main_window/FormMasterQVR.h"
#include "config/config_file.h"
#include "embedded_storage.h"
#include "single_instance.h"

namespace {

// Scripted answers: every language question returns the same language and every yes/no question
// the same answer, while each call bumps a counter owned by the fixture and each yes/no text is
// kept in asked_.
class CountingQuestions : public qvr::app::TStartupQuestions {
 public:
  // The counters are pointers into the fixture, so counts survive the window that owns this object
  // and add up across several Start calls in one test.
  CountingQuestions(QString language, bool answer, int* languages, int* questions)
      : language_(std::move(language)), answer_(answer), languages_(languages), questions_(questions) {}
  QString ChooseLanguage(const QStringList&, const QString&) override {
    ++*languages_;
    return language_;
  }
  bool AskYesNo(const QString&, const QString& text) override {
    ++*questions_;
    asked_.append(text);
    return answer_;
  }
  QStringList asked_;

 private:
  QString language_;
  bool answer_;
  int* languages_;
  int* questions_;
};

class MainWindowTest : public ::testing::Test {
 protected:
  // Creates the one QApplication for the whole suite; argc and argv are static because
  // QApplication requires them to stay valid for its lifetime.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    // The offscreen platform is chosen only when none is set, so the tests run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    home_ = dir_.path() + "/home/";
    // The home path ends in a slash, which Stored and the file helpers rely on when appending
    // names directly.
    qputenv("QUORVELLA_HOME", home_.toLocal8Bit());
    // The redirected configuration and data homes let the test check that nothing lands there.
    qputenv("XDG_CONFIG_HOME", (dir_.path() + "/config").toLocal8Bit());
    // QSettings reads the configuration home once per process; point it here for each test.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path() + "/config");
    qputenv("XDG_DATA_HOME", (dir_.path() + "/data").toLocal8Bit());
  }
  // The XDG variables stay set; the next SetUp overwrites them.
  void TearDown() override { qunsetenv("QUORVELLA_HOME"); }

  std::unique_ptr<TFormMasterQVR> Start(QString language = "ENGLISH", bool answer = false) {
    TStartupOptions options;
    auto questions = std::make_unique<CountingQuestions>(std::move(language), answer, &languages_, &questions_);
    // This raw pointer is valid only while the window from this call lives; a later Start replaces
    // it.
    questions_asked_ = questions.get();
    options.Questions = std::move(questions);
    return std::make_unique<TFormMasterQVR>(std::move(options));
  }
  // Returns "<no file>" when the configuration cannot be loaded and "<missing>" when the key is
  // absent, so neither is mistaken for a stored value.
  std::string Stored(const std::string& key) {
    qvr::config::TConfigTable table;
    if (qvr::config::LoadConfigFile(QString(home_ + "QUORVELLA.CFG").toStdString(), table) !=
        qvr::config::TConfigLoadResult::Loaded) {
      return "<no file>";
    }
    std::string value;
    return table.ReadConfigValue(key, value) ? value : "<missing>";
  }
  static QByteArray Read(const QString& path) {
    QFile file(path);
    // "<missing>" makes a comparison fail visibly instead of matching empty content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  static void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // An ASSERT inside a void helper only returns from the helper; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  QTemporaryDir dir_;
  QString home_;
  int languages_ = 0;
  int questions_ = 0;
  CountingQuestions* questions_asked_ = nullptr;
};

TEST_F(MainWindowTest, FirstStartThenCloseLeavesConfigurationEnglishFileAndWorkFolders) {
  auto window = Start("ENGLISH", true);
  // Yes was chosen, so the one yes/no question is the update question and its answer is stored as
  // "1".
  EXPECT_TRUE(window->IsFirstRun());
  EXPECT_EQ(languages_, 1);
  ASSERT_EQ(questions_, 1);
  EXPECT_TRUE(questions_asked_->asked_[0].startsWith("Quorvella can automatically check for updates.\r\nIf you choose YES"));
  EXPECT_EQ(window->windowTitle(), "Quorvella CD & DVD - DRIVE NOT FOUND");
  EXPECT_EQ(window->findChild<QLabel*>("StatusBarPanel2")->text(), "Quorvella ready!!!");
  EXPECT_GE(window->width(), 700);
  EXPECT_GE(window->height(), 480);

  // QFile does not create folders, so these writes rely on the window having made temp and wav; on
  // close the leftover and the qvrwav- file must go while the user's track stays.
  Write(home_ + "temp/leftover.tmp", "x");
  Write(home_ + "wav/track.wav", "x");            // the user's own
  Write(home_ + "wav/qvrwav-001-song.wav", "x");  // made by the audio conversion
  window->close();

  EXPECT_EQ(Stored("0.15"), "1");  // Yes to the update question
  EXPECT_EQ(Stored("0.4"), "ENGLISH");
  EXPECT_EQ(Stored("0.13"), "0.1.0.0");
  // The stored folder keeps the trailing slash of home_.
  EXPECT_EQ(Stored("1.34"), QString(home_ + "wav/").toStdString());
  EXPECT_TRUE(QDir(home_ + "temp").exists());
  EXPECT_TRUE(QDir(home_ + "queue").exists());
  EXPECT_FALSE(QFile::exists(home_ + "temp/leftover.tmp"));
  EXPECT_TRUE(QFile::exists(home_ + "wav/track.wav"));
  EXPECT_FALSE(QFile::exists(home_ + "wav/qvrwav-001-song.wav"));

  // The expected English file is built from the embedded tables and compared byte for byte, CRLF
  // line endings included.
  qvr::lang::TLanguage english(qvr::app::EmbeddedFileStorage(), home_ + "languages/");
  english.LoadTextTables();
  const QByteArray normalised = english.EnglishTexts().Normalised().toUtf8();
  EXPECT_EQ(Read(home_ + "languages/ENGLISH.INI"), normalised);
  EXPECT_TRUE(normalised.startsWith("[1]\r\n//dialogs message\r\n0=Invalid name \"<#value>\"!!!\r\n"));

  // With QUORVELLA_HOME set nothing is written outside it: no second settings
  // file and no desktop registrations.
  EXPECT_TRUE(QSettings("Quorvella", "Quorvella").allKeys().isEmpty());
  // The file's absence is checked as well, since an empty key list alone would also match an empty
  // file.
  EXPECT_FALSE(QFile::exists(QSettings("Quorvella", "Quorvella").fileName()));
  EXPECT_FALSE(QFile::exists(dir_.path() + "/data/applications/quorvella.desktop"));
  EXPECT_FALSE(QFile::exists(dir_.path() + "/data/mime/packages/quorvella.xml"));
}

TEST_F(MainWindowTest, LaterStartKeepsSettingsAndRewritesEnglishFile) {
  // The first start writes the configuration, so the hand edit below must be overwritten by the
  // second start.
  Start()->close();
  ASSERT_EQ(languages_, 1);
  Write(home_ + "languages/ENGLISH.INI", "edited by hand");

  auto window = Start();
  EXPECT_FALSE(window->IsFirstRun());
  EXPECT_EQ(languages_, 1);  // no language question after the first start
  // Still 1 because the counters span both starts: the one yes/no question came from the first.
  EXPECT_EQ(questions_, 1);
  EXPECT_TRUE(Read(home_ + "languages/ENGLISH.INI").startsWith("[1]\r\n"));

  EXPECT_EQ(window->InstanceAnswer(qvr::app::kMsgQueryInstance), qvr::app::kInstanceAnswer);
  // A handed-over path (the older single-text form) is added to the compilation.
  Write(dir_.path() + "/handed.txt", "x");
  // The answer tells the sender the text is taken; HandleInstanceMessage then receives it with
  // that same answer.
  EXPECT_EQ(window->InstanceAnswer(qvr::app::kMsgCommandText), qvr::app::kAnswerTaken);
  window->HandleInstanceMessage(qvr::app::kMsgCommandText, (dir_.path() + "/handed.txt").toUtf8(),
                                qvr::app::kAnswerTaken);
  ASSERT_EQ(window->Compilation().Root()->Children.size(), 1u);
  EXPECT_EQ(window->Compilation().Root()->Children[0]->Item.SourcePath, dir_.path() + "/handed.txt");
  window->Compilation().MarkUnchanged();
  window->close();
}

TEST_F(MainWindowTest, UnreadableConfigurationIsAFirstStartAndIsReplaced) {
  QDir().mkpath(home_);
  // Any content LoadConfigFile cannot load counts as a first start.
  Write(home_ + "QUORVELLA.CFG", "an old binary stream the program cannot read");
  auto window = Start();
  EXPECT_TRUE(window->IsFirstRun());
  // Checked before close, so the replacement must be written during startup.
  EXPECT_NE(Stored("0.4"), "<no file>");  // replaced by a readable file at once
  window->close();
  EXPECT_EQ(Stored("0.4"), "ENGLISH");
}

TEST_F(MainWindowTest, DonationQuestionAfterTheFifthBurnIsAskedOnce) {
  Start()->close();
  qvr::config::TConfigTable table;
  const std::string path = QString(home_ + "QUORVELLA.CFG").toStdString();
  ASSERT_EQ(qvr::config::LoadConfigFile(path, table), qvr::config::TConfigLoadResult::Loaded);
  // Two stored values are edited directly in the file between runs; the next Start reads them.
  table.WriteConfigValue("0.5", "3");
  table.WriteConfigValue("0.6", "2");
  ASSERT_TRUE(qvr::config::SaveConfigFile(path, table));

  // Reset so only questions from the later starts are counted: exactly one at the second start,
  // none at the third.
  questions_ = 0;
  Start()->close();
  EXPECT_EQ(questions_, 1);
  EXPECT_EQ(Stored("0.10"), "1");
  Start()->close();
  EXPECT_EQ(questions_, 1);
}

TEST_F(MainWindowTest, TrayNumberIconAndScreenCursor) {
  auto window = Start();
  // With the 0x00BBGGRR layout the low byte is red, so 0x0000FF asks for pure red digits.
  window->SetTrayIconNumber(42, 0x0000FF);  // red, stored as 0x00BBGGRR
  const QImage image = window->TrayIcon()->icon().pixmap(16, 16).toImage();
  int red = 0, other = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Transparent pixels are skipped so only the drawn ones are counted.
      if (c.alpha() == 0) continue;
      (c.red() > 128 && c.green() < 100 && c.blue() < 100 ? red : other)++;
    }
  }
  EXPECT_GT(red, 10);  // the digits, in the colour asked for, on a transparent ground
  // Antialiased edge pixels land in other; they must stay fewer than the red ones.
  EXPECT_LT(other, red);
  window->SetTrayIconNumber(-2, 0);
  // A negative number leaves a null icon rather than drawing one.
  EXPECT_TRUE(window->TrayIcon()->icon().isNull());

  // -11 sets a wait override cursor and -1 removes the override, leaving none at all.
  window->SetScreenCursor(-11);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  window->SetScreenCursor(-1);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  window->close();
}

}  // namespace

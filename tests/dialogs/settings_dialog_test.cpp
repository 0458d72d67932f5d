// The preferences window: every control written back to its configuration key
// and shown again after a restart, Cancel, the WAV folder, the language list.
#include <QCheckBox>
#include <QDir>
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include "config/config_keys.h"
#include "config/settings.h"
#include "language/language.h"
#include "settings/FormSettings.h"
#include "storage/file_storage.h"

using namespace qvr::config;

namespace {

// Puts a value into a control by its widget type. A radio button is always checked, whatever the
// value, because checking it is the only way to select it. Any other widget type fails the current
// test function.
void SetControl(QWidget* control, const QVariant& value) {
  if (auto* box = qobject_cast<QCheckBox*>(control)) box->setChecked(value.toBool());
  else if (auto* slider = qobject_cast<QSlider*>(control)) slider->setValue(value.toInt());
  else if (auto* spin = qobject_cast<QSpinBox*>(control)) spin->setValue(value.toInt());
  else if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->setText(value.toString());
  else if (auto* radio = qobject_cast<QRadioButton*>(control)) radio->setChecked(true);
  else QFAIL("unknown control type");
}

// Reads a control back in the same QVariant types that SetControl accepts. An unknown widget type
// gives an invalid QVariant, which fails any comparison against a row's expected value.
QVariant ReadControl(QWidget* control) {
  if (auto* box = qobject_cast<QCheckBox*>(control)) return box->isChecked();
  if (auto* slider = qobject_cast<QSlider*>(control)) return slider->value();
  if (auto* spin = qobject_cast<QSpinBox*>(control)) return spin->value();
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
  if (auto* radio = qobject_cast<QRadioButton*>(control)) return radio->isChecked();
  return {};
}

// Returns whatever ReadConfigValue leaves in a string that starts out empty.
std::string KeyValue(const TConfigTable& table, const std::string& key) {
  std::string value;
  table.ReadConfigValue(key, value);
  return value;
}

}  // namespace

// Each test builds TFormSettings over a TQvrSettings object and runs the settings through
// SaveSettings and LoadSettings with a TConfigTable, in the way a save and a restart would. The
// callbacks in Context() record language switches and save requests, and init() clears these
// records before each test function.
class SettingsDialogTest : public QObject {
  Q_OBJECT

 private:
  // Temporary root that holds the languages folder created in initTestCase and the program folder
  // set in env_.
  QTemporaryDir dir_;
  qvr::storage::TFileStorage storage_;
  std::unique_ptr<qvr::lang::TLanguage> texts_;
  TConfigEnvironment env_;
  QStringList applied_languages_;
  int saves_ = 0;

  // Fixed drive name and letter, so that label texts can be compared exactly. ApplyLanguage and
  // SaveConfiguration only record their calls. ShowMessage swallows every message, so no test ever
  // blocks on a dialog.
  TSettingsContext Context() {
    TSettingsContext context;
    context.DriveName = "0:1:0,D: QVR VIRTUAL 1.0 (/dev/sg9)";
    context.DriveLetter = "D";
    context.CurrentLanguage = "italiano";
    context.LanguagesFolder = dir_.path() + "/languages/";
    context.ApplyLanguage = [this](const QString& name) { applied_languages_ << name; };
    context.SaveConfiguration = [this] { ++saves_; };
    context.ShowMessage = [](const QString&) {};
    return context;
  }
  // The controls live in the pages' panels; anything below the window may hold them.
  template <typename T = QWidget>
  T* Control(QWidget& window, const QString& name) {
    // Searches recursively below the window and only warns when nothing is found. A null result
    // then fails at its first use inside the test.
    T* control = window.findChild<T*>(name);
    if (!control) qWarning() << "no control" << name;
    return control;
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    texts_ = std::make_unique<qvr::lang::TLanguage>(storage_, dir_.path() + "/languages/");
    env_.ProgramFolder = QString(dir_.path() + "/program/").toStdString();
    // The folder sub.ini and the file notes.txt are there to prove that the language list takes
    // only files ending in .ini, with any letter case.
    QDir().mkpath(dir_.path() + "/languages/sub.ini");  // a folder, never a language
    for (const char* name : {"italiano.ini", "ENGLISH.INI", "Deutsch.ini", "notes.txt"}) {
      QFile file(dir_.path() + "/languages/" + name);
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
  }
  // QtTest calls init() before each test function, so counts from earlier tests cannot leak into
  // saves_ or applied_languages_.
  void init() {
    applied_languages_.clear();
    saves_ = 0;
  }

  void controlWrittenToItsKeyAndShownAfterRestart_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QVariant>("shownAfterRestart");
    // The row name is the control's object name. The value shown after a restart defaults to the
    // value that was set, unless a row passes its own.
    auto row = [](const char* control, QVariant value, const char* key, const char* stored, QVariant shown = {}) {
      QTest::newRow(control) << QString(control) << value << QString(key) << QString(stored)
                             << (shown.isValid() ? shown : value);
    };
    row("CheckBoxInitializeASPI_InternalFirst", false, kKeyUseInternalPassThrough, "0");
    row("CheckBoxShowFolderSize", true, kKeyShowFolderSizes, "1");
    row("CheckBoxAutoPlayCDDisable", false, kKeyBlockAutoPlay, "0");
    // The stored text differs from the slider value, so this key holds a converted number, yet the
    // restarted window shows 200 again.
    row("TrackBarDropFormTransparentIntensity", 200, kKeyDropOpacity, "55");
    row("CheckBoxAutoUpdateEnabled", true, kKeyAutoUpdate, "1");
    row("CheckBoxDriveUnderrunProtection", false, kKeyBurnProof, "0");
    row("CheckBoxDriveJoliet", false, kKeyJolietFileSystem, "0");
    // A raw key string is used because no named constant is given for this one.
    row("CheckBoxDriveRockRidge", false, "1.42", "0");
    row("CheckBoxDriveOPC", false, kKeyDataPerformOpc, "0");
    row("CheckBoxDriveTestWrite", true, kKeyVerifyAfterWrite, "1");
    row("CheckBoxDriveEjectAfterWrite", true, kKeyEjectAfterWrite, "1");
    row("CoolTrackBarDriveCacheSize", 100, kKeyCacheSizeMb, "100");
    // The file keeps 10; the next start raises it to the smallest cache it runs with.
    QTest::newRow("cache 10 is raised at the next start")
        << "CoolTrackBarDriveCacheSize" << QVariant(10) << QString(kKeyCacheSizeMb) << "10" << QVariant(16);
    // Template text and the volume increment below are stored verbatim, including the
    // angle-bracket placeholders.
    row("EditVolumeName", "Backup <#yyyy>", kKeyDataVolumeTemplate, "Backup <#yyyy>");
    row("SpinEditVolumeIncrement", 99999999, kKeyDataVolumeIncrement, "99999999");
    row("CheckBoxDriveUnderrunProtectionAUDIO", false, kKeyAudioUnderrunProtection, "0");
    row("CheckBoxDriveOPCAUDIO", false, kKeyAudioPerformOpc, "0");
    row("CoolTrackBarDriveCacheSizeAUDIO", 128, kKeyAudioCacheSizeMb, "128");
    row("SpinEditPauseBetweenAudioTracks", 2000, kKeyAudioTrackPauseMs, "2000");
    row("EditAudioVolumeName", "Mix <#dd>", kKeyAudioVolumeTemplate, "Mix <#dd>");
    row("SpinEditAudioVolumeIncrement", 7, kKeyAudioVolumeIncrement, "7");
    row("EditAudioVolumeNameCDSongWriter", "J. S. Bach", kKeyAudioSongWriter, "J. S. Bach");
    row("EditAudioVolumeNameCDPerformer", "Gould & Co", kKeyAudioPerformer, "Gould & Co");
    row("EditAudioVolumeNameCDCatalog", "0123456789012", kKeyAudioCatalog, "0123456789012");
  }
  // The first window is scoped so that it is destroyed before the checks run. Clicking Apply must
  // request exactly one save. The settings are then written to a table, loaded into fresh
  // defaults, and shown in a new window, so a control whose key is not written or not read back
  // loses the value.
  void controlWrittenToItsKeyAndShownAfterRestart() {
    QFETCH(QString, control);
    QFETCH(QVariant, value);
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QVariant, shownAfterRestart);

    TQvrSettings settings = DefaultSettings(env_);
    {
      TFormSettings window(*texts_, settings, Context());
      SetControl(Control(window, control), value);
      window.findChild<QPushButton*>("ButtonApply")->click();
    }
    QCOMPARE(saves_, 1);
    TConfigTable table;
    SaveSettings(settings, env_, table);
    QCOMPARE(QString::fromStdString(KeyValue(table, key.toStdString())), stored);

    TQvrSettings restarted = DefaultSettings(env_);
    LoadSettings(table, env_, restarted);
    TFormSettings window(*texts_, restarted, Context());
    QCOMPARE(ReadControl(Control(window, control)), shownAfterRestart);
  }

  void writeMethodAndConfirmationLines() {
    TQvrSettings settings = DefaultSettings(env_);
    // A confirmation with DontAsk set must appear unchecked in the tree, so a checked line means
    // "ask".
    settings.Confirmations[kConfirmBurnIsoImage].DontAsk = true;
    {
      TFormSettings window(*texts_, settings, Context());
      auto* lines = Control<QTreeWidget>(window, "VirtualStringTreeWarningMessages");
      // The expected captions are text identifiers, not translations, because no text tables are
      // loaded into texts_.
      QCOMPARE(lines->topLevelItemCount(), 12);
      QCOMPARE(lines->topLevelItem(0)->text(0), QString("17-5"));
      QCOMPARE(lines->topLevelItem(11)->text(0), QString("17-28"));
      QCOMPARE(lines->topLevelItem(kConfirmBurnIsoImage)->checkState(0), Qt::Unchecked);
      // Lines are indexed by the confirmation constants. Unchecking burn-data turns its key "3.0"
      // into "1" (do not ask). Checking ISO-image turns "3.24" into "0".
      lines->topLevelItem(kConfirmBurnData)->setCheckState(0, Qt::Unchecked);
      lines->topLevelItem(kConfirmBurnIsoImage)->setCheckState(0, Qt::Checked);
      // The audio write method is a group of two radio buttons. The first one is the default, and
      // picking the second one stores "1".
      auto radios = window.findChild<QWidget*>("RadioGroupDriveWriteMethodAUDIO")->findChildren<QRadioButton*>();
      QCOMPARE(radios.size(), 2);
      QVERIFY(radios[0]->isChecked());
      radios[1]->setChecked(true);
      window.findChild<QPushButton*>("ButtonOK")->click();
    }
    TConfigTable table;
    SaveSettings(settings, env_, table);
    QCOMPARE(KeyValue(table, "3.0"), std::string("1"));  // burn-data question no longer asked
    QCOMPARE(KeyValue(table, "3.24"), std::string("0"));
    QCOMPARE(KeyValue(table, kKeyAudioWriteMethod), std::string("1"));
  }

  // Every checkbox, text field and slider is changed, then Cancel is pressed. The table saved
  // afterwards must match the one saved before it, row by row. No save and no language switch may
  // be requested.
  void cancelChangesNothing() {
    TQvrSettings settings = DefaultSettings(env_);
    TConfigTable before;
    SaveSettings(settings, env_, before);
    {
      TFormSettings window(*texts_, settings, Context());
      for (QCheckBox* box : window.findChildren<QCheckBox*>()) box->toggle();
      for (QLineEdit* edit : window.findChildren<QLineEdit*>()) edit->setText("changed");
      for (QSlider* slider : window.findChildren<QSlider*>()) slider->setValue(slider->minimum());
      window.findChild<QPushButton*>("ButtonCancel")->click();
    }
    TConfigTable after;
    SaveSettings(settings, env_, after);
    QCOMPARE(after.Rows().size(), before.Rows().size());
    // Compares each row's A field at the same index, which relies on SaveSettings writing rows in
    // a fixed order.
    for (std::size_t i = 0; i < before.Rows().size(); ++i) QCOMPARE(after.Rows()[i].A, before.Rows()[i].A);
    QCOMPARE(saves_, 0);
    QVERIFY(applied_languages_.isEmpty());
  }

  void wavFolder_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");  // "" keeps the previous folder
    const QString base = dir_.path();
    QTest::newRow("created") << QString(base + "/wav/new/") << QString(base + "/wav/new/");
    QTest::newRow("trailing slash added, blanks trimmed") << QString("  " + base + "/wav2  ") << QString(base + "/wav2/");
    QTest::newRow("below a file: kept") << QString(base + "/languages/notes.txt/wav") << QString();
    QTest::newRow("empty: kept") << QString("   ") << QString();
  }
  // Calls ApplySettings directly rather than pressing a button. An empty expected value means the
  // folder from the defaults must stay unchanged. For example, "  <base>/wav2  " is trimmed and
  // given a trailing slash, while a path below notes.txt cannot be created and is kept as before.
  void wavFolder() {
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    TQvrSettings settings = DefaultSettings(env_);
    const std::string previous = settings.WavFolder;
    TFormSettings window(*texts_, settings, Context());
    Control<QLineEdit>(window, "EditWAVPath")->setText(typed);
    window.ApplySettings();
    QCOMPARE(QString::fromStdString(settings.WavFolder), expected.isEmpty() ? QString::fromStdString(previous) : expected);
  }

  // The list holds the .ini names from the languages folder in upper case and sorted, with DEUTSCH
  // first. ITALIANO is selected because Context() gives "italiano" as the current language. Row 0
  // is then picked and applied, so exactly one switch, to DEUTSCH, is recorded.
  void languageListAndDriveLabels() {
    TQvrSettings settings = DefaultSettings(env_);
    TFormSettings window(*texts_, settings, Context());
    auto* list = Control<QListWidget>(window, "ListBoxLanguages");
    QStringList names;
    for (int i = 0; i < list->count(); ++i) names << list->item(i)->text();
    QCOMPARE(names, (QStringList{"DEUTSCH", "ENGLISH", "ITALIANO"}));
    QCOMPARE(list->currentItem()->text(), QString("ITALIANO"));
    list->setCurrentRow(0);
    window.ApplySettings();
    QCOMPARE(applied_languages_, QStringList{"DEUTSCH"});

    QCOMPARE(Control<QLabel>(window, "LabelDeviceDATA")->text(), QString("0:1:0,D: QVR VIRTUAL 1.0 (/dev/sg9)"));
    // The drive letter "D" from Context() is shown with a colon appended.
    QCOMPARE(Control<QLabel>(window, "LabelDriveLetterValueAUDIO")->text(), QString("D:"));
    QVERIFY(Control<QLabel>(window, "LabelDeviceAUDIO")->font().bold());

    auto* cache = Control<QSlider>(window, "CoolTrackBarDriveCacheSizeAUDIO");
    cache->setValue(77);
    // The cache label follows the slider at once, with no apply step: 77 becomes "77 MByte".
    QCOMPARE(Control<QLabel>(window, "LabelDriveCacheSizeDimensionAUDIO")->text(), QString("77 MByte"));

    // Showing the data-volume page sets the window title and makes the volume-name panel visible
    // inside the window.
    window.ShowPage(TFormSettings::kDataVolume);
    QCOMPARE(window.windowTitle(), QString("3-0 - 3-47"));
    QCOMPARE(window.findChild<QWidget*>("PanelVolumeName")->isVisibleTo(&window), true);
  }

  // Longer translations must not cut a control's text off: the window grows
  // to the widest page of the language it shows.
  void everyLanguageFitsItsTexts() {
    // Needs QVR_SOURCE_DIR. English comes from resources/english.ini in the storage, and each file
    // under resources/languages is copied into a temporary folder as <base name>.ini.
    const QString source = qEnvironmentVariable("QVR_SOURCE_DIR");
    QFile english(source + "/resources/english.ini");
    QVERIFY(english.open(QIODevice::ReadOnly));
    qvr::storage::TFileStorage storage;
    storage.Add("english.ini", english.readAll().toStdString());
    QTemporaryDir folder;
    QStringList names{"ENGLISH"};
    for (const QFileInfo& file : QDir(source + "/resources/languages").entryInfoList(QDir::Files)) {
      QVERIFY(QFile::copy(file.filePath(), folder.path() + "/" + file.completeBaseName() + ".ini"));
      names << file.completeBaseName();
    }
    // ENGLISH plus the 35 files in the languages folder.
    QCOMPARE(names.size(), 36);
    TQvrSettings settings = DefaultSettings(env_);
    for (const QString& name : names) {
      // A fresh TLanguage is made for every language, so texts from the previous language cannot
      // remain. ENGLISH only loads the tables and switches to nothing.
      qvr::lang::TLanguage texts(storage, folder.path() + "/");
      texts.LoadTextTables();
      if (name != "ENGLISH") texts.SetLanguage(name, [] {});
      TFormSettings window(texts, settings, Context());
      window.show();
      for (int page = TFormSettings::kGeneral; page <= TFormSettings::kWarnings; ++page) {
        window.ShowPage(page);
        // Lets the layout settle before sizes are read. A visible button narrower than its size
        // hint has its text cut off.
        QApplication::processEvents();
        for (QAbstractButton* control : window.findChildren<QAbstractButton*>()) {
          if (!control->isVisible()) continue;
          QVERIFY2(control->width() >= control->sizeHint().width(),
                   qPrintable(QString("%1, page %2: \"%3\" cut off").arg(name).arg(page).arg(control->text())));
        }
      }
    }
  }

  // With QVR_SCREENSHOT_DIR set, saves the windows with the English texts for a look.
  void screenshots() {
    // Skipped unless the variable is set. A new window is made for each of the three pages, and
    // each page is saved as settings-page<page>.png.
    const QString out = qEnvironmentVariable("QVR_SCREENSHOT_DIR");
    if (out.isEmpty()) QSKIP("QVR_SCREENSHOT_DIR not set");
    QFile english(qEnvironmentVariable("QVR_SOURCE_DIR") + "/resources/english.ini");
    QVERIFY(english.open(QIODevice::ReadOnly));
    qvr::storage::TFileStorage storage;
    storage.Add("english.ini", english.readAll().toStdString());
    qvr::lang::TLanguage texts(storage, dir_.path() + "/languages/");
    texts.LoadTextTables();
    TQvrSettings settings = DefaultSettings(env_);
    settings.WavFolder = "/var/tmp/QuorvellaTempAudio/";
    for (int page : {int(TFormSettings::kDataBurner), int(TFormSettings::kAudioBurner), int(TFormSettings::kWarnings)}) {
      TFormSettings window(texts, settings, Context());
      window.ShowPage(page);
      window.show();
      QVERIFY(window.grab().save(out + QString("/settings-page%1.png").arg(page)));
    }
  }
};

QTEST_MAIN(SettingsDialogTest)
#include "settings_dialog_test.moc"

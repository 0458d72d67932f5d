// The desktop program burning, building, erasing, verifying and importing on
// the virtual recorder, driven through the main window's actions. Questions
// are answered through the window's answerers; discs are inserted, read and
// exported through the recorder's own API; images are read back by xorriso and
// pycdlib and compared with the sources byte for byte.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include <QComboBox>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "main_window/FormMasterQVR.h"
#include "virtual_recorder_home.h"
#include "discinfo/FormDiscInfo.h"
#include "discinfo/FormSessions.h"
#include "drive/DrivePanel.h"
#include "drive/drop_down_combo_box.h"
#include "drive/medium_watcher.h"
#include "progress/FormBurnInProgress.h"
#include "qvr/data/disc_burner.h"
#include "qvr/vdrive/drive_set.h"
#include "qvr/vdrive/export.h"
#include "qvr/vdrive/media.h"
#include "jobs/data_burn_job.h"
#include "jobs/data_drive.h"
#include "main_window/window_jobs.h"
#include "main_window/data_progress_source.h"
#include "test_files.h"

namespace {

constexpr int kJobMs = 120000;

QByteArray Md5Of(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Md5);
  hash.addData(&file);
  return hash.result().toHex();
}

// The name a Joliet reader shows for a name with characters Joliet forbids.
QString JolietName(QString path) {
  for (QChar c : {u'*', u':', u';', u'?', u'\\'}) path.replace(c, u'_');
  return path;
}

// Every file under root as relative path -> MD5.
QMap<QString, QByteArray> TreeDigests(const QString& root, bool joliet_names) {
  QMap<QString, QByteArray> out;
  QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString relative = QDir(root).relativeFilePath(path);
    out.insert(joliet_names ? JolietName(relative) : relative, Md5Of(path));
  }
  return out;
}

// Runs a tool; its output when it fails.
QString Run(const QString& program, const QStringList& args, QByteArray* output = nullptr) {
  QProcess process;
  process.start(program, args);
  if (!process.waitForFinished(120000)) return program + " did not finish";
  if (output) *output = process.readAllStandardOutput();
  return process.exitCode() == 0 ? QString() : QString::fromLocal8Bit(process.readAllStandardError());
}

// File path -> MD5 of the Joliet tree of an image as pycdlib reads it.
const char kPycdlibDigests[] = R"(
import hashlib, sys, pycdlib
class Digest:
    def __init__(self): self.md5 = hashlib.md5()
    def write(self, data): self.md5.update(data); return len(data)
iso = pycdlib.PyCdlib()
iso.open(sys.argv[1])
for root, dirs, files in iso.walk(joliet_path='/'):
    for f in files:
        path = (root.rstrip('/') + '/' + f).lstrip('/')
        out = Digest()
        iso.get_file_from_iso_fp(out, joliet_path='/' + path)
        print(out.md5.hexdigest() + ' ' + path)
)";

}  // namespace

class DataBurnWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString home_, src_;
  std::unique_ptr<qvr::vdrive::DriveSet> set_;
  std::unique_ptr<TFormMasterQVR> window_;
  QStringList notices_, confirmations_, yes_no_;
  bool yes_no_answer_ = true;
  QString file_answer_;
  std::function<void(QDialog*)> modal_;
  int exports_ = 0;

  qvr::vdrive::Drive& Drive() { return *set_->At(0); }
  void Insert(const char* medium) {
    std::string error;
    QVERIFY2(Drive().Insert(*qvr::vdrive::MediaKindFromName(medium), {}, &error), error.c_str());
  }
  QString Log() const { return window_->PendingLog() + window_->LogHtml(); }
  QString Text(int section, int key) const { return window_->GetLangText(section, key); }
  // The text of a log line before its first placeholder.
  QString Head(int section, int key) const { return Text(section, key).section(QStringLiteral("<#"), 0, 0); }

  QString MakeFile(const QString& relative, const QByteArray& bytes) { return WriteTestFile(src_ + "/" + relative, bytes); }
  // A folder with nested folders, a non-ASCII name and names Joliet forbids.
  QString MakeTree(const QString& name) {
    MakeFile(name + "/readme.txt", "top\n");
    MakeFile(name + "/Ünïcødé ñame – 日本.txt", NoiseBytes(70000, 3));
    MakeFile(name + "/what?.txt", "question\n");
    MakeFile(name + "/a:b*c.dat", NoiseBytes(5000, 4));
    MakeFile(name + "/deep/er/still/Long file name of a report.bin", NoiseBytes(300001, 5));
    MakeFile(name + "/deep/empty.txt", "");
    return src_ + "/" + name;
  }
  // Waits until the job's last log line (section 11) appears.
  // Waits until a line (section 11) appears in the log written since the last action.
  bool WaitForLog(int key, int timeout = kJobMs) {
    const QString head = Head(11, key);
    QDeadlineTimer deadline(timeout);
    while (!Log().mid(mark_).contains(head) && !deadline.hasExpired()) QTest::qWait(20);
    return Log().mid(mark_).contains(head);
  }
  void Mark() { mark_ = Log().size(); }
  qsizetype mark_ = 0;
  QString ExportIso(int session = 0) {
    const QString path = dir_.path() + QStringLiteral("/export%1.iso").arg(exports_++);
    std::string error;
    std::int64_t blocks = 0;
    if (!qvr::vdrive::ExportIso(Drive(), session, path.toStdString(), &blocks, &error)) qWarning() << error.c_str();
    return path;
  }
  // Both readers find exactly the files of `tree` with the same bytes: xorriso
  // through Rock Ridge (on by default) with the names as on disk, pycdlib through
  // Joliet with the characters Joliet forbids replaced.
  void CompareImageWithTree(const QString& image, const QString& tree) {
    const QMap<QString, QByteArray> expected = TreeDigests(tree, true);
    const QString out = dir_.path() + QStringLiteral("/x%1").arg(exports_++);
    const QString failure = Run("xorriso", {"-abort_on", "FAILURE", "-indev", image, "-osirrox", "on", "-extract",
                                            "/" + QFileInfo(tree).fileName(), out});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(TreeDigests(out, false), TreeDigests(tree, false));

    QByteArray listing;
    // Debian's interpreter holds python3-pycdlib even when another python3 comes first on the path.
    const QString python = QFileInfo::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const QString pyFailure = Run(python, {"-c", kPycdlibDigests, image}, &listing);
    if (pyFailure.contains("No module named")) QSKIP("python3-pycdlib is not installed");
    QVERIFY2(pyFailure.isEmpty(), qPrintable(pyFailure));
    QMap<QString, QByteArray> read;
    const QString prefix = QFileInfo(tree).fileName() + "/";
    for (const QString& line : QString::fromUtf8(listing).split('\n', Qt::SkipEmptyParts))
      if (line.mid(33).startsWith(prefix)) read.insert(line.mid(33 + prefix.size()), line.left(32).toLatin1());
    QCOMPARE(read, expected);
  }
  void Burn() {
    Mark();
    window_->ActionBurnExecute();
  }

 private Q_SLOTS:
  void initTestCase() {
    home_ = dir_.path() + "/home/";
    src_ = dir_.path() + "/src";
    QString error;
    QVERIFY2(PrepareVirtualRecorderHome(dir_.path(), home_, &error), qPrintable(error));
  }
  void init() {
    set_ = std::make_unique<qvr::vdrive::DriveSet>(QString(home_ + "vdrive").toStdString());
    Drive().Eject();
    Drive().ClearFaults();
    QDir(src_).removeRecursively();
    window_ = std::make_unique<TFormMasterQVR>();
    notices_.clear();
    confirmations_.clear();
    yes_no_.clear();
    yes_no_answer_ = true;
    file_answer_.clear();
    modal_ = nullptr;
    window_->MessageSink = [this](const QString& text) { notices_.append(text); };
    window_->SetConfirmAnswerer([this](const QString& caption, const QString&, bool&) {
      confirmations_.append(caption);
      return TWarningAnswer::Yes;
    });
    TFormMasterQVR::TModalAnswers answers;
    answers.YesNo = [this](const QString&, const QString& text) {
      yes_no_.append(text);
      return yes_no_answer_;
    };
    answers.FileName = [this](const QString&, bool) { return file_answer_; };
    answers.Window = [this](QDialog* window) {
      if (modal_) modal_(window);
    };
    window_->SetModalAnswers(answers);
    window_->Settings().VerifyAfterWrite = false;
    window_->Settings().EjectAfterWrite = false;
  }
  void cleanup() {
    if (TFormBurnInProgress* progress = window_->ProgressWindow()) {
      yes_no_answer_ = true;
      progress->close();
    }
    if (window_->DataBurner()) window_->DataBurner()->WaitIdle();
    QTest::qWait(150);
    window_->CloseSequence();
    window_.reset();
  }

  void drivePanelListsTheRecorderAndItsSpeeds() {
    auto* drives = window_->findChild<QComboBox*>("ComboBoxDriveName");
    QCOMPARE(drives->count(), 1);
    QVERIFY2(drives->itemText(0).contains("QVR"), qPrintable(drives->itemText(0)));
    QCOMPARE(QString::fromStdString(window_->Settings().DriveName), drives->itemData(0).toString());
    // Shown in typed order in right-to-left windows too.
    QCOMPARE(drives->itemText(0), QChar(0x200E) + drives->itemData(0).toString() + QChar(0x200E));
    QVERIFY2(window_->windowTitle().endsWith(" - D:"), qPrintable(window_->windowTitle()));

    // Without a disc the list stays "Max" and asks for one; with one it lists whole X figures.
    auto* speeds = window_->findChild<TDropDownComboBox*>("ComboBoxCommandDriveSpeed");
    window_->DrivePanel()->BuildSpeedList();
    QCOMPARE(speeds->count(), 1);
    QVERIFY(Log().contains(Text(11, 73)));
    Insert("dvd+r");
    window_->Settings().CommandWriteSpeed = 4;
    window_->DrivePanel()->BuildSpeedList();
    QVERIFY2(speeds->count() > 2, qPrintable(QString::number(speeds->count())));
    QVERIFY2(speeds->currentText().startsWith("4 X ("), qPrintable(speeds->currentText()));
    QStringList texts;
    for (int i = 0; i < speeds->count(); ++i) texts.append(speeds->itemText(i));
    QCOMPARE(texts.removeDuplicates(), 0);
    window_->DrivePanel()->SpeedChosen(speeds->count() - 1);
    QCOMPARE(window_->Settings().CommandWriteSpeed, texts.last().section(' ', 0, 0).toInt());
    window_->DrivePanel()->SpeedChosen(0);
    QCOMPARE(window_->Settings().CommandWriteSpeed, 0);
  }

  void burnWithVerificationReadsBackByteForByte_data() {
    QTest::addColumn<QString>("medium");
    QTest::newRow("CD-R") << "cd-r";
    QTest::newRow("DVD+R") << "dvd+r";
  }
  void burnWithVerificationReadsBackByteForByte() {
    QFETCH(QString, medium);
    Insert(medium.toLatin1().constData());
    const QString tree = MakeTree("compilation");
    window_->AddQueuePath(tree);
    window_->Settings().VerifyAfterWrite = true;
    const int labels = window_->Settings().DataVolumeIncrement;
    const int burns = window_->Settings().DataBurnCount;
    Burn();
    QVERIFY(window_->ProgressWindowExists());
    QVERIFY(!window_->isVisible());
    QVERIFY2(WaitForLog(28), qPrintable(Log().right(3000)));
    QVERIFY(!window_->ProgressWindowExists());
    QVERIFY(window_->isVisible());
    QCOMPARE(window_->Settings().DataVolumeIncrement, labels + 1);
    QCOMPARE(window_->Settings().DataBurnCount, burns + 1);
    QVERIFY(!Log().contains(Head(11, 17)));
    // The burn, close-disc and burner-report questions, in that order.
    QCOMPARE(confirmations_, (QStringList{Text(17, 4), Text(17, 18), Text(17, 12)}));
    CompareImageWithTree(ExportIso(), tree);
  }

  void isoImageBuiltFromTheCompilationIsBurnedUnchanged() {
    const QString tree = MakeTree("image");
    window_->AddQueuePath(tree);
    file_answer_ = dir_.path() + "/built.iso";
    QFile old(file_answer_);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(10 << 20, 'x'));  // an older, larger file of the same name is replaced
    old.close();
    const int labels = window_->Settings().DataVolumeIncrement;
    Mark();
    window_->ActionSaveISOExecute();
    QVERIFY2(WaitForLog(90), qPrintable(Log().right(3000)));
    QCOMPARE(window_->Settings().DataVolumeIncrement, labels + 1);
    QVERIFY(QFileInfo(file_answer_).size() < (10 << 20));
    CompareImageWithTree(file_answer_, tree);

    Insert("dvd+rw");
    Mark();
    window_->ActionBurnISOExecute();
    QVERIFY2(WaitForLog(92), qPrintable(Log().right(3000)));
    QCOMPARE(window_->Settings().DataVolumeIncrement, labels + 2);
    QVERIFY(confirmations_.contains(Text(17, 20)));
    QFile built(file_answer_), burned(ExportIso());
    QVERIFY(built.open(QIODevice::ReadOnly) && burned.open(QIODevice::ReadOnly));
    QCOMPARE(burned.read(built.size()), built.readAll());
  }

  void eraseEndsWithItsCountAndABlankDisc_data() {
    QTest::addColumn<QString>("medium");
    QTest::addColumn<bool>("quick");
    QTest::newRow("DVD+RW quick") << "dvd+rw" << true;
    QTest::newRow("DVD+RW full") << "dvd+rw" << false;
    QTest::newRow("CD-RW quick") << "cd-rw" << true;
    QTest::newRow("CD-RW full") << "cd-rw" << false;
  }
  void eraseEndsWithItsCountAndABlankDisc() {
    QFETCH(QString, medium);
    QFETCH(bool, quick);
    Insert(medium.toLatin1().constData());
    window_->AddQueuePath(MakeFile("one.txt", NoiseBytes(100000, 9)));
    window_->Settings().CloseDisc = false;
    Burn();
    QVERIFY(WaitForLog(18));
    QVERIFY(window_->DrivePanel()->ReadDiscFacts().FreeBlocks < window_->DrivePanel()->ReadDiscFacts().Capacity);

    window_->Settings().QuickErase = quick;
    window_->Settings().EjectAfterWrite = true;
    const int erased = window_->Settings().EraseCount;
    Mark();
    window_->ActionEraseDiscExecute();
    QVERIFY(window_->ProgressWindowExists());
    QCOMPARE(window_->ProgressWindow()->Mode(), TProgressMode::Erase);
    QVERIFY2(WaitForLog(15), qPrintable(Log().right(2000)));
    QVERIFY(confirmations_.contains(Text(17, quick ? 8 : 10)));
    QCOMPARE(window_->Settings().EraseCount, erased + 1);
    QVERIFY(!window_->ProgressWindowExists());
    // The eject box was ticked: the disc comes out after the message.
    QVERIFY(!Drive().Info().present || Drive().Info().tray_open);
    window_->DrivePanel()->LoadDisc(false);
    const TDiscFacts facts = window_->DrivePanel()->ReadDiscFacts();
    QCOMPARE(facts.Sessions, medium == "cd-rw" ? 0 : facts.Sessions);
    QCOMPARE(facts.FreeBlocks, facts.Capacity);
  }

  void overburnQuestion_data() {
    QTest::addColumn<bool>("answer");
    QTest::newRow("No ejects the disc") << false;
    QTest::newRow("Yes burns past the capacity") << true;
  }
  void overburnQuestion() {
    QFETCH(bool, answer);
    Insert("cd-r");
    const uint32_t free = window_->DrivePanel()->ReadDiscFacts().FreeBlocks;
    QVERIFY(free > 0);
    // A sparse file 2 MB larger than the blank disc.
    const QString big = MakeFile("big.bin", {});
    QVERIFY(QFile::resize(big, qint64(free) * 2048 + (2 << 20)));
    window_->AddQueuePath(big);
    yes_no_answer_ = answer;
    Burn();
    if (!answer) {
      QVERIFY(Log().contains(Text(11, 23)));
      QCOMPARE(yes_no_.size(), 1);
      QVERIFY(yes_no_.first().contains(Head(11, 24)) && yes_no_.first().contains(Head(11, 25)));
      QVERIFY(!window_->ProgressWindowExists());
      QVERIFY(window_->isVisible());
      QVERIFY(!Drive().Info().present || Drive().Info().tray_open);
      return;
    }
    QVERIFY(Log().contains(Text(11, 76)));
    QVERIFY2(WaitForLog(18), qPrintable(Log().right(2000)));
    QVERIFY(!Log().contains(Head(11, 17)));
  }

  void unreadableFilesAreNamedBeforeWriting_data() {
    QTest::addColumn<bool>("burn_without");
    QTest::newRow("burn without them") << true;
    QTest::newRow("cancel") << false;
  }
  // Files that cannot be read are listed with the system's reason before
  // anything is written; the user burns without them or cancels, and a disc
  // that misses files never ends as a plain success.
  void unreadableFilesAreNamedBeforeWriting() {
    QFETCH(bool, burn_without);
    Insert("dvd+r");
    const QString tree = MakeTree("skip");
    window_->AddQueuePath(tree);
    const QString locked = tree + "/what?.txt", gone = tree + "/deep/empty.txt";
    window_->Jobs().DataBurn().SourceProblem = [&](const std::string& path) {
      const QString name = QString::fromStdString(path);
      return std::string(name == locked ? "Permission denied" : name == gone ? "No such file or directory" : "");
    };
    yes_no_answer_ = burn_without;
    Burn();
    QCOMPARE(yes_no_.size(), 1);
    for (const QString& part : QStringList{locked + ": Permission denied", gone + ": No such file or directory"})
      QVERIFY2(yes_no_.first().contains(part), qPrintable(yes_no_.first()));
    QVERIFY(Log().mid(mark_).contains("Permission denied") && Log().mid(mark_).contains("No such file or directory"));
    QVERIFY(!Log().contains(Head(11, 19)));
    if (!burn_without) {
      QVERIFY(Log().mid(mark_).contains(Text(11, 116)));
      QVERIFY(!window_->ProgressWindowExists());
      const TDiscFacts facts = window_->DrivePanel()->ReadDiscFacts();
      QCOMPARE(facts.FreeBlocks, facts.Capacity);
      return;
    }
    QVERIFY2(WaitForLog(113), qPrintable(Log().right(2000)));
    const QString end = Log().mid(mark_);
    QVERIFY(end.contains(Text(11, 113).replace("<#files>", "2")));
    QVERIFY(!end.contains(Text(11, 18) + "<br>"));
    QVERIFY(end.contains(Text(11, 115).replace("<#filename>", locked.toHtmlEscaped()).replace("\"", "&quot;")) ||
            end.contains(Text(11, 115).replace("<#filename>", locked.toHtmlEscaped())));
    QCOMPARE(window_->StatusPanelText(2), Text(11, 113).replace("<#files>", "2"));
    QFile::remove(locked);
    QFile::remove(gone);
    CompareImageWithTree(ExportIso(), tree);
  }

  // The same with a real file of mode 000, read as an ordinary user (the
  // test runs again under scripts/run-unprivileged when started as root).
  void modeZeroFileAsAnOrdinaryUser() {
    if (::geteuid() == 0) QSKIP("root reads files of mode 000; run as an ordinary user");
    Insert("cd-r");
    const QString tree = MakeTree("private");
    const QString secret = MakeFile("private/secret.txt", "not for others\n");
    QVERIFY(QFile::setPermissions(secret, {}));
    window_->AddQueuePath(tree);
    Burn();
    QCOMPARE(yes_no_.size(), 1);
    QVERIFY2(yes_no_.first().contains(secret + ": Permission denied"), qPrintable(yes_no_.first()));
    QVERIFY2(WaitForLog(113), qPrintable(Log().right(2000)));
    QVERIFY(Log().mid(mark_).contains(Text(11, 113).replace("<#files>", "1")));
    QVERIFY(!Log().mid(mark_).contains(Text(11, 18) + "<br>"));
    QFile::setPermissions(secret, QFile::ReadOwner | QFile::WriteOwner);
    QFile::remove(secret);
    CompareImageWithTree(ExportIso(), tree);
  }

  // Joliet and Rock Ridge switched in the settings count from the very next
  // job: the image is laid out with the settings the job started with.
  void switchedFileSystemsReachTheFirstJob_data() {
    QTest::addColumn<bool>("build");
    QTest::newRow("Burn Data") << false;
    QTest::newRow("Save ISO") << true;
  }
  void switchedFileSystemsReachTheFirstJob() {
    QFETCH(bool, build);
    window_->AddQueuePath(MakeFile("settings/one.txt", "one"));
    qvr::config::TQvrSettings& settings = window_->Settings();
    settings.JolietFileSystem = !settings.JolietFileSystem;
    settings.RockRidge = !settings.RockRidge;
    Mark();
    if (build) {
      file_answer_ = dir_.path() + "/settings.iso";
      window_->ActionSaveISOExecute();
    } else {
      Insert("cd-rw");
      Burn();
    }
    QVERIFY2(WaitForLog(build ? 90 : 18), qPrintable(Log().mid(mark_)));
    QVERIFY(!Log().mid(mark_).contains(Head(11, build ? 89 : 17)));
    QCOMPARE(window_->DataBurner()->JolietFileSystem, settings.JolietFileSystem);
    QCOMPARE(window_->DataBurner()->RockRidge, settings.RockRidge);
  }

  void secondSessionWithTheFirstImported() {
    Insert("cd-r");
    window_->Settings().CloseDisc = false;
    window_->AddQueuePath(MakeFile("first/one.txt", NoiseBytes(50000, 1)));
    Burn();
    QVERIFY(WaitForLog(18));
    window_->ActionDeleteAllExecute();

    // The sessions window lists the session; importing it is logged and kept for the next burn.
    modal_ = [](QDialog* dialog) {
      auto* sessions = qobject_cast<TFormSessions*>(dialog);
      QVERIFY(sessions);
      QCOMPARE(sessions->SessionList()->count(), 1);
      QVERIFY(!sessions->ImportFocused());  // nothing chosen yet
      sessions->SessionList()->setCurrentRow(0);
      QVERIFY(sessions->ImportFocused());
    };
    window_->ActionImportSessionExecute();
    QCOMPARE(notices_, QStringList{Text(23, 13)});
    QCOMPARE(window_->Jobs().Drive().ImportedSession(), 1);
    QVERIFY(Log().contains(Text(23, 22).replace("<#session_number>", "1")));

    window_->AddQueuePath(MakeFile("second/two.txt", NoiseBytes(60000, 2)));
    confirmations_.clear();
    Burn();
    QVERIFY(WaitForLog(18));
    QVERIFY(!confirmations_.contains(Text(17, 22)));  // no sessions question with a session imported
    QCOMPARE(window_->Jobs().Drive().ImportedSession(), 0);
    const QString out = dir_.path() + "/sessions";
    // A CD keeps each session's descriptors at the session's start.
    const QString start = QString::number(window_->DataBurner()->Layout().SessionStart);
    QVERIFY(start != "0");
    QVERIFY(Run("xorriso", {"-load", "sbsector", start, "-indev", ExportIso(), "-osirrox", "on", "-extract", "/", out})
                .isEmpty());
    QCOMPARE(Md5Of(out + "/one.txt"), Md5Of(src_ + "/first/one.txt"));
    QCOMPARE(Md5Of(out + "/two.txt"), Md5Of(src_ + "/second/two.txt"));

    // Without an import the next burn asks whether to go on without one.
    window_->AddQueuePath(MakeFile("third.txt", "3"));
    confirmations_.clear();
    Burn();
    QVERIFY(WaitForLog(18));
    QVERIFY(confirmations_.contains(Text(17, 22)));
  }

  void abortDuringBurnAndDuringVerification_data() {
    QTest::addColumn<bool>("during_verify");
    QTest::newRow("burn") << false;
    QTest::newRow("verification") << true;
  }
  void abortDuringBurnAndDuringVerification() {
    QFETCH(bool, during_verify);
    Insert("dvd+r");
    const QString big = MakeFile("big.bin", NoiseBytes(1 << 20, 7));
    QVERIFY(QFile::resize(big, qint64(1200) << 20));
    window_->AddQueuePath(big);
    window_->Settings().VerifyAfterWrite = true;
    Burn();
    QVERIFY(window_->ProgressWindowExists());
    if (during_verify)
      QTRY_VERIFY_WITH_TIMEOUT(
          window_->ProgressWindow() && window_->ProgressWindow()->Mode() == TProgressMode::Verify, kJobMs);
    QPointer<TFormBurnInProgress> progress = window_->ProgressWindow();
    // No keeps the job and the window.
    yes_no_answer_ = false;
    progress->close();
    QVERIFY(progress && progress->isVisible());
    yes_no_answer_ = true;
    progress->close();
    QCOMPARE(yes_no_.size(), 2);
    QCOMPARE(yes_no_.last(), Text(12, during_verify ? 34 : 9));
    QVERIFY(Log().contains(Text(11, during_verify ? 85 : 39)));
    QTRY_VERIFY(!progress);
    QVERIFY(window_->isVisible());
    window_->DataBurner()->WaitIdle();
    QTest::qWait(300);
    QVERIFY(!Log().contains(Head(11, 28)));
    QVERIFY(!Log().contains(Head(11, 29)));
    QVERIFY(!confirmations_.contains(Text(17, 12)));
    if (!during_verify) QVERIFY(Log().contains(Head(11, 17)));
  }

  // The disc goes while it is being written: the progress window stays with
  // what happened and what to do until the user closes it, and the log keeps
  // the drive's raw report beside the sentence.
  void discRemovedWhileWritingIsExplained() {
    Insert("cd-r");
    const QString big = MakeFile("removed/big.bin", NoiseBytes(1 << 20, 13));
    QVERIFY(QFile::resize(big, qint64(300) << 20));
    window_->AddQueuePath(src_ + "/removed");
    Burn();
    QPointer<TFormBurnInProgress> progress = window_->ProgressWindow();
    QVERIFY(progress);
    QTRY_VERIFY_WITH_TIMEOUT(window_->DataBurner()->GetWrittenSectors() > 0, kJobMs);
    std::string error;
    QVERIFY2(Drive().AddFault("remove", &error), error.c_str());
    QVERIFY2(WaitForLog(17), qPrintable(Log().right(2000)));
    QTest::qWait(300);
    const QString sentence = "The disc was removed while it was being written";
    QVERIFY2(Log().mid(mark_).contains(sentence.toHtmlEscaped()), qPrintable(Log().right(2000)));
    QVERIFY2(Log().mid(mark_).contains("(3A/0"), qPrintable(Log().right(2000)));  // the raw sense beside it
    QVERIFY(progress && progress->isVisible() && progress->ShowingOutcome());
    QVERIFY(!window_->isVisible());
    auto* outcome = progress->findChild<QLabel*>("LabelOutcome");
    QVERIFY(outcome->isVisible() && outcome->text().contains(sentence));
    auto* close = progress->findChild<QPushButton*>("ButtonAbort");
    QCOMPARE(close->text(), Text(12, 53));
    close->click();  // asks nothing
    QVERIFY(yes_no_.isEmpty());
    QTRY_VERIFY(!progress);
    QVERIFY(window_->isVisible());
    Drive().ClearFaults();
  }

  // A process that dies while writing leaves its job record behind; the next
  // start says what the disc probably holds once that disc is in the drive,
  // and offers the disc information.
  void interruptedBurnIsToldWhenTheDiscIsNextSeen() {
    Insert("cd-r");
    const QString big = MakeFile("killed/big.bin", NoiseBytes(1 << 20, 14));
    QVERIFY(QFile::resize(big, qint64(200) << 20));
    window_->AddQueuePath(src_ + "/killed");
    const QString record = window_->ProgramFolder() + "running-job.json";
    Burn();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(record), kJobMs);
    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray left = file.readAll();  // what a killed process leaves
    file.close();
    QVERIFY2(WaitForLog(18), qPrintable(Log().right(2000)));
    QVERIFY(!QFileInfo::exists(record));  // a job that ended leaves none

    cleanup();
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(left) == left.size());
    file.close();
    Drive().Eject();
    init();
    QTest::qWait(200);
    QVERIFY(yes_no_.isEmpty());  // no disc yet: nothing to show
    Insert("cd-r");
    window_->MediumWatcher()->Poll();
    QTRY_COMPARE(yes_no_.size(), 1);
    const QString& told = yes_no_.first();
    for (const QString& part : QStringList{Text(11, 119), big, Text(11, 126).left(20)})
      QVERIFY2(told.contains(part), qPrintable(told));
    QVERIFY(window_->DrivePanel()->DiscInfoWindow() && window_->DrivePanel()->DiscInfoWindow()->isVisible());
    QVERIFY(!QFileInfo::exists(record));  // told once
  }

  void verificationNamesACorruptedFile() {
    Insert("dvd+rw");
    const QString tree = MakeTree("verify");
    window_->AddQueuePath(tree);
    window_->Settings().VerifyAfterWrite = true;
    // One sector of a file changes on the disc once it is written and before the
    // verification starts (the completion step waits 100 ms on its timer). The
    // verification compares the disc with the digests taken while burning, so a
    // source rewritten now would not count: the disc itself must differ.
    auto* writeDone = window_->Jobs().DataBurn().findChild<QTimer*>("TimerWriteDone");
    Burn();
    QDeadlineTimer deadline(kJobMs);
    while (!writeDone->isActive() && !deadline.hasExpired()) QTest::qWait(1);
    QVERIFY2(writeDone->isActive(), qPrintable(Log().right(3000)));
    qvr::data::TDiscBurner& burner = *window_->DataBurner();
    const qvr::data::TFileEntry* report = nullptr;
    for (const auto& e : burner.Tree().Files())
      if (e->LongName == u"Long file name of a report.bin") report = e.get();
    QVERIFY(report);
    const uint32_t sector = report->Extent + burner.Layout().FileDataStart + burner.Layout().SessionStart + 1;
    std::vector<uint8_t> block(2048, 0x5A);
    const uint8_t cdb[10] = {0x2A, 0, static_cast<uint8_t>(sector >> 24), static_cast<uint8_t>(sector >> 16),
                             static_cast<uint8_t>(sector >> 8), static_cast<uint8_t>(sector), 0, 0, 1, 0};
    QVERIFY(Drive().Execute(cdb, block.data(), block.size(), qvr::vdrive::DataDirection::kOut).Good());
    QVERIFY2(WaitForLog(29), qPrintable(Log().right(2000)));
    QVERIFY(Log().contains("Long file name of a report.bin&quot;") || Log().contains("Long file name of a report.bin\""));
    QVERIFY(!confirmations_.contains(Text(17, 12)));
  }

  void engineRefusingToStartLogsItsError() {
    Insert("dvd+r");
    const QString gone = MakeFile("refused/gone.bin", NoiseBytes(3 << 20, 8));
    MakeFile("refused/kept.txt", "kept");
    window_->AddQueuePath(src_ + "/refused");
    const int burns = window_->Settings().DataBurnCount;
    // The file goes after the engine took it and before it is read.
    window_->Jobs().DataBurn().SourceProblem = [gone](const std::string& path) {
      if (QString::fromStdString(path) == gone) QFile::remove(gone);
      return std::string();
    };
    Burn();
    QVERIFY2(Log().contains(Text(11, 45)), qPrintable(Log().right(2000)));
    QVERIFY2(Log().contains("gone.bin"), qPrintable(Log().mid(mark_)));
    // The engine's end of the job is a failure too, never a success.
    QVERIFY(WaitForLog(17));
    QVERIFY(!Log().mid(mark_).contains(Text(11, 18) + "<br>"));
    QVERIFY(Log().mid(mark_).section(Head(11, 17), 1).section("<br>", 0, 0).contains("gone.bin"));
    QCOMPARE(window_->Settings().DataBurnCount, burns);
  }

  void fileOfFiveGibibytesOnADoubleLayerDisc() {
    Insert("dvd+r-dl");
    // Sparse, with data just past 4 GiB and at its very end.
    const QString big = MakeFile("large/five.bin", {});
    QFile file(big);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.resize(qint64(5) << 30));
    QVERIFY(file.seek((qint64(4) << 30) + 12345));
    file.write(NoiseBytes(100000, 11));
    QVERIFY(file.seek((qint64(5) << 30) - 4096));
    file.write(NoiseBytes(4096, 12));
    file.close();
    MakeFile("large/small.txt", "small");
    window_->AddQueuePath(src_ + "/large");
    Burn();
    QVERIFY2(WaitForLog(18, 600000), qPrintable(Log().right(2000)));
    QVERIFY(!Log().contains(Head(11, 84)));
    CompareImageWithTree(ExportIso(), src_ + "/large");
  }

  void discInformationFollowsTheMedium() {
    Insert("dvd+r");
    window_->ActionDiscInfoExecute();
    TFormDiscInfo* info = window_->DrivePanel()->DiscInfoWindow();
    QVERIFY(info && info->isVisible());
    QCOMPARE(info->Value("LabelMediumTypeValue"), QString("DVD + R"));
    QCOMPARE(info->Value("LabelErasableValue"), Text(7, 3));
    QCOMPARE(info->Value("LabelDiscUsedSizeValue"), QString("0.00 MByte"));
    window_->MediumWatcher()->Poll();  // takes the insertion's event
    QVERIFY(!window_->MediumWatcher()->Poll());

    Drive().Eject();
    QVERIFY(window_->MediumWatcher()->Poll());
    QCOMPARE(info->Value("LabelMediumTypeValue"), QString("???"));
    Insert("cd-rw");
    QVERIFY(window_->MediumWatcher()->Poll());
    QCOMPARE(info->Value("LabelMediumTypeValue"), QString("CD RW"));
    QCOMPARE(info->Value("LabelErasableValue"), Text(7, 2));
    QVERIFY(notices_.isEmpty());
    // The refresh button with no disc shows the invalid-disc message.
    Drive().Eject();
    info->RefreshInfo();
    QCOMPARE(notices_, QStringList{Text(7, 10)});
  }

  // Some drives refuse GET EVENT STATUS NOTIFICATION as an unknown command
  // (tgt's emulated burner does): the watcher still follows the disc through
  // its readiness and free space, and a refused command is no change.
  void mediumWatcherFollowsADriveWithoutEvents() {
    std::string error;
    QVERIFY2(Drive().AddFault("fail 4A times=1000000 sense=5/20/00", &error), error.c_str());
    Insert("dvd+r");
    qvr::app::TMediumWatcher& watcher = *window_->MediumWatcher();
    watcher.Poll();  // the first look
    Drive().ClearTrace();
    QVERIFY(!watcher.Poll());
    const std::vector<qvr::vdrive::TraceEntry> trace = Drive().Trace();
    QVERIFY(std::any_of(trace.begin(), trace.end(), [](const qvr::vdrive::TraceEntry& entry) {
      return entry.opcode == 0x4A && entry.status == "CHECK" && entry.sense.Text() == "5/20/00";
    }));

    const std::function<void()> steps[] = {[this] { Drive().Eject(); }, [this] { Insert("cd-rw"); },
                                           [this] { Drive().Eject(); }, [this] { Insert("dvd+r"); }};
    for (const auto& step : steps) {
      step();
      QVERIFY(watcher.Poll());
      QVERIFY(!watcher.Poll());
    }
  }

  void eraseEstimate_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("kbs");
    QTest::addColumn<int>("medium");
    QTest::addColumn<bool>("quick");
    QTest::addColumn<int>("percent");
    QTest::newRow("CD quick at 1X, halfway") << 137.5 << 176.46 << 3 << true << 50;
    QTest::newRow("CD full at 10X, done") << 250.0 << 1764.6 << 3 << false << 100;
    QTest::newRow("DVD quick at 4X, done after 27.5 s") << 27.5 << 5540.0 << 10 << true << 100;
    QTest::newRow("DVD quick at 4X, 10 s") << 10.0 << 5540.0 << 10 << true << 36;
    QTest::newRow("BD uses 4495 KB/s") << 1.0 << 4495.0 << 16 << true << 2;
    QTest::newRow("never past 100") << 99999.0 << 5540.0 << 10 << false << 100;
  }
  void eraseEstimate() {
    QFETCH(double, seconds);
    QFETCH(double, kbs);
    QFETCH(int, medium);
    QFETCH(bool, quick);
    QFETCH(int, percent);
    QCOMPARE(qvr::app::EraseProgress(seconds, kbs, medium, quick), percent);
  }

  void noDiscAndEmptyCompilation() {
    window_->AddQueuePath(MakeFile("a.txt", "a"));
    Burn();
    QCOMPARE(notices_, QStringList{Text(11, 66)});
    QVERIFY(!window_->ProgressWindowExists());
    Insert("dvd+r");
    window_->ActionDeleteAllExecute();
    Burn();
    QVERIFY(Log().contains(Text(11, 5)));
    QVERIFY(!window_->ProgressWindowExists());
  }
};

QTEST_MAIN(DataBurnWindowTest)
#include "data_burn_window_test.moc"

// Tracks of an audio CD through the add-files window: a disc written by an
// audio burn in one virtual recorder is listed as "E:/TrackNN.cda" files,
// added to the compilation and burnt again in the other recorder.
#include <QDeadlineTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "main_window/FormMasterQVR.h"
#include "small/FormSelectFilesDirectories.h"
#include "test_wave.h"
#include "virtual_recorder_home.h"
#include "qvr/vdrive/drive_set.h"
#include "qvr/vdrive/media.h"

class CdTracksWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString home_;
  std::unique_ptr<qvr::vdrive::DriveSet> set_;
  std::unique_ptr<TFormMasterQVR> window_;

  void Insert(int drive, const char* medium) {
    set_->At(drive)->Eject();
    std::string error;
    QVERIFY2(set_->At(drive)->Insert(*qvr::vdrive::MediaKindFromName(medium), {}, &error), error.c_str());
  }
  // Runs qvr; its error output when it fails.
  static QString Qvr(const QStringList& args) {
    QProcess qvr;
    qvr.start(qEnvironmentVariable("QVR_BIN_DIR") + "/qvr", args);
    if (!qvr.waitForFinished(120000)) return "qvr did not finish";
    return qvr.exitCode() == 0 ? QString() : QString::fromUtf8(qvr.readAllStandardOutput() + qvr.readAllStandardError());
  }
  // The raw sectors of the audio disc in `drive`, as `qvr vdrive export-cue` writes them.
  QByteArray ExportedBin(int drive) {
    const QString cue = dir_.path() + QStringLiteral("/drive%1.cue").arg(drive);
    const QString failure = Qvr({"vdrive", "export-cue", QString::number(drive), cue});
    if (!failure.isEmpty()) qWarning() << failure;
    QFile bin(dir_.path() + QStringLiteral("/drive%1.bin").arg(drive));
    return bin.open(QIODevice::ReadOnly) ? bin.readAll() : QByteArray();
  }
  QString Log() const { return window_->PendingLog() + window_->LogHtml(); }

 private Q_SLOTS:
  void initTestCase() {
    home_ = dir_.path() + "/home/";
    QString error;
    QVERIFY2(PrepareVirtualRecorderHome(dir_.path(), home_, &error, 2), qPrintable(error));
    set_ = std::make_unique<qvr::vdrive::DriveSet>(QString(home_ + "vdrive").toStdString());
    QCOMPARE(set_->Count(), size_t(2));
  }

  void tracksOfAnAudioCdAreAddedAndBurntAgain() {
    // The source disc: two tracks of lengths that are no whole number of sectors, no pause between.
    Insert(1, "cd-r");
    WriteWave(dir_.path() + "/one.wav", 1.3, 440);
    WriteWave(dir_.path() + "/two.wav", 0.7, 660);
    const QString burnt = Qvr({"audio", "-d", "E", "--pregap-ms", "0", dir_.path() + "/one.wav", dir_.path() + "/two.wav"});
    QVERIFY2(burnt.isEmpty(), qPrintable(burnt));
    Insert(0, "cd-r");  // the blank disc, in the configured drive D

    window_ = std::make_unique<TFormMasterQVR>();
    window_->Settings().EjectAfterWrite = false;
    window_->Settings().AudioTrackPauseMs = 0;
    QStringList offered;
    TFormMasterQVR::TModalAnswers answers;
    answers.YesNo = [](const QString&, const QString&) { return true; };
    answers.Window = [&](QDialog* dialog) {
      auto* window = qobject_cast<TFormSelectFilesDirectories*>(dialog);
      QVERIFY(window);
      // Only the disc with audio is listed; the blank one in D is not.
      auto* discs = window->findChild<QListWidget*>("ListAudioCds");
      for (int i = 0; i < discs->count(); ++i) offered << discs->item(i)->text();
      // The drive typed as its tracks name it shows them; all are chosen.
      auto* path = window->findChild<QLineEdit*>("EditPath");
      path->setText("e:");
      QTest::keyClick(path, Qt::Key_Return);
      window->findChild<QListView*>("ListFiles")->selectAll();
      if (const char* shot = std::getenv("QVR_ADD_FILES_SHOT")) window->grab().save(shot);
      window->AddChosen();
    };
    window_->SetModalAnswers(answers);
    window_->ActionAddFilesDirsExecute();
    QCOMPARE(offered.size(), 1);
    QVERIFY2(offered[0].startsWith("E:") && offered[0].endsWith("(2)"), qPrintable(offered[0]));

    const auto& children = window_->Compilation().Root()->Children;
    QCOMPARE(children.size(), size_t(2));
    const double sector = 2352 / 176400.0;
    const double lengths[] = {std::ceil(1.3 / sector) * sector, std::ceil(0.7 / sector) * sector};
    for (int i = 0; i < 2; ++i) {
      QCOMPARE(children[i]->Item.SourcePath, QStringLiteral("E:/Track0%1.cda").arg(i + 1));
      QVERIFY(children[i]->Item.IsAudio);
      QVERIFY2(std::abs(children[i]->Item.Duration - lengths[i]) < 1e-6, qPrintable(QString::number(children[i]->Item.Duration)));
    }

    window_->ActionBurnAudioExecute();
    QDeadlineTimer deadline(120000);
    const QString done = window_->GetLangText(11, 57) + "<br>";
    while (!Log().contains(done) && !deadline.hasExpired() && window_->ProgressWindowExists()) QTest::qWait(20);
    QVERIFY2(Log().contains(done), qPrintable(Log().right(2000)));
    // The copy holds the same audio, sector for sector.
    const QByteArray original = ExportedBin(1);
    QVERIFY(!original.isEmpty());
    QVERIFY(ExportedBin(0) == original);

    window_->CloseSequence();
    window_.reset();
  }
};

QTEST_MAIN(CdTracksWindowTest)
#include "cd_tracks_window_test.moc"

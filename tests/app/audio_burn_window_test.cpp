// "Burn Audio" through the main window on the virtual recorder: sources and a
// playlist added as a user would, the job run by the window's action, the disc
// read back through the recorder's own state.
#include <QDeadlineTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QProcess>
#include <QPushButton>
#include <QtTest>
#include <cmath>

#include "main_window/FormMasterQVR.h"
#include "test_wave.h"
#include "virtual_recorder_home.h"
#include "drive/DrivePanel.h"
#include "progress/FormBurnInProgress.h"
#include "small/FormWarning.h"
#include "qvr/audio/cd_text.h"
#include "qvr/audio/cue_burner.h"
#include "qvr/vdrive/drive_set.h"
#include "qvr/vdrive/media.h"
#include "jobs/audio_burn_job.h"
#include "main_window/window_jobs.h"
#include "main_window/window_audio_burn.h"


class AudioBurnWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString home_, src_;
  std::unique_ptr<qvr::vdrive::DriveSet> set_;
  std::unique_ptr<TFormMasterQVR> window_;
  QStringList questions_;
  bool abort_answer_ = true;  // the answer to the progress window's abort question

  qvr::vdrive::Drive& Drive() { return *set_->At(0); }
  void Insert(const char* medium) {
    std::string error;
    QVERIFY2(Drive().Insert(*qvr::vdrive::MediaKindFromName(medium), {}, &error), error.c_str());
  }
  QString Log() const { return window_->PendingLog() + window_->LogHtml(); }
  QString Head(int key) const { return window_->GetLangText(11, key).section(QStringLiteral("<#"), 0, 0); }
  // The job's own WAVE files in the audio folder (the user's "mine.wav" is not one).
  QStringList WavesLeft() const {
    QStringList waves = QDir(QString::fromStdString(window_->Settings().WavFolder)).entryList({"*.wav"}, QDir::Files);
    waves.removeAll(QStringLiteral("mine.wav"));
    return waves;
  }
  // The cue sheet `qvr vdrive export-cue` writes for the disc in the recorder.
  QString ExportedCue() {
    const QString cue = dir_.path() + "/export.cue";
    QProcess qvr;
    qvr.start(qEnvironmentVariable("QVR_BIN_DIR") + "/qvr", {"vdrive", "export-cue", "0", cue});
    if (!qvr.waitForFinished(60000) || qvr.exitCode() != 0) return "export failed: " + QString::fromUtf8(qvr.readAllStandardError());
    QFile file(cue);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }
  // Waits for a line (section 11) in the log written from `from` on.
  bool WaitForLog(int key, qsizetype from = 0) {
    QDeadlineTimer deadline(120000);
    while (!Log().mid(from).contains(Head(key)) && !deadline.hasExpired()) QTest::qWait(20);
    return Log().mid(from).contains(Head(key));
  }

 private Q_SLOTS:
  void initTestCase() {
    home_ = dir_.path() + "/home/";
    src_ = dir_.path() + "/src/";
    QDir().mkpath(src_ + "list");
    QString error;
    QVERIFY2(PrepareVirtualRecorderHome(dir_.path(), home_, &error), qPrintable(error));
  }
  void init() {
    set_ = std::make_unique<qvr::vdrive::DriveSet>(QString(home_ + "vdrive").toStdString());
    Drive().Eject();
    window_ = std::make_unique<TFormMasterQVR>();
    questions_.clear();
    TFormMasterQVR::TModalAnswers answers;
    abort_answer_ = true;
    answers.YesNo = [this](const QString& caption, const QString& text) {
      questions_.append(caption);
      const bool abort_question = text == window_->GetLangText(12, 22) || text == window_->GetLangText(12, 27);
      return abort_question ? abort_answer_ : true;
    };
    window_->SetModalAnswers(answers);
    window_->Settings().EjectAfterWrite = false;
  }
  void cleanup() {
    window_->CloseSequence();
    window_.reset();
    set_->SetTimeScale(0);
  }

  void burnsFilesAndAPlaylistAsOneTrackEachAndCounts() {
    Insert("cd-r");
    WriteWave(src_ + "one.wav", 2, 440);
    WriteWave(src_ + "two.wav", 3, 550);
    WriteWave(src_ + "list/three.wav", 2.5, 660);
    QFile playlist(src_ + "list/mix.m3u");
    QVERIFY(playlist.open(QIODevice::WriteOnly));
    playlist.write("#EXTM3U\nthree.wav\n");
    playlist.close();
    // The audio folder may hold the user's own WAVE file; the job leaves it alone.
    const QString wav_folder = QString::fromStdString(window_->Settings().WavFolder);
    QFile own(wav_folder + "/mine.wav");
    QVERIFY(own.open(QIODevice::WriteOnly));
    own.close();

    window_->AddPathList({src_ + "one.wav", src_ + "two.wav"}, true);
    window_->AddPathList({src_ + "list/mix.m3u"}, true);
    // Playing times come from the decoder; the tracks follow the tree's order.
    std::vector<double> expected;
    for (const auto& child : window_->Compilation().Root()->Children) expected.push_back(child->Item.Duration);
    QCOMPARE(expected.size(), size_t(3));
    std::vector<double> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    QVERIFY2(std::abs(sorted[0] - 2) < 0.05 && std::abs(sorted[1] - 2.5) < 0.05 && std::abs(sorted[2] - 3) < 0.05,
             qPrintable(QString::number(sorted[0])));

    const int burns = window_->Settings().AudioBurnCount;
    const int label = window_->Settings().AudioVolumeIncrement;
    window_->ActionBurnAudioExecute();
    QVERIFY2(WaitForLog(57), qPrintable(Log().right(2000)));
    QTRY_VERIFY(window_->ProgressWindow() == nullptr);

    const qvr::vdrive::Medium medium = Drive().Info().medium;
    QCOMPARE(medium.tracks.size(), size_t(3));
    for (int i = 0; i < 3; ++i) {
      QVERIFY(medium.tracks[i].audio);
      QVERIFY2(std::abs(medium.tracks[i].recorded / 75.0 - expected[i]) < 0.05,
               qPrintable(QString::number(medium.tracks[i].recorded)));
    }
    QCOMPARE(window_->Settings().AudioBurnCount, burns + 1);
    QCOMPARE(window_->Settings().AudioVolumeIncrement, label + 1);
    QTRY_COMPARE(QDir(wav_folder).entryList(QDir::Files), QStringList{"mine.wav"});
  }

  // Titles from the files' tags and the disc title and performer of the
  // configuration, read back from the lead-in with READ TOC format 5.
  void cdTextReadBackFromTheDiscGivesTheTitles() {
    Insert("cd-r");
    WriteWave(src_ + "morning.wav", 1, 440, 44100, "Morning");
    WriteWave(src_ + "evening.wav", 1, 550, 48000, "Evening");  // converted first
    WriteWave(src_ + "untitled.wav", 1, 660);
    window_->Settings().AudioVolumeTemplate = "Window disc";
    window_->Settings().AudioPerformer = "The Testers";
    window_->AddPathList({src_ + "morning.wav", src_ + "evening.wav", src_ + "untitled.wav"}, true);
    QStringList order;
    for (const auto& child : window_->Compilation().Root()->Children) order << QFileInfo(child->Item.SourcePath).baseName();
    window_->ActionBurnAudioExecute();
    QVERIFY2(WaitForLog(57), qPrintable(Log().right(2000)));

    std::vector<std::uint8_t> packs;
    QVERIFY(window_->Jobs().AudioBurn().Burner().ReadCdTextPacks(packs));
    const qvr::audio::CdText text = qvr::audio::ParseCdTextPacks(packs.data(), packs.size());
    QCOMPARE(QString::fromStdString(text.title), QStringLiteral("Window disc"));
    QCOMPARE(QString::fromStdString(text.performer), QStringLiteral("The Testers"));
    const QMap<QString, QString> titles{{"morning", "Morning"}, {"evening", "Evening"}, {"untitled", ""}};
    QCOMPARE(text.tracks.size(), size_t(3));
    for (int i = 0; i < 3; ++i) QCOMPARE(QString::fromStdString(text.tracks[i].title), titles[order[i]]);
  }

  // Key 1.36 puts that many milliseconds of silence before every track after
  // the first: INDEX 00 of the exported cue lies that far before INDEX 01.
  void pregapsOfTheConfiguredPauseInTheExportedCue_data() {
    QTest::addColumn<int>("pause_ms");
    QTest::addColumn<int>("frames");
    QTest::newRow("two seconds") << 2000 << 150;
    QTest::newRow("half a second") << 500 << 37;
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("negative means none") << -1 << 0;
  }
  void pregapsOfTheConfiguredPauseInTheExportedCue() {
    QFETCH(int, pause_ms);
    QFETCH(int, frames);
    Insert("cd-r");
    for (const char* name : {"a", "b", "c"}) WriteWave(src_ + name + ".wav", 1, 440);
    window_->AddPathList({src_ + "a.wav", src_ + "b.wav", src_ + "c.wav"}, true);
    window_->Settings().AudioTrackPauseMs = pause_ms;
    window_->ActionBurnAudioExecute();
    QVERIFY2(WaitForLog(57), qPrintable(Log().right(2000)));

    const QString cue = ExportedCue();
    const auto at = [](const QString& time) {
      const QStringList p = time.split(':');
      return (p[0].toInt() * 60 + p[1].toInt()) * 75 + p[2].toInt();
    };
    QMap<int, QMap<int, int>> index;  // track -> index -> frame
    int track = 0;
    for (const QString& line : cue.split('\n')) {
      const QStringList w = line.simplified().split(' ');
      if (w.value(0) == "TRACK") track = w.value(1).toInt();
      if (w.value(0) == "INDEX") index[track][w.value(1).toInt()] = at(w.value(2));
    }
    QCOMPARE(index.size(), 3);
    for (int t = 2; t <= 3; ++t) {
      const int gap = index[t].contains(0) ? index[t][1] - index[t][0] : 0;
      QVERIFY2(gap == frames, qPrintable(QString("track %1: %2\n%3").arg(t).arg(gap).arg(cue)));
    }
  }

  // The abort question of the progress window, answered in each phase: Yes
  // ends the job as aborted (nothing counted, no success text, the job's WAVE
  // files gone); No lets it run to the end.
  void abortFromTheProgressWindow_data() {
    QTest::addColumn<bool>("during_burn");
    QTest::addColumn<bool>("answer");
    QTest::newRow("conversion, yes") << false << true;
    QTest::newRow("burn, yes") << true << true;
    QTest::newRow("conversion, no") << false << false;
  }
  void abortFromTheProgressWindow() {
    QFETCH(bool, during_burn);
    QFETCH(bool, answer);
    using State = qvr::app::TAudioBurnJob::State;
    Insert("cd-r");
    // 48 kHz sources are converted, so the job writes WAVE files of its own.
    WriteWave(src_ + "long.wav", 60, 440, 48000);
    window_->AddPathList({src_ + "long.wav"}, true);
    abort_answer_ = answer;
    if (during_burn) {
      set_->SetTimeScale(0.05);  // a 1x burn of a minute then lasts three seconds
      window_->Settings().CommandWriteSpeed = 1;
    }
    const int burns = window_->Settings().AudioBurnCount;
    qvr::app::TAudioBurnJob& job = window_->Jobs().AudioBurn().Job();
    window_->ActionBurnAudioExecute();
    QCOMPARE(job.state(), State::kConverting);
    if (during_burn) {
      QTRY_VERIFY_WITH_TIMEOUT(job.state() == State::kBurning && window_->Jobs().AudioBurn().Burner().BytesWritten() > 0,
                               60000);
    }
    QVERIFY(window_->ProgressWindow());
    window_->ProgressWindow()->findChild<QPushButton*>("ButtonAbort")->click();
    QVERIFY(!questions_.isEmpty());

    if (!answer) {
      QVERIFY(window_->ProgressWindow());
      QVERIFY2(WaitForLog(57), qPrintable(Log().right(2000)));
      QCOMPARE(window_->Settings().AudioBurnCount, burns + 1);
      QTRY_COMPARE(WavesLeft(), QStringList());
      return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(job.state(), State::kIdle, 60000);
    QVERIFY(window_->ProgressWindow() == nullptr);
    QVERIFY(window_->isVisible());
    QVERIFY2(Log().contains(Head(during_burn ? 55 : 41)), qPrintable(Log().right(2000)));
    // Text 56 ("done with error") begins with text 57 ("done"): the line must not end there.
    QVERIFY2(!Log().contains(window_->GetLangText(11, 57) + "<br>"), qPrintable("reported as done: " + Log().right(3000)));
    QCOMPARE(window_->Settings().AudioBurnCount, burns);
    QTRY_COMPARE(WavesLeft(), QStringList());
    if (during_burn) {
      QVERIFY2(Log().contains(Head(56)), qPrintable(Log().right(2000)));
    } else {
      QVERIFY(Drive().Info().medium.tracks.empty() || !Drive().Info().medium.tracks[0].recorded);
    }
  }

  // Audio, data, then audio again on the same drive (a fresh CD-R each time,
  // the drive chosen anew in the panel before the last): each burner takes
  // the drive over from the other and every job succeeds.
  void audioAndDataBurnsTakeTurnsOnTheSameDrive() {
    window_->SetConfirmAnswerer([](const QString&, const QString&, bool&) { return TWarningAnswer::Yes; });
    window_->Settings().VerifyAfterWrite = false;
    WriteWave(src_ + "turns.wav", 2, 440);
    window_->AddPathList({src_ + "turns.wav"}, true);
    int step = 0;
    for (const bool audio : {true, false, true}) {
      ++step;
      Drive().Eject();
      Insert("cd-r");
      if (step == 3) window_->DrivePanel()->DriveChosen(0);
      const qsizetype from = Log().size();
      if (audio) {
        window_->ActionBurnAudioExecute();
      } else {
        window_->ActionBurnExecute();
      }
      // "done", not "done with error" (which begins with the same words).
      const int done = audio ? 57 : 18;
      QVERIFY2(WaitForLog(done, from) && Log().mid(from).contains(window_->GetLangText(11, done) + "<br>"),
               qPrintable(QString("step %1: %2").arg(step).arg(Log().mid(from))));
      QTRY_VERIFY(!window_->ProgressWindowExists());
      const qvr::vdrive::Medium medium = Drive().Info().medium;
      QVERIFY2(medium.tracks.size() == 1 && medium.tracks[0].audio == audio && medium.tracks[0].recorded > 0,
               qPrintable(QString("step %1").arg(step)));
    }
  }

  // The audio burner takes the drive of the configured name's letter; a name
  // whose drive is gone, or that has no letter, falls back to the first CD-R writer.
  void theAudioBurnerTakesTheChosenDrive_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("its letter") << "0:0:0,D: QVR Virtual Recorder";
    QTest::newRow("a drive that is gone") << "0:0:7,Q: OLD DRIVE";
    QTest::newRow("no letter") << "QVR Virtual Recorder";
  }
  void theAudioBurnerTakesTheChosenDrive() {
    QFETCH(QString, name);
    qvr::audio::TCueBurner& burner = window_->Jobs().AudioBurn().Burner();
    burner.SelectDevice("");
    QVERIFY(!burner.HasDevice());
    window_->Settings().DriveName = name.toStdString();
    window_->InitAudioBurner();
    QVERIFY(burner.HasDevice());
    QCOMPARE(burner.GetDriveLetter(), 'D');
  }

  // A job that stops before the burn leaves no progress text behind in the
  // status bar: the user's stop says ready, a failed conversion says so.
  void everyStopResetsTheStatusBar_data() {
    QTest::addColumn<bool>("fake");
    QTest::newRow("a file that is no audio") << true;
    QTest::newRow("the user's abort") << false;
  }
  void everyStopResetsTheStatusBar() {
    QFETCH(bool, fake);
    Insert("cd-r");
    // The abort comes while the files are converted: a WAVE at 48 kHz needs
    // converting (one at 44.1 kHz would be burned as it is, and the burn may
    // already run when the window closes).
    WriteWave(src_ + "real.wav", fake ? 1 : 400, 440, fake ? 44100 : 48000);
    QFile text(src_ + "fake.mp3");
    QVERIFY(text.open(QIODevice::WriteOnly) && text.write(QByteArray(4096, 'x')) > 0);
    text.close();
    window_->AddPathList(fake ? QStringList{src_ + "fake.mp3", src_ + "real.wav"} : QStringList{src_ + "real.wav"}, true);
    window_->ActionBurnAudioExecute();
    QVERIFY(window_->ProgressWindow());
    // What the progress window's tick shows while the files are converted.
    window_->SetStatusText(window_->GetLangTextReplace(10, 11, {"<#value>=3"}));
    if (!fake) window_->ProgressWindow()->close();
    QTRY_VERIFY_WITH_TIMEOUT(window_->Jobs().AudioBurn().Job().state() == qvr::app::TAudioBurnJob::State::kIdle,
                             60000);
    QCOMPARE(window_->StatusPanelText(2), window_->GetLangText(10, fake ? 13 : 0));
  }

  void aDvdStopsTheJobBeforeAnythingIsDecoded() {
    Insert("dvd+r");
    WriteWave(src_ + "one.wav", 1, 440);
    window_->AddPathList({src_ + "one.wav"}, true);
    const int burns = window_->Settings().AudioBurnCount;
    window_->ActionBurnAudioExecute();
    QVERIFY2(Log().contains(Head(53)), qPrintable(Log().right(2000)));
    QCOMPARE(window_->Jobs().AudioBurn().Job().state(), qvr::app::TAudioBurnJob::State::kIdle);
    QVERIFY(window_->ProgressWindow() == nullptr);
    QVERIFY(window_->isVisible());
    QVERIFY(Drive().Info().medium.tracks.empty() || !Drive().Info().medium.tracks[0].recorded);
    QCOMPARE(window_->Settings().AudioBurnCount, burns);
  }
};

QTEST_MAIN(AudioBurnWindowTest)
#include "audio_burn_window_test.moc"

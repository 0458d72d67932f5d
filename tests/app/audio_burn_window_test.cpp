// "Burn Audio" through the main window on the virtual recorder: sources and a
// playlist added as a user would, the job run by the window's action, the disc
// read back through the recorder's own state.
#include <QDataStream>
#include <QDeadlineTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

#include "FormMasterQVR.h"
#include "virtual_recorder_home.h"
#include "progress/FormBurnInProgress.h"
#include "qvr/vdrive/drive_set.h"
#include "qvr/vdrive/media.h"
#include "workflows/audio_burn_workflow.h"
#include "workflows/window_audio_burn.h"

namespace {

// A CD-quality WAVE file of `seconds` of a tone.
void WriteWave(const QString& path, double seconds, double hz) {
  const quint32 frames = static_cast<quint32>(seconds * 44100);
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QDataStream out(&file);
  out.setByteOrder(QDataStream::LittleEndian);
  out.writeRawData("RIFF", 4);
  out << quint32(36 + frames * 4);
  out.writeRawData("WAVEfmt ", 8);
  out << quint32(16) << quint16(1) << quint16(2) << quint32(44100) << quint32(44100 * 4) << quint16(4) << quint16(16);
  out.writeRawData("data", 4);
  out << quint32(frames * 4);
  for (quint32 i = 0; i < frames; ++i) {
    const auto v = static_cast<qint16>(8000 * std::sin(2 * M_PI * hz * i / 44100));
    out << v << v;
  }
}

}  // namespace

class AudioBurnWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString home_, src_;
  std::unique_ptr<qvr::vdrive::DriveSet> set_;
  std::unique_ptr<TFormMasterQVR> window_;
  QStringList questions_;

  qvr::vdrive::Drive& Drive() { return *set_->At(0); }
  void Insert(const char* medium) {
    std::string error;
    QVERIFY2(Drive().Insert(*qvr::vdrive::MediaKindFromName(medium), {}, &error), error.c_str());
  }
  QString Log() const { return window_->PendingLog() + window_->LogHtml(); }
  QString Head(int key) const { return window_->GetLangText(11, key).section(QStringLiteral("<#"), 0, 0); }
  bool WaitForLog(int key) {
    QDeadlineTimer deadline(120000);
    while (!Log().contains(Head(key)) && !deadline.hasExpired()) QTest::qWait(20);
    return Log().contains(Head(key));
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
    answers.YesNo = [this](const QString& caption, const QString&) {
      questions_.append(caption);
      return true;
    };
    window_->SetModalAnswers(answers);
    window_->Settings().EjectAfterWrite = false;
  }
  void cleanup() {
    window_->CloseSequence();
    window_.reset();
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
    QCOMPARE(QDir(wav_folder).entryList(QDir::Files), QStringList{"mine.wav"});
  }

  void aDvdStopsTheJobBeforeAnythingIsDecoded() {
    Insert("dvd+r");
    WriteWave(src_ + "one.wav", 1, 440);
    window_->AddPathList({src_ + "one.wav"}, true);
    const int burns = window_->Settings().AudioBurnCount;
    window_->ActionBurnAudioExecute();
    QVERIFY2(Log().contains(Head(53)), qPrintable(Log().right(2000)));
    QCOMPARE(window_->AudioBurn()->Workflow().state(), qvr::app::TAudioBurnWorkflow::State::kIdle);
    QVERIFY(window_->ProgressWindow() == nullptr);
    QVERIFY(window_->isVisible());
    QVERIFY(Drive().Info().medium.tracks.empty() || !Drive().Info().medium.tracks[0].recorded);
    QCOMPARE(window_->Settings().AudioBurnCount, burns);
  }
};

QTEST_MAIN(AudioBurnWindowTest)
#include "audio_burn_window_test.moc"

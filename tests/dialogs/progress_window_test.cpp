// The progress window: times, modes, the abort question, closing by program,
// the tray number and where the window opens.
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include "language/language.h"
#include "progress/FormBurnInProgress.h"
#include "storage/file_storage.h"

namespace {

// Stands in for an engine: fills the gauge and records aborts.
class FakeSource : public TProgressSource {
 public:
  // Text numbers the window turns into the abort question and the log line; {34, 85} gives the
  // question "12-34" and the log entry "11-85".
  std::pair<int, int> texts{9, 39};
  // Owned by the test, so the count can still be read after the source has been moved into the
  // window.
  int* aborts;
  explicit FakeSource(int* a) : aborts(a) {}
  // 200 of 200 is 100 %; the hint's <#value> placeholder is filled with that percentage, giving
  // "hint 100".
  void Tick(TFormBurnInProgress& w) override {
    w.SetProgress(200, 200);
    w.ShowTrayProgress("hint <#value>", 0);
  }
  std::pair<int, int> AbortTexts() const override { return texts; }
  void Abort() override { ++*aborts; }
};

}  // namespace

class ProgressWindowTest : public QObject {
  Q_OBJECT

 private:
  qvr::storage::TFileStorage storage_;
  std::unique_ptr<qvr::lang::TLanguage> texts_;
  // Each host callback appends here, so tests can check what the window asked, logged, put in the
  // status text and sent as tray number.
  QStringList asked_, logged_, hints_;
  QList<int> icons_;
  bool answer_ = false;
  int closed_by_user_ = 0, aborts_ = 0;
  // Stays at -1,-1 until StorePosition is called, so a stored value shows that the call happened.
  QPoint stored_{-1, -1};

  // -10000 for top and left stands for no remembered position, and the window then opens centred.
  // A window closed by the user deletes itself, as abortQuestion shows; the others are closed by
  // program or deleted by the test.
  TFormBurnInProgress* Make(int top = -10000, int left = -10000) {
    TProgressHost host;
    host.AskYesNo = [this](const QString&, const QString& text) {
      asked_.append(text);
      return answer_;
    };
    host.Log = [this](const QString& text) { logged_.append(text); };
    host.StatusText = [this](const QString& text) { hints_.append(text); };
    host.TrayIcon = [this](int number, int) { icons_.append(number); };
    // The host passes top then left; storing them as (left, top) makes the point comparable with
    // pos().
    host.StorePosition = [this](int top, int left) { stored_ = {left, top}; };
    host.ClosedByUser = [this] { ++closed_by_user_; };
    return new TFormBurnInProgress(*texts_, host, top, left);
  }
  // isVisibleTo tells whether the panel would be visible once its window is, so the check works
  // whether or not the window is shown.
  static bool Shown(TFormBurnInProgress* w, const char* panel) {
    return w->findChild<QWidget*>(panel)->isVisibleTo(w);
  }

 private Q_SLOTS:
  // One language object over empty storage serves all tests. With no tables loaded, the window's
  // texts read as ids such as "12-34", which the expectations compare against.
  void initTestCase() { texts_ = std::make_unique<qvr::lang::TLanguage>(storage_, QDir::tempPath() + "/"); }
  // Clears the records between tests; answer_ is set by the test that reads it.
  void init() {
    asked_.clear();
    logged_.clear();
    hints_.clear();
    icons_.clear();
    closed_by_user_ = aborts_ = 0;
  }

  // Minutes and seconds always have two digits. Hours appear only from one hour on and are not
  // folded into days.
  void times_data() {
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "00 min. 00 sec.";
    QTest::newRow("under a minute") << qint64(59999) << "00 min. 59 sec.";
    // 3907 s is 1 h, 5 min and 7 s.
    QTest::newRow("an hour and more keeps the hours") << qint64((3600 + 5 * 60 + 7) * 1000) << "1 h 05 min. 07 sec.";
    QTest::newRow("a day") << qint64(25LL * 3600 * 1000) << "25 h 00 min. 00 sec.";
  }
  void times() {
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(FormatProgressTime(ms), text);
  }

  // The clock is injected, so times are exact. After 10 s with 25 of 100 done, the remaining 75
  // take 10000 × 75 / 25 = 30000 ms, and at 100 of 100 nothing remains.
  void estimatorAndFigures() {
    qint64 now = 0;
    TTimeEstimator estimator;
    estimator.Clock = [&now] { return now; };
    estimator.Restart(100, 0);
    now = 10000;
    estimator.Set(100, 25);
    QCOMPARE(estimator.ElapsedMs(), 10000);
    QCOMPARE(estimator.RemainingMs(), 30000);
    estimator.Set(100, 100);
    QCOMPARE(estimator.RemainingMs(), 0);
    // 512 sectors print as 1.00 MByte, that is 2048 bytes each; the decimal separator follows the
    // current locale.
    QCOMPARE(FormatSectorPair(512, 1024), QLocale().toString(1.0, 'f', 2) + "/" + QLocale().toString(2.0, 'f', 2) + " MByte");
    // The speed factor is the ratio 2770 / 1385 = 2.0, printed with one decimal and a trailing
    // space.
    QCOMPARE(FormatSpeedX(2770, 1385), QString("2.0 X "));
  }

  // Modes are given as numbers and cast to TProgressMode; title and abort are the text ids
  // expected on the window and the abort button.
  void modes_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("abort");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("hidden");
    const QStringList all = {"PanelDriveBuffer", "PanelSoftwareBuffer", "PanelWriteSpeed", "PanelMBWritten",
                             "PanelDataTrack",   "PanelVerifyData",     "PanelDriveEjectAfterWrite"};
    QTest::newRow("erase") << 1 << "12-16" << "12-8" << QStringList{"PanelDriveEjectAfterWrite"}
                           << QStringList{"PanelDriveBuffer", "PanelMBWritten", "PanelVerifyData", "PanelDataTrack"};
    QTest::newRow("data burn") << 4 << "12-17" << "12-7" << all << QStringList{};
    QTest::newRow("image burn") << 5 << "12-43" << "12-37"
                                << QStringList{"PanelDriveBuffer", "PanelSoftwareBuffer", "PanelWriteSpeed",
                                               "PanelMBWritten", "PanelDriveEjectAfterWrite"}
                                << QStringList{"PanelDataTrack", "PanelVerifyData"};
    QTest::newRow("image build") << 6 << "12-44" << "12-35" << QStringList{"PanelMBWritten", "PanelDataTrack"}
                                 << QStringList{"PanelDriveBuffer", "PanelWriteSpeed", "PanelVerifyData",
                                                "PanelDriveEjectAfterWrite"};
    QTest::newRow("verify") << 7 << "12-30" << "12-33"
                            << QStringList{"PanelWriteSpeed", "PanelMBWritten", "PanelDataTrack",
                                           "PanelDriveEjectAfterWrite"}
                            << QStringList{"PanelDriveBuffer", "PanelSoftwareBuffer", "PanelVerifyData"};
  }
  void modes() {
    QFETCH(int, mode);
    QFETCH(QString, title);
    QFETCH(QString, abort);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, hidden);
    TFormBurnInProgress* w = Make();
    // Re-opening for another mode leaves nothing of the previous one.
    w->Open(TProgressMode::DataBurn, std::make_unique<FakeSource>(&aborts_));
    w->Open(static_cast<TProgressMode>(mode), std::make_unique<FakeSource>(&aborts_));
    QCOMPARE(w->windowTitle(), title);
    QCOMPARE(w->findChild<QPushButton*>("ButtonAbort")->text(), abort);
    for (const QString& p : shown) QVERIFY2(Shown(w, qPrintable(p)), qPrintable(p));
    for (const QString& p : hidden) QVERIFY2(!Shown(w, qPrintable(p)), qPrintable(p));
    // The progress, time and shutdown panels are shown in every mode.
    QVERIFY(Shown(w, "PanelProgress") && Shown(w, "PanelTime") && Shown(w, "PanelShutdownAfterFinish"));
    // Verify mode labels the MB counter with a different text.
    QCOMPARE(w->findChild<QLabel*>("LabelMBWritten")->text(), mode == 7 ? "12-45" : "12-10");
    QCOMPARE(w->findChild<QLabel*>("LabelMBWrittenValue")->text(), QString("???"));
    // Closing by program ends each case without a question.
    w->CloseByProgram();
  }

  // Top 40, left 30; the first close is answered No and the second Yes.
  void abortQuestion() {
    TFormBurnInProgress* w = Make(40, 30);
    auto source = std::make_unique<FakeSource>(&aborts_);
    source->texts = {34, 85};
    w->Open(TProgressMode::Verify, std::move(source));
    QPointer<TFormBurnInProgress> alive = w;
    answer_ = false;
    w->close();
    QVERIFY(w->isVisible());  // No: the job goes on
    QCOMPARE(asked_, QStringList{"12-34"});
    QCOMPARE(stored_, w->pos());  // the position is kept all the same
    QCOMPARE(aborts_, 0);
    answer_ = true;
    w->close();
    QCOMPARE(aborts_, 1);
    QCOMPARE(logged_, QStringList{"11-85"});
    QCOMPARE(closed_by_user_, 1);
    QVERIFY(w->Closed());
    // QTRY_VERIFY runs the event loop until the guarded pointer clears, which shows that the
    // window deletes itself after the user's close.
    QTRY_VERIFY(!alive);
  }

  void closeByProgramAsksNothing() {
    TFormBurnInProgress* w = Make();
    w->Open(TProgressMode::DataBurn, std::make_unique<FakeSource>(&aborts_));
    w->CloseByProgram();
    QVERIFY(asked_.isEmpty());
    QCOMPARE(aborts_, 0);
    QCOMPARE(closed_by_user_, 0);
  }

  // Each tick sets 100 %. The tray number stops at 99 and alternates with -1 once full, while the
  // status hint still reads 100.
  void trayNumberStopsAt99AndBlinks() {
    TFormBurnInProgress* w = Make();
    w->Open(TProgressMode::DataBurn, std::make_unique<FakeSource>(&aborts_));
    w->Tick();
    w->Tick();
    w->Tick();
    QCOMPARE(w->Percent(), 100);
    QCOMPARE(icons_, (QList<int>{99, -1, 99}));
    QCOMPARE(hints_.last(), QString("hint 100"));
    w->CloseByProgram();
  }

  // Make's default far-off position means none is stored, so the window is centred horizontally on
  // the primary screen's available area, within one pixel. A stored top 120 and left 80 put it at
  // (80, 120). Neither window is shown, so both are deleted directly.
  void opensCentredUntilPlaced() {
    TFormBurnInProgress* centred = Make();
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    QVERIFY(qAbs(centred->geometry().center().x() - centre.x()) <= 1);
    TFormBurnInProgress* placed = Make(120, 80);
    QCOMPARE(placed->pos(), QPoint(80, 120));
    delete centred;
    delete placed;
  }
};

QTEST_MAIN(ProgressWindowTest)
#include "progress_window_test.moc"

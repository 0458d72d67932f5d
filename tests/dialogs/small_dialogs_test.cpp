// The small dialogs: the confirmation and its remembered keys, the toolbar
// editor, the shutdown countdown, the fly window, the add-files window and
// the folder chooser.
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include "language/language.h"
#include "small/FormCustomizeEasyToolbar.h"
#include "small/FormDrop.h"
#include "small/FormSelectFilesDirectories.h"
#include "small/FormSelectFolder.h"
#include "small/FormShutDown.h"
#include "small/FormSystemReport.h"
#include "small/FormWarning.h"
#include "storage/file_storage.h"

using qvr::config::TConfirmationKeys;

// Each test builds one small dialog over texts_ and drives it through its buttons or its public
// methods. None of them needs a settings file.
class SmallDialogsTest : public QObject {
  Q_OBJECT

 private:
  qvr::storage::TFileStorage storage_;
  std::unique_ptr<qvr::lang::TLanguage> texts_;

 private Q_SLOTS:
  void initTestCase() {
    // Texts missing from an empty container show as "S-K".
    texts_ = std::make_unique<qvr::lang::TLanguage>(storage_, QDir::tempPath() + "/");
  }

  // Columns: the key's DontAsk, whether the box is ticked when asked, the answer given, the box
  // state on leaving, the expected result, whether the question was shown, and the expected
  // LastAnswer.
  void confirmationKeys_data() {
    QTest::addColumn<bool>("dontAsk");
    QTest::addColumn<bool>("boxTicked");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("boxAfter");
    QTest::addColumn<bool>("goOn");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("lastAnswer");
    QTest::newRow("yes") << false << false << int(TWarningAnswer::Yes) << false << true << true << true;
    QTest::newRow("no") << false << false << int(TWarningAnswer::No) << false << false << true << false;
    // Cancel with the box left ticked: the result is false, yet DontAsk ends up true, because it
    // takes the box state whenever the question is shown.
    QTest::newRow("cancel keeps a ticked box") << false << true << int(TWarningAnswer::Cancel) << true << false
                                               << true << false;
    QTest::newRow("closed counts as not yes") << false << false << int(TWarningAnswer::Closed) << false << false
                                              << true << false;
    // DontAsk is already set, so the No answer in this row is never used. The result is true, and
    // the question is never shown.
    QTest::newRow("don't ask: yes without a question") << true << false << int(TWarningAnswer::No) << false << true
                                                       << false << true;
  }
  void confirmationKeys() {
    QFETCH(bool, dontAsk);
    QFETCH(bool, boxTicked);
    QFETCH(int, answer);
    QFETCH(bool, boxAfter);
    QFETCH(bool, goOn);
    QFETCH(bool, asked);
    QFETCH(bool, lastAnswer);
    TConfirmationKeys keys{dontAsk, boxTicked, true};
    bool was_asked = false;
    // Starts as the opposite of the expected start state, so a callback that never sees the box
    // cannot pass the comparison by chance.
    bool box_at_start = !boxTicked;
    const bool result = RunConfirmation(keys, [&](bool& box) {
      was_asked = true;
      box_at_start = box;
      box = boxAfter;
      return TWarningAnswer(answer);
    });
    QCOMPARE(result, goOn);
    QCOMPARE(was_asked, asked);
    if (asked) QCOMPARE(box_at_start, boxTicked);  // the box starts as its key says
    QCOMPARE(keys.LastAnswer, lastAnswer);
    // DontAsk takes the box state after a shown question, and stays true when no question was
    // shown.
    QCOMPARE(keys.DontAsk, asked ? boxAfter : true);
  }

  void warningButtonsAnswer_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("answer");
    QTest::newRow("yes") << "ButtonYes" << int(TWarningAnswer::Yes);
    QTest::newRow("no") << "ButtonNo" << int(TWarningAnswer::No);
    QTest::newRow("cancel") << "ButtonCancel" << int(TWarningAnswer::Cancel);
  }
  void warningButtonsAnswer() {
    QFETCH(QString, button);
    QFETCH(int, answer);
    // The last argument ticks the "don't display" box at the start. Each button must set its own
    // answer and leave the box ticked.
    TFormWarning dialog(*texts_, "Caption", "Delete?", true);
    QVERIFY(dialog.findChild<QCheckBox*>("CheckBoxDontDisplay")->isChecked());
    dialog.findChild<QPushButton*>(button)->click();
    QCOMPARE(int(dialog.Answer()), answer);
    QVERIFY(dialog.BoxTicked());
  }

  void toolbarEditorRebuildsTheLayout() {
    // Only ids 2, 5, 9 and 32 are known. The current layout 9;2 leaves Build (5) and New (32)
    // available.
    std::vector<TToolbarButton> buttons = {{2, "Burn", {}}, {5, "Build", {}}, {9, "Eject", {}}, {32, "New", {}}};
    QStringList applied;
    TFormCustomizeEasyToolbar editor(*texts_, buttons, {9, 2}, [&](const QString& layout) { applied.append(layout); });
    auto* available = editor.findChild<QListWidget*>("ListAvailable");
    auto* current = editor.findChild<QListWidget*>("ListCurrent");
    QCOMPARE(available->count(), 2);  // Build and New
    current->setCurrentRow(0);        // after Eject
    available->setCurrentRow(1);      // New
    // Inserts the chosen available button after the focused current row: New lands after Eject,
    // giving 9;32;2. Every change is passed to the callback.
    editor.AddFocused();
    QCOMPARE(editor.Layout(), QString("9;32;2"));
    current->setCurrentRow(2);  // Burn goes back
    available->setCurrentRow(-1);
    // With nothing selected in the available list, the focused current row, Burn, is removed.
    editor.RemoveFocused();
    QCOMPARE(editor.Layout(), QString("9;32"));
    // Reset passes the full default string to the callback. The shown layout keeps only the known
    // ids, in the default's order, so 2;32;9 remains and only 5 is still available.
    editor.Reset();
    QCOMPARE(applied, QStringList({"9;32;2", "9;32", "2;3;7;32;0;1;9;10;22;24;34;21;11"}));
    QCOMPARE(editor.Layout(), QString("2;32;9"));  // the known buttons of the default, in its order
    QCOMPARE(available->count(), 1);
  }

  void shutdownCountsDownThenRunsItsCommand() {
    int closed = 0;
    int shown = 0;
    // The command is a single "true". The first callback counts closes and the second one counts
    // showings.
    auto* window = new TFormShutDown(*texts_, {"true"}, [&] { ++closed; }, [&] { ++shown; });
    QPointer<TFormShutDown> guard(window);
    QCOMPARE(window->SecondsRemaining(), 10);
    // Counts down from 10: nine ticks leave 1, and the tenth tick closes the window without
    // calling the second callback.
    for (int i = 0; i < 9; ++i) window->Tick();
    QCOMPARE(window->SecondsRemaining(), 1);
    QCOMPARE(closed, 0);
    window->Tick();
    QCOMPARE(closed, 1);
    QCOMPARE(shown, 0);
    // QTRY_VERIFY keeps processing events, which lets a deferred deletion run.
    QTRY_VERIFY(guard.isNull());  // destroyed on closing
  }

  void dropWindowPosition_data() {
    QTest::addColumn<QPoint>("stored");
    QTest::addColumn<bool>("centred");
    QTest::newRow("on the screen stays") << QPoint(100, 80) << false;
    QTest::newRow("on no screen is centred") << QPoint(-5000, -5000) << true;
  }
  void dropWindowPosition() {
    QFETCH(QPoint, stored);
    QFETCH(bool, centred);
    const QSize size(170, 110);
    // The stored point is passed as top, then left. A point on no screen is centred in the
    // available area: with an available width of 1920, x is left + (1920 − 170) / 2 = left + 875.
    const QPoint placed = DropWindowPosition(stored.y(), stored.x(), size);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    if (centred) {
      QCOMPARE(placed, QPoint(area.left() + (area.width() - 170) / 2, area.top() + (area.height() - 110) / 2));
    } else {
      QCOMPARE(placed, stored);
    }
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // A point 2 pixels inside the bottom-right corner of the screen comes back at right − 12,
    // bottom − 12.
    const QPoint edge = DropWindowPosition(screen.bottom() - 2, screen.right() - 2, size);
    QCOMPARE(edge, QPoint(screen.right() - 12, screen.bottom() - 12));
  }

  void folderChooserClosedReturnsMinusOne() {
    TFormSelectFolder chooser(*texts_, QDir::tempPath());
    chooser.reject();
    // Closing without a choice makes Result the text "-1".
    QCOMPARE(chooser.Result(), QString("-1"));
  }

  void addFilesEnterOnATypedPathOnlyGoesThere() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("many"));
    for (const char* name : {"many/a.txt", "many/b.txt", "one.txt"}) {
      QFile file(dir.filePath(name));
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QStringList added;
    // Starts in the temporary folder, with the other four place fields at zero. The callback
    // collects every path that is added.
    TFormSelectFilesDirectories window(*texts_, {dir.path(), 0, 0, 0, 0},
                                       [&](const QStringList& paths) { added += paths; });
    window.show();
    auto* edit = window.findChild<QLineEdit*>("EditPath");
    QVERIFY(edit);

    // A file: it is selected, and added only when the user confirms.
    edit->setText(dir.filePath("one.txt"));
    // Return on an existing file only selects it. AddChosen passes the selection to the callback.
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(added.isEmpty());
    QCOMPARE(window.ChosenPaths(), QStringList{dir.filePath("one.txt")});
    window.AddChosen();
    QCOMPARE(added, QStringList{dir.filePath("one.txt")});

    // A folder, relative to the one shown: the window goes there.
    added.clear();
    edit->setText("many");
    // A relative folder name is resolved against the folder shown, and the box is rewritten with
    // the full path.
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(edit->text(), dir.filePath("many"));
    QCOMPARE(window.Place().Folder, dir.filePath("many"));
    // A file there by its name, then a name that does not exist: the box keeps it.
    edit->setText("b.txt");
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(window.ChosenPaths(), QStringList{dir.filePath("many/b.txt")});
    edit->setText("missing.txt");
    // A name that does not exist is left in the box. Nothing is added and the window stays open.
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(edit->text(), QString("missing.txt"));
    QVERIFY(added.isEmpty());
    QVERIFY(window.isVisible());
  }

  // The report is shown and copied with this system's line ends, whole.
  void systemReportCopy() {
    const QString report = "QuorvellaVersion=0.1.0.0\r\nReadCDR=YES\r\nDeviceBufferSize=0";
    TFormSystemReport window(*texts_, report);
    window.findChild<QPushButton*>("ButtonCopy")->click();
    // The CRLF pairs are copied as single line feeds, and the whole report is copied.
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("QuorvellaVersion=0.1.0.0\nReadCDR=YES\nDeviceBufferSize=0"));
    if (const QString out = qEnvironmentVariable("QVR_SCREENSHOT_DIR"); !out.isEmpty()) {
      window.show();
      QVERIFY(window.grab().save(out + "/system-report.png"));
    }
  }
};

QTEST_MAIN(SmallDialogsTest)
#include "small_dialogs_test.moc"

// Pieces the main window forwards to: the save question on closing, the
// Cancel button and Esc key of a running addition, and the message for a
// project that cannot be opened.
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

#include "add_cancel_panel.h"
#include "close_question.h"
#include "embedded_storage.h"
#include "language/language.h"
#include "project_open_text.h"

using namespace qvr::app;

// Each case runs in a fresh data row; the main window is not needed, only the pieces it forwards
// to.
class WindowHelpersTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The expected text gives whether the user was asked, whether a save ran and whether the window
  // closes, then the DontAsk and LastAnswer keys after the call.
  void saveQuestionOnClose_data() {
    QTest::addColumn<bool>("changed");
    QTest::addColumn<bool>("dont_ask");      // keys before
    QTest::addColumn<bool>("last_answer");
    QTest::addColumn<int>("answer");         // what the user answers when asked
    QTest::addColumn<bool>("box");           // the don't-ask box as the user leaves it
    QTest::addColumn<bool>("save_works");
    QTest::addColumn<QString>("expected");   // asked, saved, closes; then the keys D and A
    const int yes = int(TWarningAnswer::Yes), no = int(TWarningAnswer::No);
    const int cancel = int(TWarningAnswer::Cancel), closed = int(TWarningAnswer::Closed);
    QTest::newRow("unchanged closes at once") << false << false << true << yes << false << true << "-,-,close;D0A1";
    QTest::newRow("yes saves and closes") << true << false << true << yes << false << true << "ask,save,close;D0A1";
    QTest::newRow("yes, save given up: stays") << true << false << true << yes << false << false << "ask,save,stay;D0A1";
    QTest::newRow("no closes unsaved") << true << false << true << no << false << true << "ask,-,close;D0A0";
    // No with the box ticked stores the answer: DontAsk becomes 1 and LastAnswer 0, so "remembered
    // no" below closes without asking.
    QTest::newRow("no with the box") << true << false << true << no << true << true << "ask,-,close;D1A0";
    // Cancel leaves both keys as they were even with the box ticked.
    QTest::newRow("cancel stays, box ignored") << true << false << true << cancel << true << true << "ask,-,stay;D0A1";
    QTest::newRow("question closed stays") << true << false << true << closed << false << true << "ask,-,stay;D0A1";
    // With DontAsk set, Ask is never called, so the answer column has no effect; LastAnswer alone
    // decides.
    QTest::newRow("remembered no") << true << true << false << yes << false << true << "-,-,close;D1A0";
    QTest::newRow("remembered yes") << true << true << true << no << false << true << "-,save,close;D1A1";
    // Even a remembered yes keeps the window open when Save returns false.
    QTest::newRow("remembered yes, save fails") << true << true << true << no << false << false << "-,save,stay;D1A1";
  }

  void saveQuestionOnClose() {
    QFETCH(bool, changed);
    QFETCH(bool, dont_ask);
    QFETCH(bool, last_answer);
    QFETCH(int, answer);
    QFETCH(bool, box);
    QFETCH(bool, save_works);
    QFETCH(QString, expected);
    qvr::config::TConfirmationKeys keys;
    keys.DontAsk = dont_ask;
    keys.LastAnswer = last_answer;
    bool asked = false, saved = false;
    TSaveOnClose steps;
    // Ask sets ticked to the box state the user leaves it in and returns the chosen answer.
    steps.Ask = [&](bool& ticked) {
      asked = true;
      ticked = box;
      return TWarningAnswer(answer);
    };
    steps.Save = [&] {
      saved = true;
      return save_works;
    };
    // keys is passed by reference; MayCloseWithCompilation may change it, and the test reads it
    // back after the call.
    const bool closes = MayCloseWithCompilation(changed, keys, steps);
    const QString got = QString("%1,%2,%3;D%4A%5")
                            .arg(asked ? "ask" : "-", saved ? "save" : "-", closes ? "close" : "stay")
                            .arg(int(keys.DontAsk))
                            .arg(int(keys.LastAnswer));
    QCOMPARE(got, expected);
  }

  // Esc in the modal dialog goes to the Cancel panel only while an addition runs; otherwise the
  // dialog handles it.
  void escapeAndCancelButtonStopAnAddition() {
    int cancels = 0;
    QMainWindow window;
    // The panel's parent is the window, which deletes it; the callback only counts the cancels.
    auto* panel = new TAddCancelPanel("Cancel", [&] { ++cancels; }, &window);
    window.statusBar()->addPermanentWidget(panel);
    window.show();
    // The add-files window is modal over the main window while it adds.
    QDialog dialog(&window);
    auto* edit = new QLineEdit(&dialog);
    dialog.show();

    QTest::keyClick(edit, Qt::Key_Escape);  // no addition running: the dialog closes as usual
    QCOMPARE(cancels, 0);
    QVERIFY(!dialog.isVisible());

    dialog.show();
    panel->Start();
    QVERIFY(panel->isVisible());
    QTest::keyClick(edit, Qt::Key_Escape);
    QCOMPARE(cancels, 1);
    // The dialog stays open, so the key was used by the panel and not by the dialog.
    QVERIFY(dialog.isVisible());  // Esc served the addition, not the dialog
    // Shift+Esc is not taken as a cancel.
    QTest::keyClick(edit, Qt::Key_Escape, Qt::ShiftModifier);
    QCOMPARE(cancels, 1);
    QTest::mouseClick(panel->findChild<QPushButton*>("ButtonAddCancel"), Qt::LeftButton);
    QCOMPARE(cancels, 2);

    panel->Stop();
    QVERIFY(!panel->isVisible());
    // Once the panel has stopped, Esc reaches the dialog again and closes it.
    QTest::keyClick(edit, Qt::Key_Escape);
    QCOMPARE(cancels, 2);
    QVERIFY(!dialog.isVisible());
  }

  void projectOpenFailureNamesTheFileAndWhy_data() {
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing") << int(TProjectError::Missing) << "Cannot open \"/p/x.qvr\": the file does not exist";
    QTest::newRow("unreadable") << int(TProjectError::Unreadable) << "Cannot open \"/p/x.qvr\": Permission denied";
    QTest::newRow("not a project") << int(TProjectError::NotAProject)
                                   << "Cannot open \"/p/x.qvr\": it is not a Quorvella project";
    QTest::newRow("damaged") << int(TProjectError::Damaged) << "Cannot open \"/p/x.qvr\": the project is damaged";
    QTest::newRow("opened") << int(TProjectError::None) << "";
  }

  void projectOpenFailureNamesTheFileAndWhy() {
    QFETCH(int, error);
    QFETCH(QString, expected);
    // The language reads its texts from the embedded storage; the folder given does not exist.
    qvr::lang::TLanguage lang(EmbeddedFileStorage(), "/nonexistent/");
    lang.LoadTextTables();
    // The reason text appears only in the Unreadable row; TProjectError::None gives an empty text.
    QCOMPARE(ProjectOpenFailureText("/p/x.qvr", TProjectError(error), "Permission denied", lang), expected);
  }
};

// QTEST_MAIN makes the application object and runs each private slot, calling its _data function
// first.
QTEST_MAIN(WindowHelpersTest)
#include "window_helpers_test.moc"

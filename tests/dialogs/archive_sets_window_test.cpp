// The archive sets window on virtual recorders, clicked as a user does: the
// plan list shows every disc before anything is written, a refusal names the
// file too large for a disc, a set burns on two drives with a line per drive,
// the search finds a file and a disc checks out. QVR_SCREENSHOT_DIR keeps pictures of the window.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

#include "archive/FormArchiveSets.h"
#include "archive/drive_progress_list.h"
#include "archive_sets_fixture.h"

using namespace archive_sets_test;

// QtTest runs initTestCase first, then the private slots in their declared order, all on the same
// drives and source files.
class ArchiveSetsWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<VirtualDrives> drives_;
  TempDir src_;
  std::string family_, films_;

  // Finds a child widget by object name. A missing one stops the whole run with qFatal and its
  // name, instead of failing later on a null pointer.
  template <typename W>
  static W* Child(QWidget* w, const char* name) {
    W* child = w->findChild<W*>(QLatin1String(name));
    if (!child) qFatal("no %s", name);
    return child;
  }
  // The text of one column for each top-level row, top to bottom.
  static QStringList Column(QTreeWidget* tree, int column) {
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) out << tree->topLevelItem(i)->text(column);
    return out;
  }
  // Pending events are handled first, so the grab shows the window as updated. Without
  // QVR_SCREENSHOT_DIR nothing is saved.
  static void Picture(QWidget* w, const char* name) {
    const QString dir = qEnvironmentVariable("QVR_SCREENSHOT_DIR");
    QCoreApplication::processEvents();
    if (!dir.isEmpty()) w->grab().save(dir + QStringLiteral("/setsui-%1.png").arg(QLatin1String(name)));
  }
  // The medium of 3 MiB discs, as typed into "Another size", and the sources in the list.
  static void PlanFor(TFormArchiveSets& w, const std::string& path, bool split = false) {
    auto* medium = Child<QComboBox>(&w, "ComboMedium");
    // The medium list's last entry is taken to be "Another size", which makes the typed size
    // count.
    medium->setCurrentIndex(medium->count() - 1);
    Child<QLineEdit>(&w, "LineEditOtherSize")->setText(QStringLiteral("3M"));
    Child<QCheckBox>(&w, "CheckSplit")->setChecked(split);
    auto* sources = Child<QListWidget>(&w, "ListSources");
    // The list is cleared so that only the given source is planned.
    sources->clear();
    sources->addItem(QString::fromStdString(path));
    Child<QPushButton>(&w, "ButtonPlan")->click();
  }

 private Q_SLOTS:
  void initTestCase() {
    drives_ = std::make_unique<VirtualDrives>(2);
    family_ = src_ / "family";
    // No letter.txt here, so the plan holds five files.
    for (int i = 0; i < 4; ++i) WriteFile(family_ + "/album/" + std::to_string(i) + ".flac", Random(1'000'000, i));
    WriteFile(family_ + "/docs/IMG_2041.jpg", Random(20'000, 9));
    films_ = src_ / "films";
    WriteFile(films_ + "/big.mkv", Random(4'000'000, 42));
  }

  void planListShowsTheDiscsAndARefusalNamesTheFile() {
    TFormArchiveSets w(drives_->Inputs({family_}));
    w.show();
    Child<QComboBox>(&w, "ComboSetName")->setEditText(QStringLiteral("Family"));
    PlanFor(w, family_);
    auto* plan = Child<QTreeWidget>(&w, "TreePlan");
    // Column 0 holds disc numbers, column 1 file counts and column 4 the catalogue state.
    QCOMPARE(Column(plan, 0), (QStringList{"1", "2"}));
    int files = 0;
    for (const QString& n : Column(plan, 1)) files += n.toInt();
    QCOMPARE(files, 5);
    QVERIFY(Column(plan, 4).count(QStringLiteral("not in the catalogue yet")) == 2);
    QVERIFY(Child<QLabel>(&w, "LabelPlanMessage")->text().startsWith(QStringLiteral("Set Family: 2 disc(s) of 3M")));
    QVERIFY(Child<QPushButton>(&w, "ButtonBurnSet")->isEnabled());
    // Resume stays off while nothing of the set has been burned.
    QVERIFY(!Child<QPushButton>(&w, "ButtonResumeSet")->isEnabled());
    Picture(&w, "plan");

    PlanFor(w, films_);
    const QString refusal = Child<QLabel>(&w, "LabelPlanMessage")->text();
    QVERIFY2(refusal.contains(QStringLiteral("big.mkv is 4000000 bytes")), qPrintable(refusal));
    // The refusal points the user at the split box.
    QVERIFY(refusal.contains(QStringLiteral("Tick the box")));
    // A refused plan empties the list and turns burning off.
    QCOMPARE(plan->topLevelItemCount(), 0);
    QVERIFY(!Child<QPushButton>(&w, "ButtonBurnSet")->isEnabled());
    Picture(&w, "refused");
    PlanFor(w, films_, true);
    QCOMPARE(plan->topLevelItemCount(), 2);
  }

  void setBurnsOnTwoDrivesThenTheSearchFindsAFileAndADiscChecksOut() {
    // This starts from an empty catalogue so the name Family is free for the burn.
    drives_->ForgetCatalogue();
    TFormArchiveSets w(drives_->Inputs({family_}));
    w.show();
    Child<QComboBox>(&w, "ComboSetName")->setEditText(QStringLiteral("Family"));
    PlanFor(w, family_);
    QVERIFY(drives_->InsertBlank(0) && drives_->InsertBlank(1));
    Child<QPushButton>(&w, "ButtonBurnSet")->click();
    // The burn runs in the background. The Cancel button stays enabled until the job ends, and
    // QTRY_VERIFY keeps handling events while it waits up to 180 s.
    QVERIFY(w.Controller().Running());
    QVERIFY(Child<QPushButton>(&w, "ButtonCancel")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!Child<QPushButton>(&w, "ButtonCancel")->isEnabled(), 180000);

    const QString log = Child<QPlainTextEdit>(&w, "TextLog")->toPlainText();
    QVERIFY2(log.contains(QStringLiteral("Set Family: 2 of 2 disc(s) written and verified")), qPrintable(log));
    auto* progress = w.findChild<TDriveProgressList*>();
    // One progress row per drive with the drive's name in column 0. Their order is not fixed, so
    // they are compared as a set.
    QCOMPARE(progress->topLevelItemCount(), 2);
    QCOMPARE(QSet<QString>({progress->Cell(0, 0), progress->Cell(1, 0)}),
             QSet<QString>({QString::fromStdString(drives_->Names()[0]), QString::fromStdString(drives_->Names()[1])}));
    QCOMPARE(Column(Child<QTreeWidget>(&w, "TreePlan"), 4),
             (QStringList{"written and verified", "written and verified"}));
    // Both buttons are off once every disc is verified.
    QVERIFY(!Child<QPushButton>(&w, "ButtonBurnSet")->isEnabled());
    QVERIFY(!Child<QPushButton>(&w, "ButtonResumeSet")->isEnabled());
    Picture(&w, "burned");

    // Tab 2 is the search page as used here; tab 1 is the verify page.
    Child<QTabWidget>(&w, "TabsArchiveSets")->setCurrentIndex(2);
    Child<QLineEdit>(&w, "LineEditFind")->setText(QStringLiteral("IMG_2041"));
    Child<QPushButton>(&w, "ButtonFind")->click();
    auto* found = Child<QTreeWidget>(&w, "TreeFound");
    QCOMPARE(found->topLevelItemCount(), 1);
    QCOMPARE(found->topLevelItem(0)->text(0), QStringLiteral("Family"));
    QCOMPARE(found->topLevelItem(0)->text(2), QStringLiteral("family/docs/IMG_2041.jpg"));
    Picture(&w, "found");

    // The first drive's disc, checked from the verify page.
    QVERIFY(drives_->CloseTray(0));
    Child<QTabWidget>(&w, "TabsArchiveSets")->setCurrentIndex(1);
    // Entry 0 is taken to be the first drive, whose tray was just closed.
    Child<QComboBox>(&w, "ComboVerifyDrive")->setCurrentIndex(0);
    Child<QPushButton>(&w, "ButtonVerify")->click();
    auto* result = Child<QListWidget>(&w, "ListVerifyResult");
    // The result list fills only when the check has ended, so this waits up to 60 s.
    QTRY_VERIFY_WITH_TIMEOUT(result->count() > 0, 60000);
    QVERIFY2(result->item(0)->text().startsWith(QStringLiteral("Verification passed: set Family, disc ")),
             qPrintable(result->item(0)->text()));
    Picture(&w, "verified");
  }
};

QTEST_MAIN(ArchiveSetsWindowTest)
#include "archive_sets_window_test.moc"

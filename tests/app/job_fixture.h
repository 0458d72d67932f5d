/*
 * Sets up a gtest fixture for the data jobs without the main window. Once per suite it creates a
 * QCoreApplication if none exists and a temporary home whose drives.ini sets time_scale to 0, and
 * it points QUORVELLA_HOME at that home. Before each test it opens the drive set from that home,
 * empties drive 0 and clears its faults, then builds a data drive whose burner loads the library
 * from QVR_BIN_DIR and selects device 0. That device's name goes into the job settings. Tests
 * insert media with Insert and build their sources under a folder named after the test, and
 * TearDown waits for the burner before deleting that folder.
 */
#pragma once
// The jobs without the main window: a data drive on the virtual recorder (time
// scale 0), a compilation of the test's files, and a fake host that records
// what each job told it and answers as the test says.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "compilation/compilation.h"
#include "fake_job_host.h"
#include "jobs/data_drive.h"
#include "jobs/data_job_settings.h"
#include "qvr/data/disc_burner.h"
#include "qvr/vdrive/drive_set.h"
#include "qvr/vdrive/media.h"
#include "test_files.h"

class JobTest : public testing::Test {
 public:
  static void SetUpTestSuite() {
    // These are static because QCoreApplication keeps referring to argc and argv for as long as it
    // lives, which is longer than this function runs.
    static int argc = 1;
    static char name[] = "job_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    home_ = new QTemporaryDir;
    QDir().mkpath(home_->path() + "/vdrive");
    WriteTestFile(home_->path() + "/vdrive/drives.ini", "[settings]\ntime_scale=0\n[drive0]\nvendor=QVR\n");
    qputenv("QUORVELLA_HOME", home_->path().toLocal8Bit());
    qunsetenv("QVR_VDRIVE_TIME_SCALE");
  }
  static void TearDownTestSuite() {
    delete home_;
    home_ = nullptr;
  }

  void SetUp() override {
    set_ = std::make_unique<qvr::vdrive::DriveSet>(QString(home_->path() + "/vdrive").toStdString());
    // The drive set is reopened from the same home for each test, so a medium or fault left over
    // from the previous test is removed here before the test starts.
    Drive().Eject();
    Drive().ClearFaults();
    // Each test gets its own source folder, named after the test, so files from different tests
    // never mix; TearDown deletes it.
    src_ = home_->path() + "/" + testing::UnitTest::GetInstance()->current_test_info()->name();
    drive_ = std::make_unique<qvr::app::TDataDrive>(home_->path() + "/");
    qvr::data::TDiscBurner& burner = drive_->Burner();
    burner.SetWaitScale(0.001);
    const std::string library = qEnvironmentVariable("QVR_BIN_DIR").toStdString() + "/libwnaspi32.so";
    // A failed ASSERT ends SetUp, so the test body then runs without a selected device and without
    // a drive name in the settings.
    ASSERT_TRUE(burner.InitializeDevices(true, library));
    ASSERT_TRUE(burner.SelectDevice(0));
    settings_.drive_name = QString::fromStdString(burner.GetDeviceName(0));
    settings_.volume_template = "JOBS";
  }
  void TearDown() override {
    // Waits for the burner to go idle before the source folder it may be reading is deleted.
    drive_->Burner().WaitIdle();
    QDir(src_).removeRecursively();
  }

  qvr::vdrive::Drive& Drive() { return *set_->At(0); }
  qvr::data::TDiscBurner& Burner() { return drive_->Burner(); }
  void Insert(const char* medium) {
    std::string error;
    // MediaKindFromName is dereferenced without a check, so the medium name must be one it knows.
    // A refused insert fails the test and prints the drive's error text.
    ASSERT_TRUE(Drive().Insert(*qvr::vdrive::MediaKindFromName(medium), {}, &error)) << error;
    // Refreshes the unit so the burner's free blocks and capacity reflect the medium that was just
    // inserted.
    Burner().RefreshUnit();
  }
  // The disc counts as blank when nothing has been written, that is, when the free blocks equal
  // the whole capacity.
  bool DiscBlank() { return Burner().GetFreeBlocks() == Burner().GetDiscCapacity(); }
  QString MakeFile(const QString& relative, const QByteArray& bytes) { return WriteTestFile(src_ + "/" + relative, bytes); }
  // A folder of three files, one in a subfolder, added to the compilation.
  QString AddTree() {
    MakeFile("tree/a.txt", "first\n");
    MakeFile("tree/sub/b.bin", NoiseBytes(70000, 3));
    MakeFile("tree/sub/c.txt", "third\n");
    compilation_.AddQueuePath(src_ + "/tree");
    return src_ + "/tree";
  }

  static inline QTemporaryDir* home_ = nullptr;
  std::unique_ptr<qvr::vdrive::DriveSet> set_;
  QString src_;
  std::unique_ptr<qvr::app::TDataDrive> drive_;
  qvr::app::TCompilation compilation_;
  qvr::app::TDataJobSettings settings_;
  TFakeJobHost host_;
};

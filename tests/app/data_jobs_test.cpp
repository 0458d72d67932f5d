// The data jobs without the main window: each against the virtual recorder
// with a fake host, the main path and the ways it stops or fails, asserting
// what the host was told and what the disc holds.

#include <QFile>
#include <QFileInfo>
#include <functional>

#include "job_fixture.h"
#include "jobs/data_burn_job.h"
#include "jobs/erase_job.h"
#include "jobs/image_build_job.h"
#include "jobs/image_burn_job.h"
#include "jobs/session_import_job.h"
#include "jobs/verify_job.h"
#include "qvr/data/image_tree.h"
#include "qvr/vdrive/drive.h"
#include "qvr/vdrive/export.h"

using namespace qvr::app;
using qvr::config::TConfirmation;

namespace {

// One way a data burn ends before anything is written.
struct StopCase {
  // Used only as the test's name, through the instantiation's name generator and PrintTo.
  const char* name;
  // When null the test inserts nothing, so the job starts with an empty drive.
  const char* medium;  // nullptr: no disc
  // Runs after the job is built and before AddTree, so it can set host answers or the job's
  // SourceProblem hook first.
  std::function<void(JobTest&, TFakeJobHost&, TDataBurnJob&)> arrange;
  // Compared with the first word only, the text id without its values; an empty string expects
  // that the host was neither told nor logged anything.
  const char* told;    // the text the host was told or logged last, "" for none
  // Compared with the outcome's eject flag, so false asserts that the disc stays in.
  bool eject = false;  // the disc comes out
};
// gtest calls this to print a parameter, so a failure names the case rather than dumping its
// bytes.
void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

}  // namespace

// Shares the burn setup of JobTest and adds a helper that runs one data burn to its end.
class DataJobsTest : public JobTest {
 protected:
  // Burns the compilation to the disc in the drive and waits for the end.
  const TJobOutcome& Burn(TDataBurnJob& job) {
    // WaitForEnd runs the event loop only while outcomes is empty, so an outcome left from an
    // earlier burn would make it return at once and Outcome() would report the old job.
    host_.outcomes.clear();
    job.Start(settings_);
    // Waits up to the host's default of 120000 ms; a job that never ends fails here.
    EXPECT_TRUE(host_.WaitForEnd());
    // Outcome() is the last entry of outcomes, which is the one this burn added.
    return host_.Outcome();
  }
};

TEST_F(DataJobsTest, BurnWritesTheCompilationAndVerifiesIt) {
  // The burner here is a DVD+R, so this burn also covers the close-disc confirmation checked
  // below.
  Insert("dvd+r");
  AddTree();
  // Both the setting and the end choice are turned on, so the job chains a verify after the burn.
  settings_.verify_after = true;
  host_.choices.verify = true;
  TDataBurnJob job(host_, *drive_, compilation_);
  const TJobOutcome& outcome = Burn(job);
  // After chaining, the reported outcome belongs to the verify and not to the burn.
  EXPECT_EQ(outcome.kind, TJobKind::kVerify);
  EXPECT_EQ(outcome.end, TJobEnd::kDone);
  EXPECT_TRUE(outcome.offer_report);
  // Count is called once for each finished job, in the order they ended.
  EXPECT_EQ(host_.counted, (std::vector<TJobKind>{TJobKind::kDataBurn, TJobKind::kVerify}));
  EXPECT_EQ(host_.phases, (std::vector<TJobPhase>{TJobPhase::kDataBurn, TJobPhase::kVerify}));
  EXPECT_EQ(host_.confirmations,
            (std::vector<TConfirmation>{qvr::config::kConfirmBurnData, qvr::config::kConfirmCloseDisc}));
  // On failure the whole log is printed, so the missing line can be found.
  EXPECT_TRUE(host_.Logged("s11k18")) << host_.log.join('\n').toStdString();
  // AddTree's compilation holds 3 files in 2 directories, and the burn logs these counts.
  EXPECT_TRUE(host_.Logged("s11k28 <#files>=3 <#directories>=2"));
  EXPECT_EQ(host_.status, "s10k9");
  EXPECT_FALSE(DiscBlank());
  EXPECT_EQ(QString::fromStdString(Burner().VolumeID()), "JOBS");
  // The job's settings reached the burner.
  EXPECT_TRUE(Burner().FinalizeDisc);
  // BeginHandOver is counted once, so the burn handed over to the recorder a single time.
  EXPECT_EQ(host_.hand_overs, 1);
}

// Runs each StopCase against one fresh fixture.
class DataBurnStops : public DataJobsTest, public testing::WithParamInterface<StopCase> {};

TEST_P(DataBurnStops, BeforeAnythingIsWritten) {
  // Builds the job before AddTree, so arrange sees the job and the tree is added to the
  // compilation afterwards.
  const StopCase& c = GetParam();
  if (c.medium) Insert(c.medium);
  TDataBurnJob job(host_, *drive_, compilation_);
  if (c.arrange) c.arrange(*this, host_, job);
  AddTree();
  const TJobOutcome& outcome = Burn(job);
  EXPECT_EQ(outcome.end, TJobEnd::kStopped);
  // A second Finished call for the same job would show up here as a second outcome.
  EXPECT_EQ(host_.outcomes.size(), 1u) << "one end for one job";
  // A job that stops early is never counted.
  EXPECT_TRUE(host_.counted.empty());
  // Prefers the last text shown to the user; if nothing was shown it takes the last log line, and
  // otherwise an empty string.
  const QString last = !host_.told.isEmpty() ? host_.told.last() : !host_.log.isEmpty() ? host_.log.last() : QString();
  // Keeps only the first space-separated word, such as "s11k25" out of "s11k25 <#…>=…", so the
  // values in the message are not compared.
  EXPECT_EQ(last.section(' ', 0, 0), c.told) << last.toStdString();
  EXPECT_EQ(outcome.eject, c.eject);
  if (c.medium) {
    // Every stop case that has a disc leaves that disc blank.
    EXPECT_TRUE(DiscBlank());
  }
  // The drive's job record is closed even on paths that stop before writing.
  EXPECT_FALSE(drive_->JobRecord().Running());
}

// The name generator turns each case's name into the test's suffix, for example
// DataBurnStops.BeforeAnythingIsWritten/NoDisc.
INSTANTIATE_TEST_SUITE_P(
    DataJobsTest, DataBurnStops,
    testing::Values(
        StopCase{"NoDisc", nullptr, {}, "s11k66"},
        StopCase{"BurnNotConfirmed", "cd-r", [](JobTest&, TFakeJobHost& h, TDataBurnJob&) { h.confirm_answer = false; },
                 ""},
        StopCase{"FileLeftOutAndTheUserSaysNo", "cd-r",
                 [](JobTest&, TFakeJobHost& h, TDataBurnJob& job) {
                   // With answer set to false, Ask returns No to the question about files left
                   // out.
                   h.answer = false;
                   // For every path this hook returns an empty string, which means readable,
                   // except for a path that ends in c.txt.
                   job.SourceProblem = [](const std::string& path) {
                     return path.ends_with("c.txt") ? std::string("Permission denied") : std::string();
                   };
                 },
                 "s11k116"},
        StopCase{"DisplayClosedDuringTheHandOver", "cd-r",
                 [](JobTest&, TFakeJobHost& h, TDataBurnJob&) { h.on_events = [&h] { h.progress_shown = false; }; },
                 "s11k6"},
        StopCase{"LargerThanTheDiscAndTheUserSaysNo", "cd-r",
                 [](JobTest& test, TFakeJobHost& h, TDataBurnJob&) {
                   // Ask answers No, so the burn stops instead of going on past the size problem.
                   h.answer = false;
                   // 800 << 20 is 838,860,800 bytes; QFile::resize grows big.bin to that length
                   // before AddTree picks it up.
                   QFile::resize(static_cast<DataJobsTest&>(test).MakeFile("tree/big.bin", {}), qint64(800) << 20);
                 },
                 "s11k25", true}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// Files that cannot be read are named before writing; burned without them,
// the disc is never a plain success.
TEST_F(DataJobsTest, BurnWithoutUnreadableFilesNamesThemAtTheEnd) {
  // Uses the same hook as the stop case, but answer keeps its default of true, so the burn goes on
  // without c.txt.
  Insert("cd-r");
  const QString tree = AddTree();
  TDataBurnJob job(host_, *drive_, compilation_);
  job.SourceProblem = [](const std::string& path) {
    return path.ends_with("c.txt") ? std::string("Permission denied") : std::string();
  };
  const TJobOutcome& outcome = Burn(job);
  EXPECT_EQ(outcome.end, TJobEnd::kDone);
  // Only one question is asked, and it lists the unreadable files before anything is written.
  ASSERT_EQ(host_.asked.size(), 1);
  // The question names each file by its full path and gives the reason the hook returned.
  EXPECT_TRUE(host_.asked[0].contains(tree + "/sub/c.txt: Permission denied")) << host_.asked[0].toStdString();
  // The log line that the clean burn in the first test writes is missing here, so this run does
  // not end as a plain success.
  EXPECT_FALSE(host_.Logged("s11k18"));
  EXPECT_TRUE(host_.Logged("s11k115 <#filename>=" + tree + "/sub/c.txt"));
  // The status carries the number of files left out, here 1.
  EXPECT_EQ(host_.status, "s11k113 <#files>=1");
}

TEST_F(DataJobsTest, BurnThatFailsWhileWritingLeavesTheReasonOnTheDisplay) {
  Insert("cd-r");
  AddTree();
  std::string error;
  // AddFault reports a fault text it cannot parse through error and by returning false.
  ASSERT_TRUE(Drive().AddFault("write-error 18", &error)) << error;
  // The user asked for an eject, so the check below shows that a failure overrides that choice.
  host_.choices.eject = true;
  TDataBurnJob job(host_, *drive_, compilation_);
  const TJobOutcome& outcome = Burn(job);
  EXPECT_EQ(outcome.end, TJobEnd::kFailed);
  EXPECT_FALSE(outcome.error.isEmpty());
  // Only the prefix is compared, because the error text after it comes from the drive.
  EXPECT_TRUE(outcome.display.startsWith("s11k17 <#error>=")) << outcome.display.toStdString();
  EXPECT_FALSE(outcome.eject) << "a failed disc stays for the user to read about it";
  EXPECT_TRUE(host_.counted.empty());
  // A failed job counts nothing and still closes the drive's job record.
  EXPECT_EQ(host_.status, "s10k6");
  EXPECT_FALSE(drive_->JobRecord().Running());
}

TEST_F(DataJobsTest, ImageBuildWritesTheFileAndNeverEjects) {
  AddTree();
  host_.file_answer = src_ + "/built.iso";
  // 4 << 20 is 4 MiB of 'x'; the built image is smaller, so a file that was overwritten in place
  // instead of replaced would keep its old length.
  WriteTestFile(host_.file_answer, QByteArray(4 << 20, 'x'));  // an older file of that name is replaced
  host_.choices.eject = true;
  TImageBuildJob job(host_, *drive_, compilation_);
  job.Start(settings_);
  ASSERT_TRUE(host_.WaitForEnd());
  EXPECT_EQ(host_.Outcome().end, TJobEnd::kDone);
  // The eject choice is ignored, because building an image never uses the disc.
  EXPECT_FALSE(host_.Outcome().eject);
  EXPECT_EQ(host_.counted, std::vector<TJobKind>{TJobKind::kImageBuild});
  EXPECT_TRUE(host_.Logged("s11k90"));
  const qint64 size = QFileInfo(host_.file_answer).size();
  // The file holds whole 2048-byte sectors, for example 100 sectors give 204,800 bytes.
  EXPECT_EQ(size, qint64(Burner().GetImageSectors()) * 2048);
  EXPECT_LT(size, 4 << 20);
}

TEST_F(DataJobsTest, ImageBuildIntoAFolderThatIsNotThereFails) {
  AddTree();
  // FileName returns a path whose folder does not exist, so the image file cannot be created.
  host_.file_answer = src_ + "/no such folder/built.iso";
  TImageBuildJob job(host_, *drive_, compilation_);
  job.Start(settings_);
  ASSERT_TRUE(host_.WaitForEnd());
  EXPECT_EQ(host_.Outcome().end, TJobEnd::kFailed);
  EXPECT_TRUE(host_.Outcome().display.startsWith("s11k89")) << host_.Outcome().display.toStdString();
  // A failed build is not counted.
  EXPECT_TRUE(host_.counted.empty());
}

TEST_F(DataJobsTest, ImageBurnWritesTheFileToTheDisc) {
  AddTree();
  host_.file_answer = src_ + "/image.iso";
  // First builds the image that the burn below writes.
  TImageBuildJob build(host_, *drive_, compilation_);
  build.Start(settings_);
  ASSERT_TRUE(host_.WaitForEnd());
  ASSERT_EQ(host_.Outcome().end, TJobEnd::kDone);

  Insert("dvd+rw");
  // Clears the build's outcome so that WaitForEnd waits for the burn; file_answer stays, so the
  // burn reads the same image.
  host_.ForgetWhatWasTold();
  host_.choices.eject = true;
  TImageBurnJob job(host_, *drive_);
  job.Start(settings_, {});
  ASSERT_TRUE(host_.WaitForEnd());
  EXPECT_EQ(host_.Outcome().end, TJobEnd::kDone);
  EXPECT_TRUE(host_.Outcome().eject);
  // The last confirmation is the one asked for burning an image.
  EXPECT_EQ(host_.confirmations.back(), qvr::config::kConfirmBurnIsoImage);
  EXPECT_TRUE(host_.Logged("s11k92"));
  const QString exported = src_ + "/exported.iso";
  std::string error;
  std::int64_t blocks = 0;
  // Reads the disc back into a file, so its bytes can be compared with the image.
  ASSERT_TRUE(qvr::vdrive::ExportIso(Drive(), 0, exported.toStdString(), &blocks, &error)) << error;
  QFile image(host_.file_answer), disc(exported);
  ASSERT_TRUE(image.open(QIODevice::ReadOnly) && disc.open(QIODevice::ReadOnly));
  const QByteArray bytes = image.readAll();
  // Compares only the image's length from the start of the export, so any extra length on the
  // exported disc does not matter.
  EXPECT_EQ(disc.read(bytes.size()), bytes);
}

TEST_F(DataJobsTest, ImageBurnStopsWithoutAnImageFile) {
  Insert("dvd+rw");
  host_.file_answer = src_ + "/missing.iso";
  TImageBurnJob job(host_, *drive_);
  // There is no WaitForEnd here: when the file is missing, Start has already reported the end
  // before it returns.
  job.Start(settings_, {});
  ASSERT_EQ(host_.outcomes.size(), 1u);
  EXPECT_EQ(host_.Outcome().end, TJobEnd::kStopped);
  // The job stops before it asks for any confirmation or shows any progress.
  EXPECT_TRUE(host_.confirmations.empty());
  EXPECT_TRUE(host_.phases.empty());
}

// The session chosen is imported by the next burn, which then asks nothing
// about the sessions on the disc and forgets the choice.
TEST_F(DataJobsTest, SessionImportIsUsedByTheNextBurn) {
  Insert("cd-r");
  TSessionImportJob import(host_, *drive_);
  import.Start();
  EXPECT_EQ(host_.told, QStringList{"s11k100"});
  EXPECT_EQ(host_.Outcome().end, TJobEnd::kStopped);

  // Leaves the disc open, so a later burn can add a second session.
  settings_.close_disc = false;
  MakeFile("first/one.txt", "one");
  compilation_.AddQueuePath(src_ + "/first/one.txt");
  TDataBurnJob burn(host_, *drive_, compilation_);
  ASSERT_EQ(Burn(burn).end, TJobEnd::kDone);

  // ChooseSession returns 1, which picks the first session written above.
  host_.session_answer = 1;
  import.Start();
  EXPECT_EQ(host_.Outcome().end, TJobEnd::kDone);
  EXPECT_EQ(drive_->ImportedSession(), 1);
  EXPECT_TRUE(host_.Logged("s23k22 <#session_number>=1"));

  compilation_.Clear();
  MakeFile("second/two.txt", "two");
  compilation_.AddQueuePath(src_ + "/second/two.txt");
  // Burn clears only outcomes, so the confirmations from the earlier burns are removed here.
  host_.confirmations.clear();
  ASSERT_EQ(Burn(burn).end, TJobEnd::kDone);
  // Only the burn is confirmed; no question about sessions is asked, because a session was already
  // imported.
  EXPECT_EQ(host_.confirmations, std::vector<TConfirmation>{qvr::config::kConfirmBurnData});
  // The burn uses the choice and resets it, so a later burn would ask again.
  EXPECT_EQ(drive_->ImportedSession(), 0);
  // Two files: one.txt carried over from the imported session, and two.txt added now.
  EXPECT_EQ(Burner().GetFileCount(), 2) << "the first session's file is in the new one";
}

// The verification names a file whose sectors on the disc differ from its source.
TEST_F(DataJobsTest, VerifyNamesAFileTheDiscHoldsDifferently) {
  Insert("dvd+rw");
  AddTree();
  TDataBurnJob burn(host_, *drive_, compilation_);
  ASSERT_EQ(Burn(burn).end, TJobEnd::kDone);
  const qvr::data::TFileEntry* file = nullptr;
  // Finds b.bin's entry, so its extent on the disc is known.
  for (const auto& entry : Burner().Tree().Files())
    if (entry->LongName == u"b.bin") file = entry.get();
  ASSERT_NE(file, nullptr);
  // The extent is relative to the file data, so the layout's file data start and session start are
  // added to get an address on the disc.
  const uint32_t sector = file->Extent + Burner().Layout().FileDataStart + Burner().Layout().SessionStart + 1;
  std::vector<uint8_t> block(2048, 0x5A);
  // A SCSI WRITE(10) command block: the address is split big-endian into bytes 2 to 5, and the
  // transfer length in bytes 7 and 8 is one block.
  const uint8_t cdb[10] = {0x2A, 0, uint8_t(sector >> 24), uint8_t(sector >> 16), uint8_t(sector >> 8), uint8_t(sector),
                           0, 0, 1, 0};
  // Writes one block of 0x5A straight through the drive, so the disc no longer matches the source.
  ASSERT_TRUE(Drive().Execute(cdb, block.data(), block.size(), qvr::vdrive::DataDirection::kOut).Good());

  host_.ForgetWhatWasTold();
  TVerifyJob verify(host_, *drive_);
  // The numbers passed match the counts of 3 files and 2 directories in the expected log line.
  verify.Start(3, 2);
  ASSERT_TRUE(host_.WaitForEnd());
  EXPECT_EQ(host_.Outcome().end, TJobEnd::kFailed);
  // Unlike a verify that passes in the first test, a failed one offers no report.
  EXPECT_FALSE(host_.Outcome().offer_report);
  EXPECT_TRUE(host_.Logged("s11k27 <#filename>=b.bin")) << host_.log.join('\n').toStdString();
  EXPECT_TRUE(host_.Logged("s11k29 <#files>=3 <#directories>=2"));
  EXPECT_EQ(host_.status, "s10k10");
}

// One erase run: the medium, whether it is quick, the answer to the confirmation, the expected end
// and the first word of the last log line.
struct EraseCase {
  const char* name;
  const char* medium;
  bool quick;
  bool confirmed;
  TJobEnd end;
  const char* last_log;
};
// Prints the case's name in gtest messages.
void PrintTo(const EraseCase& c, std::ostream* out) { *out << c.name; }

class EraseJobs : public DataJobsTest, public testing::WithParamInterface<EraseCase> {};

TEST_P(EraseJobs, EndAsTheDiscAndTheUserSay) {
  const EraseCase& c = GetParam();
  Insert(c.medium);
  // On cd-rw a session is burned first and left open, so there is something to erase; the other
  // media start out as they were inserted.
  if (std::string(c.medium) == "cd-rw") {
    AddTree();
    settings_.close_disc = false;
    TDataBurnJob burn(host_, *drive_, compilation_);
    ASSERT_EQ(Burn(burn).end, TJobEnd::kDone);
    // Removes the burn's records, so the checks below see only the erase.
    host_.ForgetWhatWasTold();
  }
  settings_.quick_erase = c.quick;
  host_.confirm_answer = c.confirmed;
  // Eject is asked for in every case; the disc comes out only when the erase is done.
  host_.choices.eject = true;
  TEraseJob job(host_, *drive_);
  job.Start(settings_);
  ASSERT_TRUE(host_.WaitForEnd());
  EXPECT_EQ(host_.Outcome().end, c.end);
  // An empty log gives an empty string, which the NotConfirmed case expects.
  const QString last = host_.log.isEmpty() ? QString() : host_.log.last();
  EXPECT_EQ(last.section(' ', 0, 0), c.last_log) << host_.log.join('\n').toStdString();
  const bool erased = c.end == TJobEnd::kDone;
  // Only a finished erase is counted.
  EXPECT_EQ(host_.counted, erased ? std::vector<TJobKind>{TJobKind::kErase} : std::vector<TJobKind>{});
  EXPECT_EQ(host_.Outcome().eject, erased);
  if (erased) {
    // The confirmation that was asked depends on quick_erase.
    EXPECT_EQ(host_.confirmations.back(), c.quick ? qvr::config::kConfirmQuickErase : qvr::config::kConfirmNormalErase);
    // The burner loads the medium again before DiscBlank checks it.
    Burner().LoadMedium(false);
    EXPECT_TRUE(DiscBlank());
  }
}

INSTANTIATE_TEST_SUITE_P(
    DataJobsTest, EraseJobs,
    testing::Values(EraseCase{"QuickOnCdRw", "cd-rw", true, true, TJobEnd::kDone, "s11k15"},
                    EraseCase{"FullOnDvdPlusRw", "dvd+rw", false, true, TJobEnd::kDone, "s11k15"},
                    EraseCase{"NotConfirmed", "dvd+rw", true, false, TJobEnd::kStopped, ""},
                    EraseCase{"CdRIsNotErasable", "cd-r", true, true, TJobEnd::kStopped, "s11k11"}),
    [](const testing::TestParamInfo<EraseCase>& info) { return std::string(info.param.name); });

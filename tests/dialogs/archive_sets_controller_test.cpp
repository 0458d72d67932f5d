// The archive sets window's work without its widgets, on virtual recorders:
// plans as the list shows them, a set burned on two drives at once with each
// drive's progress seen, a set interrupted and resumed, one disc burned again,
// a later check that names a damaged file, and the catalogue searched.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "archive_sets_fixture.h"

namespace archive_sets_test {
namespace {

using namespace qvr::archive;

// Matches a substring, so a message with extra words around the expected text still counts.
bool Has(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

// The virtual drives are made once for the whole suite and shared by its tests. Each test begins
// without a catalogue, so set names burned by an earlier test are free again.
class ArchiveSetsController : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { drives_ = new VirtualDrives(2); }
  static void TearDownTestSuite() {
    delete drives_;
    drives_ = nullptr;
  }
  // Without this, "Family", burned in one test, would already be taken when another test starts
  // its burn.
  void SetUp() override { drives_->ForgetCatalogue(); }

  // Two discs of 3 MiB: four files of 1 MB and two small ones in folders.
  std::string TwoDiscTree() {
    // TempDir's operator/ yields a string path here.
    const std::string root = src_ / "family";
    for (int i = 0; i < 4; ++i) {
      // content_ is keyed by the path relative to the source's parent, as the catalogue stores it.
      // Only the four album files are recorded, and the damage test picks its victim among them.
      // Distinct seeds keep every file's bytes different.
      content_["family/album/" + std::to_string(i) + ".flac"] = Random(1'000'000, i);
      WriteFile(root + "/album/" + std::to_string(i) + ".flac",
                content_["family/album/" + std::to_string(i) + ".flac"]);
    }
    // Together with the album files this makes 4,000,000 + 9 + 20,000 bytes in six files, more
    // than one disc of 3 MiB holds.
    WriteFile(root + "/docs/letter.txt", "dear all\n");
    WriteFile(root + "/docs/IMG_2041.jpg", Random(20'000, 9));
    return root;
  }

  // Polls as the window's timer does until the job ends; every snapshot is kept.
  TSetJobState RunToEnd(TArchiveSetsController& c, std::vector<std::string>& messages,
                        std::vector<DriveStatus>* seen = nullptr) {
    // After three minutes the job is cancelled once, guarded by the cancelled flag, and polling
    // goes on until the job reports that it stopped. The test therefore never leaves a job
    // running.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    for (;;) {
      TSetJobState s = c.Poll();
      messages.insert(messages.end(), s.messages.begin(), s.messages.end());
      if (seen) seen->insert(seen->end(), s.drives.begin(), s.drives.end());
      // The first snapshot that is no longer running carries the final outcomes and is returned.
      if (!s.running) return s;
      if (std::chrono::steady_clock::now() > deadline && !s.cancelled) {
        c.Cancel();
        ADD_FAILURE() << "the job did not end; cancelled";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // Disc states in row order: index 0 is disc 1.
  static std::vector<DiscState> States(TArchiveSetsController& c) {
    std::vector<DiscState> out;
    for (const TPlannedDiscRow& r : c.Rows()) out.push_back(r.state);
    return out;
  }

  // Being inline static, the pointer needs no definition outside the class.
  static inline VirtualDrives* drives_ = nullptr;
  TempDir src_;
  std::map<std::string, std::string> content_;
};

TEST_F(ArchiveSetsController, PlansShowEveryDiscAndRefuseAFileLargerThanADisc) {
  const std::string tree = TwoDiscTree();
  // 4,000,000 bytes is larger than a disc of 3 MiB (3,145,728 bytes).
  WriteFile(src_ / "films/big.mkv", Random(4'000'000, 42));
  TArchiveSetsController c(drives_->Inputs({tree}));
  std::string error;

  // The arguments are set name, medium, drive name (empty unless the medium is read from a drive),
  // whether files may be split, and the sources.
  ASSERT_EQ(c.Plan("Family", "3M", "", false, {tree}, &error), PathsPlanOutcome::Planned) << error;
  const std::vector<TPlannedDiscRow> rows = c.Rows();
  ASSERT_EQ(rows.size(), 2u);
  uint64_t bytes = 0;
  std::size_t files = 0;
  for (const TPlannedDiscRow& r : rows) {
    bytes += r.bytes, files += r.files;
    EXPECT_FALSE(r.catalogued) << "nothing is written before the user burns";
    EXPECT_LT(r.freeShare, 1.0);
    // Disc numbers start at 1, hence disc - 1. The free space is the plan's waste for that disc in
    // sectors times the sector size.
    EXPECT_EQ(r.freeBytes, uint64_t{c.Shown().Waste(static_cast<std::size_t>(r.disc - 1))} * kSectorBytes);
  }
  EXPECT_EQ(files, 6u);
  EXPECT_EQ(bytes, 4'000'000u + 9 + 20'000);
  EXPECT_EQ(rows[0].disc, 1);

  // A file larger than a disc: refused by name unless it may be cut into parts.
  EXPECT_EQ(c.Plan("Films", "3M", "", false, {src_ / "films"}, &error), PathsPlanOutcome::FileTooLarge);
  // The refusal names the file and its exact size.
  EXPECT_NE(error.find("big.mkv is 4000000 bytes"), std::string::npos) << error;
  // A refused plan also drops the plan shown before it.
  EXPECT_FALSE(c.HasPlan()) << "a refused plan is not shown";
  // With splitting allowed, the big file is cut over two discs.
  ASSERT_EQ(c.Plan("Films", "3M", "", true, {src_ / "films"}, &error), PathsPlanOutcome::Planned) << error;
  EXPECT_EQ(c.Rows().size(), 2u);

  // The disc in the drive gives the capacity; a medium nobody knows is named.
  ASSERT_TRUE(drives_->InsertBlank(1));
  // With kDiscInDrive and a drive name, the capacity comes from the blank in that drive, and the
  // whole tree then fits on one disc.
  ASSERT_EQ(c.Plan("Family", kDiscInDrive, drives_->Names()[1], false, {tree}, &error), PathsPlanOutcome::Planned)
      << error;
  EXPECT_EQ(c.Rows().size(), 1u);
  EXPECT_EQ(c.Shown().capacity, 359849u);
  // An unknown medium plans nothing, and the error quotes the medium's name.
  EXPECT_EQ(c.Plan("Family", "floppy", "", false, {tree}, &error), PathsPlanOutcome::NothingToPlan);
  EXPECT_NE(error.find("unknown medium \"floppy\""), std::string::npos) << error;
  EXPECT_EQ(c.Plan("a/b", "3M", "", false, {tree}, &error), PathsPlanOutcome::NothingToPlan) << "a name with a slash";
}

TEST_F(ArchiveSetsController, TwoDrivesBurnASetAtOnceEachShowingItsProgress) {
  const std::string tree = TwoDiscTree();
  TArchiveSetsController c(drives_->Inputs({tree}));
  std::string error;
  ASSERT_EQ(c.Plan("Family", "3M", "", false, {tree}, &error), PathsPlanOutcome::Planned) << error;
  ASSERT_TRUE(drives_->InsertBlank(0) && drives_->InsertBlank(1));

  // The disc argument is 0 for a whole set; only OneDisc uses it.
  ASSERT_TRUE(c.StartBurn(SetBurnKind::WholeSet, 0, drives_->Names(), &error)) << error;
  // A second start is refused while the first job is running.
  EXPECT_FALSE(c.StartBurn(SetBurnKind::WholeSet, 0, drives_->Names(), &error)) << "one job at a time";
  std::vector<std::string> messages;
  std::vector<DriveStatus> seen;
  const TSetJobState end = RunToEnd(c, messages, &seen);
  EXPECT_TRUE(end.succeeded);
  EXPECT_FALSE(end.cancelled);
  ASSERT_EQ(end.drives.size(), 2u);

  // Each drive was seen at work on a disc of its own.
  std::map<std::string, std::set<int>> discsSeen;
  // Only snapshots of a drive writing or verifying a real disc (number above 0) count. Both drive
  // names must turn up.
  for (const DriveStatus& d : seen)
    if (d.disc > 0 && (d.phase == DrivePhase::Writing || d.phase == DrivePhase::Verifying))
      discsSeen[d.drive].insert(d.disc);
  EXPECT_EQ(discsSeen.size(), 2u) << "both drives reported writing or verifying";
  std::map<int, std::string> driveOf;
  for (const DiscOutcome& o : end.outcomes) {
    EXPECT_TRUE(o.verified) << o.disc << ": " << o.error;
    driveOf[o.disc] = o.drive;
  }
  ASSERT_EQ(driveOf.size(), 2u);
  // The two discs were written by different drives.
  EXPECT_NE(driveOf[1], driveOf[2]);
  EXPECT_TRUE(Has(messages, "Set Family: 2 of 2 disc(s) written and verified")) << ::testing::PrintToString(messages);
  EXPECT_EQ(States(c), (std::vector<DiscState>{DiscState::Verified, DiscState::Verified}));
  // Resume is refused once every disc is verified, and the error says why.
  EXPECT_FALSE(c.StartBurn(SetBurnKind::Resume, 0, drives_->Names(), &error));
  EXPECT_NE(error.find("every disc of the set Family is written and verified"), std::string::npos) << error;
  // A new whole-set burn is refused because the catalogue now holds the name Family.
  EXPECT_FALSE(c.StartBurn(SetBurnKind::WholeSet, 0, drives_->Names(), &error)) << "the name is taken now";

  // The search says which disc holds a file.
  const std::vector<FoundFile> found = c.Find("img_2041", &error);
  ASSERT_EQ(found.size(), 1u) << error;
  EXPECT_EQ(found[0].set, "Family");
  EXPECT_EQ(found[0].path, "family/docs/IMG_2041.jpg");
  // Wildcards work: "*.flac" matches exactly the four album files.
  EXPECT_TRUE(c.Find("*.flac", &error).size() == 4u);
  EXPECT_TRUE(c.Find("nothing-like-this", &error).empty());

  // Either disc, checked later, is recognised by its own lists.
  const int disc = found[0].disc;
  // The drive index is found by comparing the writing drive's name with the fixture's names.
  const int drive = driveOf[disc] == drives_->Names()[0] ? 0 : 1;
  // The written disc is taken back in so the check can read it.
  ASSERT_TRUE(drives_->CloseTray(drive));
  ASSERT_TRUE(c.StartCheck(drives_->Names()[static_cast<std::size_t>(drive)], &error)) << error;
  const TSetJobState check = RunToEnd(c, messages);
  EXPECT_TRUE(check.succeeded) << CheckVerdict(check.check);
  // The check recognises the disc by the manifest written on it, and the result is recorded in the
  // catalogue.
  EXPECT_EQ(check.check.manifest.disc, disc);
  EXPECT_EQ(check.recorded, CheckRecord::Recorded);
}

TEST_F(ArchiveSetsController, AnInterruptedSetResumesThenOneDiscIsBurnedAgainAndALaterCheckNamesADamagedFile) {
  const std::string tree = TwoDiscTree();
  TArchiveSetsController c(drives_->Inputs({tree}));
  const std::vector<std::string> one{drives_->Names()[0]};
  std::string error;
  ASSERT_EQ(c.Plan("Box", "3M", "", false, {tree}, &error), PathsPlanOutcome::Planned) << error;

  // One drive, one blank: disc 1 is burned, then the drive waits for the next blank until cancelled.
  ASSERT_TRUE(drives_->InsertBlank(0));
  ASSERT_TRUE(c.StartBurn(SetBurnKind::WholeSet, 0, one, &error)) << error;
  std::vector<std::string> messages;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  // Polled by hand so that the job can be cancelled exactly when disc 1 has its outcome and the
  // only drive waits for a blank.
  for (TSetJobState s = c.Poll(); s.running; s = c.Poll()) {
    messages.insert(messages.end(), s.messages.begin(), s.messages.end());
    if (s.outcomes.size() == 1 && s.drives[0].phase == DrivePhase::WaitingForBlank) c.Cancel();
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << ::testing::PrintToString(messages);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(Has(messages, "disc 2 of 2: insert a blank disc into D")) << ::testing::PrintToString(messages);
  const TSetJobState stopped = c.Poll();
  EXPECT_TRUE(stopped.cancelled);
  EXPECT_FALSE(stopped.succeeded);
  // The cancel keeps disc 1 verified and leaves disc 2 planned.
  EXPECT_EQ(States(c), (std::vector<DiscState>{DiscState::Verified, DiscState::Planned}));

  // Resumed: disc 2 only.
  ASSERT_TRUE(drives_->InsertBlank(0));
  messages.clear();
  // Resume starts at the first disc that is not verified, so only disc 2 gets an outcome.
  ASSERT_TRUE(c.StartBurn(SetBurnKind::Resume, 0, one, &error)) << error;
  const TSetJobState resumed = RunToEnd(c, messages);
  EXPECT_TRUE(resumed.succeeded);
  ASSERT_EQ(resumed.outcomes.size(), 1u);
  EXPECT_EQ(resumed.outcomes[0].disc, 2);
  EXPECT_TRUE(Has(messages, "Set Box: resuming at disc 2")) << ::testing::PrintToString(messages);
  EXPECT_EQ(States(c), (std::vector<DiscState>{DiscState::Verified, DiscState::Verified}));

  // Disc 1 again, alone, from the catalogue's plan in a window opened later.
  TArchiveSetsController later(drives_->Inputs({}));
  ASSERT_TRUE(later.OpenSet("Box", &error)) << error;
  ASSERT_EQ(later.Rows().size(), 2u);
  ASSERT_TRUE(drives_->InsertBlank(0));
  // OneDisc takes a 1-based disc number. Number 3 is refused below because the set has two discs.
  ASSERT_TRUE(later.StartBurn(SetBurnKind::OneDisc, 1, one, &error)) << error;
  const TSetJobState again = RunToEnd(later, messages);
  EXPECT_TRUE(again.succeeded);
  ASSERT_EQ(again.outcomes.size(), 1u);
  EXPECT_EQ(again.outcomes[0].disc, 1);
  EXPECT_FALSE(later.StartBurn(SetBurnKind::OneDisc, 3, one, &error)) << "the set has two discs";

  // Years later a sector of one of its files goes bad: the check names that file and the catalogue keeps it.
  ASSERT_TRUE(drives_->CloseTray(0));
  std::string victim;
  // Only the album files are in content_, so the victim is an album file on disc 1. The last match
  // is kept.
  for (const FoundFile& f : later.Find("*", &error))
    if (f.disc == 1 && content_.count(f.path)) victim = f.path;
  ASSERT_FALSE(victim.empty());
  // Drive 0 holds disc 1 from the OneDisc burn, and bytes inside the victim's written copy are
  // overwritten.
  ASSERT_TRUE(drives_->Damage(0, content_[victim]));
  ASSERT_TRUE(later.StartCheck(one[0], &error)) << error;
  const TSetJobState check = RunToEnd(later, messages);
  EXPECT_FALSE(check.succeeded);
  // Only the damaged file is listed as failed.
  EXPECT_EQ(check.check.failed, std::vector<std::string>{victim});
  EXPECT_TRUE(Has(messages, victim + ": FAILED (differs)")) << ::testing::PrintToString(messages);
  // The count of files checked is not fixed here, so only the prefix is matched.
  EXPECT_TRUE(Has(messages, "Verification failed: set Box, disc 1 of 2, 1 of ")) << ::testing::PrintToString(messages);
  EXPECT_EQ(check.recorded, CheckRecord::Recorded);
  // The failed check marks disc 1 as Failed in the rows, and the catalogue's latest verification
  // of that disc names the victim.
  EXPECT_EQ(States(later), (std::vector<DiscState>{DiscState::Failed, DiscState::Verified}));
  std::unique_ptr<Catalogue> catalogue = Catalogue::Open(drives_->Catalogue(), &error);
  ASSERT_TRUE(catalogue) << error;
  EXPECT_EQ(catalogue->Verifications("Box", 1).back().failed, std::vector<std::string>{victim});
}

}  // namespace
}  // namespace archive_sets_test

/*
 * Exercises the configuration layer from three sides: TConfigTable key lookup and in-place update,
 * the mapping between a table and TQvrSettings through LoadSettings, SaveSettings and
 * DefaultSettings, and the SQLite-backed file through SaveConfigFile and LoadConfigFile. Settings
 * tests build a table and load it into a TQvrSettings, using a TConfigEnvironment that points at a
 * fresh temporary folder, then check fields; the save test goes from settings to table and back.
 * File tests check each load result and that a failed load leaves the caller's table as it was.
 * They also cover recovery after a forked child dies mid-save, and the retry loop on a locked
 * database driven by TConfigReadOptions.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "config/config_file.h"
#include "config/config_table.h"
#include "config/settings.h"

namespace fs = std::filesystem;
using namespace qvr::config;

namespace {

// Gives one test a unique directory under /tmp and deletes it with all its contents on
// destruction; path() ends in a slash, so file names can be appended directly.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp rewrites the six X characters in place, so the pattern has to be a writable array
    // rather than a string literal.
    char pattern[] = "/tmp/qvr-config-XXXXXX";
    path_ = mkdtemp(pattern);
    path_ += "/";
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing inside a destructor.
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Returns the marker "<missing>" when ReadConfigValue reports no row, so a test can tell an absent
// key from a key stored with an empty value.
std::string Value(const TConfigTable& table, const std::string& key) {
  std::string value;
  return table.ReadConfigValue(key, value) ? value : "<missing>";
}

TEST(ConfigTable, KeysAreUpperCasedComparedIgnoringCaseAndUpdatedInPlace) {
  TConfigTable table;
  // SetRows stores the rows exactly as given, so the key "c" stays lower case until a write
  // touches it.
  table.SetRows({{"c", "lower"}, {"1.13", "template"}});
  EXPECT_EQ(Value(table, "C"), "lower");  // a lower-case row written by hand still matches
  EXPECT_TRUE(table.WriteConfigValue("x.1", "a"));
  EXPECT_TRUE(table.WriteConfigValue("c", "changed"));
  // Same key as "x.1" in another case: that row is overwritten rather than duplicated, which is
  // why three rows remain and the last one holds "b" under the upper-cased key.
  EXPECT_TRUE(table.WriteConfigValue("X.1", "b"));
  ASSERT_EQ(table.Rows().size(), 3u);
  EXPECT_EQ(table.Rows()[0].C, "C");
  EXPECT_EQ(table.Rows()[0].A, "changed");
  EXPECT_EQ(table.Rows()[2].C, "X.1");
  EXPECT_EQ(table.Rows()[2].A, "b");
  EXPECT_EQ(Value(table, "nothing"), "<missing>");
}

// The folder is where the default wav subfolder gets created, and the font name becomes the
// default FontName of the print elements.
TConfigEnvironment Env(const TempFolder& folder) { return {folder.path(), "DejaVu Sans"}; }

TEST(Settings, DefaultsOfAnEmptyTable) {
  TempFolder folder;
  TQvrSettings s;
  // An empty table leaves every field at its default, and loading also creates the wav folder on
  // disk.
  LoadSettings(TConfigTable{}, Env(folder), s);
  EXPECT_FALSE(s.HasWindowTop);
  EXPECT_EQ(s.LanguageName, "ENGLISH");
  EXPECT_EQ(s.ToolbarLayout, "2;3;7;32;0;1;9;10;22;24;34;21;11");
  EXPECT_TRUE(s.ShowLog);
  EXPECT_EQ(s.DataCacheSizeMB, 32);
  EXPECT_EQ(s.DataVolumeTemplate, "Disc <#increment> <#dd><#mm><#yy>");
  EXPECT_EQ(s.WavFolder, folder.path() + "wav/");
  EXPECT_TRUE(fs::is_directory(folder.path() + "wav"));
  EXPECT_TRUE(s.UseInternalPassThrough);
  EXPECT_TRUE(s.RockRidge);
  EXPECT_EQ(s.DropOpacity, 180);
  EXPECT_TRUE(s.CloseDisc);
  EXPECT_EQ(s.ProgressTop, -10000);
  EXPECT_FALSE(s.Confirmations[kConfirmNotAudioFiles].DontAsk);
  EXPECT_TRUE(s.Confirmations[kConfirmNotAudioFiles].LastAnswer);
  EXPECT_EQ(s.PrintTitle, "Compilation Title");
  EXPECT_EQ(s.PrintElements[kPrintTitle].FontColor, 0xFFFFFF);
  EXPECT_EQ(s.PrintElements[kPrintTitle].Background, 0);
  EXPECT_EQ(s.PrintElements[kPrintPath].Background, 0x00FFFF);
  EXPECT_FALSE(s.PrintElements[kPrintPath].Shown);
  EXPECT_TRUE(s.PrintElements[kPrintName].Shown);
  EXPECT_EQ(s.PrintElements[kPrintAttributes].FontName, "DejaVu Sans");
  EXPECT_EQ(s.PrintPageColor, 0xFFFFFF);
}

TEST(Settings, StoredTextsAreReadByType) {
  TempFolder folder;
  struct Case {
    const char* key;
    const char* stored;
    std::function<std::string(const TQvrSettings&)> field;
    const char* expected;
  } cases[] = {
      {"0.8", "true", [](auto& s) { return std::to_string(s.ShowLog); }, "0"},   // only "1" is true
      {"0.9", "1", [](auto& s) { return std::to_string(s.ShowFolderSizes); }, "1"},
      {"1.0", "", [](auto& s) { return std::to_string(s.BurnProof); }, "0"},
      {"1.5", "8", [](auto& s) { return std::to_string(s.DataCacheSizeMB); }, "16"},
      {"1.20", "64", [](auto& s) { return std::to_string(s.AudioCacheSizeMB); }, "64"},
      {"1.14", "-3", [](auto& s) { return std::to_string(s.DataVolumeIncrement); }, "-3"},
      {"1.14", "12x", [](auto& s) { return std::to_string(s.DataVolumeIncrement); }, "1"},  // not a number: default
      {"4.2", "+5", [](auto& s) { return std::to_string(s.DropOpacity); }, "180"},
      {"0.1", "abc", [](auto& s) { return std::to_string(s.WindowLeft); }, "77"},  // geometry keeps its value
      {"0.1", "-20", [](auto& s) { return std::to_string(s.WindowLeft); }, "-20"},
      {"1.13", "  spaced  ", [](auto& s) { return s.DataVolumeTemplate; }, "  spaced  "},
      {"8.68", "255", [](auto& s) { return std::to_string(s.PrintPageColor); }, "255"},
      {"3.34", "1", [](auto& s) { return std::to_string(s.Confirmations[kConfirmNotAudioFiles].BoxTicked); }, "1"},
      {"8.64", "2", [](auto& s) { return std::to_string(s.PrintElements[kPrintAttributes].Alignment); }, "2"},
      {"8.31", "Mono", [](auto& s) { return s.PrintElements[kPrintSize].FontName; }, "Mono"},
  };
  // Each case gets a fresh table holding only its own key, so every other field stays at its
  // default. For example, a stored 8 for key 1.5 reads back as 16 while 64 for 1.20 is kept, and
  // "+5" or "12x" give the field's default.
  for (const Case& c : cases) {
    TConfigTable table;
    table.WriteConfigValue(c.key, c.stored);
    TQvrSettings s;
    // Preset before loading so the "abc" case can show that an unparsable geometry value leaves
    // the previous field value, not a default.
    s.WindowLeft = 77;
    LoadSettings(table, Env(folder), s);
    EXPECT_EQ(c.field(s), c.expected) << c.key << "=" << c.stored;
  }
}

TEST(Settings, WavFolderGetsTrailingSlashAndFallsBackWhenItCannotBeCreated) {
  TempFolder folder;
  fs::create_directories(folder.path() + "audio");
  // A regular file named blocker makes blocker/sub impossible to create, forcing the fallback to
  // the default wav folder.
  std::ofstream(folder.path() + "blocker") << "a file, not a folder";
  struct Case {
    std::string stored, expected;
  } cases[] = {
      {folder.path() + "audio", folder.path() + "audio/"},
      {folder.path() + "new/deep", folder.path() + "new/deep/"},
      {folder.path() + "blocker/sub", folder.path() + "wav/"},
      {"", folder.path() + "wav/"},
  };
  for (const Case& c : cases) {
    TConfigTable table;
    table.WriteConfigValue("1.34", c.stored);
    TQvrSettings s;
    LoadSettings(table, Env(folder), s);
    EXPECT_EQ(s.WavFolder, c.expected);
    // Every outcome, the fallback included, must exist as a directory afterwards.
    EXPECT_TRUE(fs::is_directory(c.expected));
  }
}

TEST(Settings, SaveWritesEveryKeyInOrderAndReadsBackTheSame) {
  TempFolder folder;
  // Starts from the defaults and changes fields of several kinds (int, string, confirmation flag,
  // print font size, bool) to check that each survives the round trip.
  TQvrSettings s = DefaultSettings(Env(folder));
  s.WindowTop = 81;
  s.LanguageName = "GERMAN";
  s.Confirmations[kConfirmDeleteAll].DontAsk = true;
  s.PrintElements[kPrintModified].FontSize = 11;
  s.Carried1_11 = 42;
  s.RockRidge = false;
  TConfigTable table;
  SaveSettings(s, Env(folder), table);

  std::vector<std::string> keys;
  for (const TConfigRow& row : table.Rows()) keys.push_back(row.C);
  // The count is the sum of the per-key-group sizes. The checks below show that 0.11 and 1.3 are
  // not written, so the indexes skip them, that group 1 ends at 1.42 on index 40, and that 8.0 to
  // 8.69 form the 70-entry print group.
  ASSERT_EQ(keys.size(), 15u + 26u + 5u + 39u + 3u + 3u + 1u + 1u + 70u + 2u);
  EXPECT_EQ(keys[0], "0.0");
  EXPECT_EQ(keys[10], "0.10");
  EXPECT_EQ(keys[11], "0.12");
  EXPECT_EQ(keys[15], "1.0");
  EXPECT_EQ(keys[18], "1.4");
  EXPECT_EQ(keys[39], "1.41");
  EXPECT_EQ(keys[40], "1.42");
  const auto print = std::find(keys.begin(), keys.end(), "8.0") - keys.begin();
  for (int i = 0; i < 70; ++i) EXPECT_EQ(keys[static_cast<std::size_t>(print + i)], "8." + std::to_string(i));
  EXPECT_EQ(keys.back(), "9.1");
  EXPECT_EQ(Value(table, "3.18"), "1");
  // Values are written as decimal text: the default page colour 0xFFFFFF is stored as 16777215.
  EXPECT_EQ(Value(table, "8.68"), "16777215");

  TQvrSettings back;
  LoadSettings(table, Env(folder), back);
  // HasWindowTop is false for an empty table and becomes true here because the saved table now
  // carries the window-top key.
  EXPECT_TRUE(back.HasWindowTop);
  EXPECT_EQ(back.WindowTop, 81);
  EXPECT_EQ(back.LanguageName, "GERMAN");
  EXPECT_TRUE(back.Confirmations[kConfirmDeleteAll].DontAsk);
  EXPECT_EQ(back.PrintElements[kPrintModified].FontSize, 11);
  EXPECT_EQ(back.Carried1_11, 42);
  EXPECT_FALSE(back.RockRidge);
}

// ---- the file ----

TConfigTable SampleTable(const std::string& marker) {
  // Three rows: a marker that tells saves apart, a template with angle-bracket text, and a value
  // holding a byte above 0x7F and a control byte; the explicit length 8 keeps every byte of the
  // last one.
  TConfigTable table;
  table.WriteConfigValue("0.4", marker);
  table.WriteConfigValue("1.13", "Disc <#increment>");
  table.WriteConfigValue("9.9", std::string("bytes \xE9\x01", 8));
  return table;
}

TEST(ConfigFile, SavesAndLoadsRowsInOrder) {
  TempFolder folder;
  const std::string path = folder.path() + kConfigFileName;
  ASSERT_TRUE(SaveConfigFile(path, SampleTable("FIRST")));
  // A second save to the same path replaces the contents instead of adding to them, so three rows
  // remain and they carry the second marker.
  ASSERT_TRUE(SaveConfigFile(path, SampleTable("SECOND")));
  TConfigTable loaded;
  ASSERT_EQ(LoadConfigFile(path, loaded), TConfigLoadResult::Loaded);
  ASSERT_EQ(loaded.Rows().size(), 3u);
  EXPECT_EQ(loaded.Rows()[0].A, "SECOND");
  EXPECT_EQ(loaded.Rows()[2].A, std::string("bytes \xE9\x01", 8));
  // No rollback journal may remain after a completed save.
  EXPECT_FALSE(fs::exists(path + "-journal"));
}

TEST(ConfigFile, MissingUnreadableAndEmptyFilesAndFirstStart) {
  TempFolder folder;
  const std::string path = folder.path() + kConfigFileName;
  TConfigTable table = SampleTable("KEPT");
  // A missing file counts as a first start, and the preloaded table keeps its rows.
  EXPECT_EQ(LoadConfigFile(path, table), TConfigLoadResult::Missing);
  EXPECT_TRUE(IsFirstStart(TConfigLoadResult::Missing));

  std::ofstream(path) << "this is not a database, it is an old binary stream";
  EXPECT_EQ(LoadConfigFile(path, table), TConfigLoadResult::Unreadable);
  EXPECT_TRUE(IsFirstStart(TConfigLoadResult::Unreadable));
  EXPECT_EQ(Value(table, "0.4"), "KEPT");  // failed loads leave the table alone

  // The first start replaces the unreadable file with an empty table.
  ASSERT_TRUE(SaveConfigFile(path, TConfigTable{}));
  EXPECT_EQ(LoadConfigFile(path, table), TConfigLoadResult::Loaded);
  EXPECT_TRUE(table.Rows().empty());
  EXPECT_FALSE(IsFirstStart(TConfigLoadResult::Loaded));

  fs::create_directory(folder.path() + "dir.cfg");
  // A directory at the path is reported as Unreadable, like a file that is not a database.
  EXPECT_EQ(LoadConfigFile(folder.path() + "dir.cfg", table), TConfigLoadResult::Unreadable);
}

TEST(ConfigFile, SaveInterruptedBeforeCommitLeavesTheOldFileReadable) {
  TempFolder folder;
  const std::string path = folder.path() + kConfigFileName;
  ASSERT_TRUE(SaveConfigFile(path, SampleTable("OLD")));

  TConfigTable big = SampleTable("NEW");
  // 5000 rows of 200 bytes give the child's transaction plenty of uncommitted pages to flush into
  // the database file.
  for (int i = 0; i < 5000; ++i) big.WriteConfigValue("7." + std::to_string(i), std::string(200, 'n'));
  // The crash runs in a child process so that the test process survives. _exit skips destructors
  // and atexit handlers, leaving the open connection and its journal behind.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Push the half-done transaction into the file itself, then die.
    SaveConfigFile(path, big, [](sqlite3* db) {
      sqlite3_db_cacheflush(db);
      _exit(0);
    });
    // Reached only if the hook was never called; exit code 1 makes the parent's WEXITSTATUS check
    // fail.
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(fs::exists(path + "-journal"));  // the crash left a hot journal behind

  TConfigTable loaded;
  // Opening a database with a hot journal rolls back the interrupted transaction, so only the
  // three old rows are seen.
  ASSERT_EQ(LoadConfigFile(path, loaded), TConfigLoadResult::Loaded);
  EXPECT_EQ(Value(loaded, "0.4"), "OLD");
  EXPECT_EQ(loaded.Rows().size(), 3u);
}

TEST(ConfigFile, LockedFileIsRetriedUntilReadable) {
  TempFolder folder;
  const std::string path = folder.path() + kConfigFileName;
  ASSERT_TRUE(SaveConfigFile(path, SampleTable("LOCKED")));
  sqlite3* locker = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &locker), SQLITE_OK);
  // An exclusive transaction on a second connection blocks readers until it commits or rolls back.
  ASSERT_EQ(sqlite3_exec(locker, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

  int pumps = 0;
  TConfigReadOptions options;
  // A zero pause keeps the retries instant; Pump is called between attempts.
  options.Pause = std::chrono::milliseconds(0);
  options.Pump = [&] {
    // The lock is released during the third pump, so the fourth attempt succeeds and no further
    // pumps happen.
    if (++pumps == 3) sqlite3_exec(locker, "COMMIT", nullptr, nullptr, nullptr);
  };
  TConfigTable loaded;
  EXPECT_EQ(LoadConfigFile(path, loaded, options), TConfigLoadResult::Loaded);
  EXPECT_EQ(pumps, 3);
  EXPECT_EQ(Value(loaded, "0.4"), "LOCKED");

  // Held for good: every attempt is made, then the start counts as a first start.
  ASSERT_EQ(sqlite3_exec(locker, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  pumps = 0;
  options.Pump = [&] { ++pumps; };
  EXPECT_EQ(LoadConfigFile(path, loaded, options), TConfigLoadResult::Locked);
  EXPECT_EQ(pumps, 100);  // between 101 attempts
  EXPECT_TRUE(IsFirstStart(TConfigLoadResult::Locked));
  // Ends the second lock and closes the connection the test opened itself.
  sqlite3_exec(locker, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(locker);
}

}  // namespace

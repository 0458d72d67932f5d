// Packing: whole files, folders on every disc that holds part of them, discs
// filled close to their capacity, files larger than a disc refused or cut into
// parts, and an estimate that the data engine's real layout never exceeds.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>

#include "qvr/archive/disc_image.h"
#include "qvr/archive/set_plan.h"
#include "test_support.h"

namespace qvr::archive {
namespace {

using data::test::TempDir;
using data::test::WriteFile;

std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Every file of the sources is on exactly one disc (or all its parts are, in
// order, covering it), each disc holds the folders of its files, and no disc
// is planned beyond the capacity.
void ExpectSound(const SetSources& sources, const SetPlan& plan) {
  std::map<std::string, uint64_t> covered;  // source -> bytes placed, parts in order
  for (std::size_t d = 0; d < plan.discs.size(); ++d) {
    const PlannedDisc& disc = plan.discs[d];
    EXPECT_LE(disc.sectors, plan.capacity) << "disc " << d + 1;
    std::set<std::string> folders;
    for (uint32_t f : disc.folders) folders.insert(plan.folders[f]);
    uint64_t bytes = 0;
    for (uint32_t i : disc.files) {
      const SourceFile& f = plan.files[i];
      for (std::string p = ParentOf(f.path); !p.empty(); p = ParentOf(p))
        EXPECT_TRUE(folders.count(p)) << f.path << " on disc " << d + 1 << " without its folder " << p;
      bytes += f.size;
    }
    EXPECT_EQ(bytes, disc.bytes);
  }
  for (const SourceFile& f : plan.files) {
    EXPECT_EQ(covered[f.source], f.offset) << f.path << " does not continue where the previous part ended";
    covered[f.source] += f.size;
  }
  for (const SourceFile& f : sources.files) EXPECT_EQ(covered[f.source], f.size) << f.source;
  std::size_t placed = 0;
  for (const PlannedDisc& d : plan.discs) placed += d.files.size();
  EXPECT_EQ(placed, plan.files.size()) << "every file goes on exactly one disc";
}

SetSources MixedSources(std::size_t files, uint64_t maxSize, uint32_t seed) {
  SetSources s;
  std::mt19937 random(seed);
  for (int a = 0; a < 20; ++a) {
    s.folders.push_back("set/f" + std::to_string(a));
    for (int b = 0; b < 5; ++b) s.folders.push_back("set/f" + std::to_string(a) + "/g" + std::to_string(b));
  }
  s.folders.insert(s.folders.begin(), "set");
  for (std::size_t i = 0; i < files; ++i) {
    // Sizes spread over orders of magnitude, as in a photo or document collection.
    const double scale = std::uniform_real_distribution<double>(0, 1)(random);
    const auto size = static_cast<uint64_t>(std::pow(static_cast<double>(maxSize), scale));
    const std::string path = "set/f" + std::to_string(i % 20) + "/g" + std::to_string(i % 7 % 5) + "/file" +
                             std::to_string(i) + ".dat";
    s.files.push_back({path, "/src/" + path, size, 1600000000, 0, 0});
  }
  return s;
}

TEST(PlanSet, FillsEveryDiscButTheLastAndKeepsFoldersOnEach) {
  const SetSources sources = MixedSources(4000, 3 << 20, 7);
  SetPlan plan;
  std::string error;
  ASSERT_EQ(PlanSet(sources, {"Mixed", 25600, false}, plan, &error), PlanOutcome::Planned) << error;  // 50 MiB discs
  ASSERT_GE(plan.discs.size(), 3u);
  ExpectSound(sources, plan);
  for (std::size_t d = 0; d + 1 < plan.discs.size(); ++d)
    EXPECT_LT(plan.Waste(d), plan.capacity / 100) << "disc " << d + 1 << " is less than 99% full";
}

TEST(PlanSet, AFileLargerThanADiscIsRefusedUnlessItMayBeCut) {
  SetSources sources;
  sources.folders = {"video", "video/empty"};
  sources.files = {{"video/film.mkv", "/src/video/film.mkv", 9'500'000, 1600000000, 0, 0},
                   {"video/notes.txt", "/src/video/notes.txt", 1000, 1600000000, 0, 0}};
  SetPlan plan;
  std::string error;
  EXPECT_EQ(PlanSet(sources, {"Films", 2048, false}, plan, &error), PlanOutcome::FileTooLarge);  // 4 MiB
  EXPECT_NE(error.find("/src/video/film.mkv is 9500000 bytes"), std::string::npos) << error;

  ASSERT_EQ(PlanSet(sources, {"Films", 2048, true}, plan, &error), PlanOutcome::Planned) << error;
  ExpectSound(sources, plan);
  std::vector<std::string> parts;
  for (const SourceFile& f : plan.files)
    if (f.part) parts.push_back(f.path);
  EXPECT_EQ(parts, (std::vector<std::string>{"video/film.mkv.part001", "video/film.mkv.part002", "video/film.mkv.part003"}));
  // The folder without files is on the first disc.
  std::set<std::string> first;
  for (uint32_t f : plan.discs[0].folders) first.insert(plan.folders[f]);
  EXPECT_TRUE(first.count("video/empty"));
}

TEST(PlanSet, MediaByNameAndBySize) {
  const struct {
    const char* text;
    uint32_t sectors;
  } good[] = {{"cd-r", 359849},     {"CD-R", 359849},        {"dvd+r", 2295104},   {"dvd-r", 2295104},
              {"dvd+r-dl", 4173824}, {"bd-r", 12219392},     {"bd-r50", 24438784}, {"bd-r100", 48878592},
              {"4M", 2048},          {"300000s", 300000},    {"1g", 524288},       {"4194304", 2048}};
  for (const auto& g : good) {
    const auto m = ParseMedium(g.text);
    ASSERT_TRUE(m) << g.text;
    EXPECT_EQ(m->sectors, g.sectors) << g.text;
  }
  for (const char* bad : {"", "floppy", "12x", "100s", "-5M", "99999999999G"}) EXPECT_FALSE(ParseMedium(bad)) << bad;
}

// The plan's estimate is an upper bound of what the data engine lays out,
// with deep folders, long names (Rock Ridge continuation) and many small files.
TEST(PlanSet, EveryPlannedDiscFitsWhenTheDataEngineLaysItOut) {
  TempDir src;
  std::vector<std::string> roots;
  std::mt19937 random(3);
  std::string deep = "tree";
  for (int level = 0; level < 10; ++level) {
    deep += "/level " + std::to_string(level) + " with a longer folder name";
    for (int i = 0; i < 30; ++i) {
      const std::string name = "f" + std::to_string(i) + (i % 3 == 0 ? std::string(180, 'n') : "") + ".txt";
      WriteFile(src / (deep + "/" + name), std::string(std::uniform_int_distribution<int>(0, 90000)(random), 'x'));
    }
  }
  SetSources sources;
  std::string error;
  ASSERT_TRUE(CollectSources({src / "tree"}, sources, &error, [](const std::string&) {})) << error;
  SetPlan plan;
  ASSERT_EQ(PlanSet(sources, {"Deep", 2000, false}, plan, &error), PlanOutcome::Planned) << error;
  ASSERT_GE(plan.discs.size(), 2u);
  ExpectSound(sources, plan);
  for (std::size_t d = 0; d < plan.discs.size(); ++d) {
    data::TDiscBurner burner;
    DiscImage image(plan, static_cast<int>(d + 1), 1600000000, src.path().string());
    ASSERT_TRUE(image.Compose(burner, &error)) << error;
    EXPECT_LE(image.Sectors(), plan.discs[d].sectors) << "disc " << d + 1 << " is larger than planned";
    EXPECT_GE(image.Sectors() + 64, plan.discs[d].sectors) << "disc " << d + 1 << ": the estimate wastes space";
  }
}

// Parts of two files of one name in different folders can share a disc; each
// entry must read its own part, not the other file's copied over it.
TEST(PlanSet, PartsOfSameNamedFilesOnOneDiscKeepTheirOwnBytes) {
  TempDir src;
  const std::size_t size = 2000 * 2048 * 11 / 10;
  WriteFile(src / "set/a/v.bin", std::string(size, 'a'));
  WriteFile(src / "set/b/v.bin", std::string(size, 'b'));
  SetSources sources;
  std::string error;
  ASSERT_TRUE(CollectSources({src / "set"}, sources, &error, [](const std::string&) {})) << error;
  SetPlan plan;
  ASSERT_EQ(PlanSet(sources, {"Twins", 2000, true}, plan, &error), PlanOutcome::Planned) << error;
  bool shared = false;
  for (std::size_t d = 0; d < plan.discs.size(); ++d) {
    data::TDiscBurner burner;
    DiscImage image(plan, static_cast<int>(d + 1), 1600000000, src.path().string());
    ASSERT_TRUE(image.Compose(burner, &error)) << error;
    std::set<std::string> sourcesOfParts;
    int parts = 0;
    for (const auto& e : burner.Tree().Files()) {
      if (e->SourcePath.find(".part") == std::string::npos) continue;
      ++parts;
      sourcesOfParts.insert(e->SourcePath);
    }
    EXPECT_EQ(sourcesOfParts.size(), static_cast<std::size_t>(parts)) << "disc " << d + 1 << ": two parts, one copy";
    shared = shared || parts > 1;
  }
  EXPECT_TRUE(shared) << "no disc holds parts of both files; the case is not shown";
}

TEST(CollectSources, NamesClashingAtTheRootAreRefused) {
  TempDir src;
  WriteFile(src / "a/photos/x.jpg", "x");
  WriteFile(src / "b/photos/y.jpg", "y");
  WriteFile(src / "c/SHA256SUMS", "mine");
  SetSources s;
  std::string error;
  EXPECT_FALSE(CollectSources({src / "a/photos", src / "b/photos"}, s, &error, [](const std::string&) {}));
  EXPECT_NE(error.find("\"photos\" is taken"), std::string::npos) << error;
  EXPECT_FALSE(CollectSources({src / "c/SHA256SUMS"}, s, &error, [](const std::string&) {}));
  EXPECT_FALSE(CollectSources({src / "missing"}, s, &error, [](const std::string&) {}));
  EXPECT_NE(error.find("missing"), std::string::npos);
  ASSERT_TRUE(CollectSources({src / "a/photos", src / "c"}, s, &error, [](const std::string&) {})) << error;
  EXPECT_EQ(s.files.size(), 2u);
  EXPECT_EQ(s.files[1].path, "c/SHA256SUMS") << "below the root the name is free";
}

}  // namespace
}  // namespace qvr::archive

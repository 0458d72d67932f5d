// Images that keep what a POSIX file system knows about their sources: the
// files' own times in every view, Rock Ridge entries, reproducible builds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <map>
#include <set>
#include <sstream>

#include "build_iso_support.h"
#include "test_support.h"

namespace qvr::data {
namespace {

namespace fs = std::filesystem;
using test::BuildIso;
using test::HaveTool;
using test::Outcome;
using test::Quote;
using test::RunTool;
using test::TempDir;
using test::WriteFile;

#define REQUIRE_TOOL(name) \
  if (!HaveTool(name)) GTEST_SKIP() << name << " is not installed"

void SetTimes(const std::string& path, int64_t modified, int64_t accessed) {
  const timespec times[2] = {{static_cast<time_t>(accessed), 0}, {static_cast<time_t>(modified), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

constexpr int64_t k2015 = 1431000000;  // 2015-05-07 UTC
constexpr int64_t k2016 = 1460000000;  // 2016-04-07 UTC
constexpr int64_t k2017 = 1490000000;  // 2017-03-20 UTC

constexpr const char* kUdfTimes = R"(
import pycdlib, sys
iso = pycdlib.PyCdlib()
iso.open(sys.argv[1])
for path in sys.argv[2:]:
    r = iso.get_record(udf_path=path)
    print(path, r.access_time.year, r.mod_time.year, r.attr_time.year)
)";

TEST(FileTimes, EveryViewShowsTheFilesOwnDates) {
  REQUIRE_TOOL("isoinfo");
  TempDir dir;
  WriteFile(dir / "src/old/report.txt", "from 2015");
  SetTimes(dir / "src/old/report.txt", k2015, k2017);
  SetTimes(dir / "src/old", k2016, k2016);
  const Outcome built = BuildIso({"-o", dir / "t.iso", "--udf", dir / "src"});
  ASSERT_EQ(built.code, 0) << built.err;

  for (const char* view : {"", "-J "}) {
    const auto l = RunTool(std::string("isoinfo ") + view + "-l -i " + Quote(dir / "t.iso"));
    EXPECT_NE(l.output.find("2015"), std::string::npos) << view << l.output;
    EXPECT_NE(l.output.find("2016"), std::string::npos) << view << l.output;
  }

  const std::string python = test::PythonWithPycdlib();
  if (!python.empty()) {
    WriteFile(dir / "times.py", kUdfTimes);
    const auto r = RunTool(python + " " + Quote(dir / "times.py") + " " + Quote(dir / "t.iso") +
                           " /src/old/report.txt /src/old");
    EXPECT_EQ(r.code, 0) << r.output;
    // Access time kept; the attribute time is the source's change time (today).
    const int thisYear = [] {
      const std::time_t now = std::time(nullptr);
      std::tm tm{};
      gmtime_r(&now, &tm);
      return tm.tm_year + 1900;
    }();
    EXPECT_NE(r.output.find("/src/old/report.txt 2017 2015 " + std::to_string(thisYear)), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("/src/old 2016 2016 "), std::string::npos) << r.output;
  }
  if (HaveTool("7z")) {
    const auto r = RunTool("7z l -slt -tudf " + Quote(dir / "t.iso"));
    const std::size_t at = r.output.find("Path = src/old/report.txt\n");
    ASSERT_NE(at, std::string::npos) << r.output;
    const std::string block = r.output.substr(at, r.output.find("\n\n", at) - at);
    EXPECT_NE(block.find("Modified = 2015-05-07"), std::string::npos) << block;
    EXPECT_NE(block.find("Accessed = 2017-03-20"), std::string::npos) << block;
  }
}

}  // namespace
}  // namespace qvr::data

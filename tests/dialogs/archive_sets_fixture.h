#pragma once
// A program folder with virtual recorders (time scale 0) for the archive sets
// window and its controller: the drives, blank discs handed in, trays closed
// again, sources written and a sector of a written file damaged.

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_sets_controller.h"
#include "qvr/vdrive/drive_set.h"
#include "qvr/vdrive/media.h"
#include "test_support.h"

namespace archive_sets_test {

using qvr::data::test::TempDir;
using qvr::data::test::WriteFile;

// Pseudo-random bytes: every file of a set differs from every other.
inline std::string Random(std::size_t size, uint32_t seed) {
  std::string data(size, '\0');
  uint32_t x = 2463534242u + seed * 7919u;
  for (char& c : data) x ^= x << 13, x ^= x >> 17, x ^= x << 5, c = static_cast<char>(x);
  return data;
}

class VirtualDrives {
 public:
  // The engine reads drives.ini once per process: every test of a binary shares the drives.
  explicit VirtualDrives(int count) {
    std::string ini = "[settings]\ntime_scale=0\n";
    for (int i = 0; i < count; ++i) ini += "[drive" + std::to_string(i) + "]\nvendor=QVR\n";
    WriteFile(home_ / "vdrive/drives.ini", ini);
    setenv("QUORVELLA_HOME", home_.path().c_str(), 1);
    unsetenv("QVR_VDRIVE_TIME_SCALE");
    set_ = std::make_unique<qvr::vdrive::DriveSet>(home_ / "vdrive");
    for (int i = 0; i < count; ++i) names_.push_back(std::string(1, set_->LetterOf(static_cast<std::size_t>(i))));
  }

  // The inputs the program would hand over, for paths.
  TArchiveSetsInputs Inputs(std::vector<std::string> paths) const {
    const char* bin = std::getenv("QVR_BIN_DIR");
    TArchiveSetsInputs in;
    in.paths = std::move(paths);
    in.drives = names_;
    in.programFolder = home_.path().string() + "/";
    in.aspiLibrary = std::string(bin ? bin : ".") + "/libwnaspi32.so";
    in.waitScale = 0;
    return in;
  }
  const std::vector<std::string>& Names() const { return names_; }
  std::string Home() const { return home_.path().string(); }
  std::string Catalogue() const { return home_ / "archive-sets.db"; }
  void ForgetCatalogue() const { std::filesystem::remove(Catalogue()); }

  bool InsertBlank(int drive, const std::string& medium = "cd-r") {
    std::string error;
    return set_->At(static_cast<std::size_t>(drive))->Insert(*qvr::vdrive::MediaKindFromName(medium), {}, &error);
  }
  // Takes the written disc back in, as a user pushing the tray does.
  bool CloseTray(int drive) {
    const uint8_t load[6] = {0x1B, 0, 0, 0, 0x03, 0};
    return set_->At(static_cast<std::size_t>(drive))
        ->Execute(load, nullptr, 0, qvr::vdrive::DataDirection::kNone)
        .Good();
  }
  // Overwrites bytes inside the first sector of the written copy of content on the drive's disc.
  bool Damage(int drive, const std::string& content) {
    const std::string file = home_ / ("vdrive/drive" + std::to_string(drive) + ".disc");
    std::ifstream in(file, std::ios::binary);
    const std::string disc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t at = disc.find(content.substr(0, 256));
    if (at == std::string::npos) return false;
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(at + 100));
    out.write("DAMAGED", 7);
    return out.good();
  }

 private:
  TempDir home_;
  std::unique_ptr<qvr::vdrive::DriveSet> set_;
  std::vector<std::string> names_;
};

}  // namespace archive_sets_test

/*
 * Keeps the list of virtual drives for one folder and stores it in a drives.ini file there, beside
 * the drives' discs. The constructor creates the folder and calls Load. When there is no file,
 * Load makes a default drive 0 and saves at once. Load reads the [settings] time_scale and the
 * [driveN] identity keys, and Save writes them back through a temporary file that is renamed over
 * the old one. Drives are found by index or by letter, and letters come after any real /dev/srN
 * drives. TimeScale lets an environment variable win, and otherwise rereads the file only when its
 * modification time changes.
 */
#include "qvr/vdrive/drive_set.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "qvr/platform/own_files.h"
#include "qvr/platform/program_folder.h"

namespace qvr::vdrive {

namespace fs = std::filesystem;

namespace {

// Strips spaces, tabs and carriage returns from both ends, so CRLF files parse like LF ones; a
// blank line becomes empty.
std::string Trim(const std::string& s) {
  std::size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  std::size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// Counts /dev entries named sr followed by one or more digits, such as sr0 or sr12 but not sr or
// srx; a /dev that cannot be opened counts as 0.
int RealOpticalDrives() {
  int count = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/dev", ec)) {
    std::string name = entry.path().filename().string();
    if (name.size() > 2 && name.rfind("sr", 0) == 0 &&
        std::all_of(name.begin() + 2, name.end(), [](unsigned char c) { return std::isdigit(c); }))
      ++count;
  }
  return count;
}

}  // namespace

// The trailing slash lets later paths be built by plain concatenation; a failure to create the
// folder is ignored here.
DriveSet::DriveSet(std::string folder) : folder_(platform::WithTrailingSlash(std::move(folder))) {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  Load();
}

DriveSet::~DriveSet() = default;

// One shared set in the program folder, built on first use; a function-local static is initialised
// once even if the first calls are concurrent.
DriveSet& DriveSet::Default() {
  static DriveSet set(platform::ProgramFolder() + "vdrive/");
  return set;
}

void DriveSet::Load() {
  std::ifstream in(folder_ + "drives.ini");
  if (!in) {
    // With no list yet, start with one default drive 0 and write the file so it exists next time.
    drives_.push_back(std::make_unique<Drive>(*this, 0, DriveIdentity{}, folder_));
    Save();
    return;
  }
  std::map<int, DriveIdentity> declared;
  std::string section, line;
  while (std::getline(in, line)) {
    // Text after the first ';' is a comment, and lines starting with '#' are skipped.
    line = Trim(line.substr(0, line.find(';')));
    if (line.empty() || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      // A [driveN] header declares drive N even with no keys; atoi gives 0 for [drive] or
      // [drivex], so those map to drive 0.
      if (section.rfind("drive", 0) == 0) declared[std::atoi(section.c_str() + 5)];
      continue;
    }
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    if (section == "settings" && key == "time_scale") {
      char* end = nullptr;
      double scale = std::strtod(value.c_str(), &end);
      // Negative or non-numeric values keep the previous scale; trailing text after the number is
      // tolerated here, unlike in ParseScale.
      if (end != value.c_str() && scale >= 0) time_scale_ = scale;
    } else if (section.rfind("drive", 0) == 0) {
      DriveIdentity& id = declared[std::atoi(section.c_str() + 5)];
      // Identity fields are cut to 8, 16, 4 and 20 characters, and unknown keys are ignored.
      if (key == "vendor") id.vendor = value.substr(0, 8);
      else if (key == "product") id.product = value.substr(0, 16);
      else if (key == "revision") id.revision = value.substr(0, 4);
      else if (key == "serial") id.serial = value.substr(0, 20);
    }
  }
  // Drives are numbered 0, 1, ... without gaps; at most 8 targets on the adapter.
  for (int i = 0; i < 8 && declared.count(i); ++i) {
    drives_.push_back(std::make_unique<Drive>(*this, i, declared[i], folder_));
  }
  // With no drive 0 declared, for example only [drive1], the loop adds nothing and a default drive
  // 0 is used; the file is not rewritten.
  if (drives_.empty()) drives_.push_back(std::make_unique<Drive>(*this, 0, DriveIdentity{}, folder_));
}

void DriveSet::Save() const {
  std::ostringstream out;
  out << "; Virtual recorders of Quorvella. Each drive keeps its disc beside this file.\n";
  out << "[settings]\ntime_scale=" << time_scale_ << "\n";
  for (const auto& drive : drives_) {
    const DriveIdentity& id = drive->Identity();
    out << "\n[drive" << drive->Index() << "]\nvendor=" << id.vendor << "\nproduct=" << id.product
        << "\nrevision=" << id.revision << "\n";
    // An empty serial is left out of the file.
    if (!id.serial.empty()) out << "serial=" << id.serial << "\n";
  }
  std::string tmp = folder_ + "drives.ini.tmp";
  // A list that could not be written whole must not replace the good one.
  if (!platform::WriteOwnFile(tmp, out.str())) {
    ::unlink(tmp.c_str());
    return;
  }
  std::error_code ec;
  // A failed rename is ignored, which leaves the old list and the temporary file in place.
  fs::rename(tmp, folder_ + "drives.ini", ec);
}

// An index out of range gives null.
Drive* DriveSet::At(std::size_t index) const { return index < drives_.size() ? drives_[index].get() : nullptr; }

Drive* DriveSet::Find(const std::string& name) const {
  if (name.empty()) return nullptr;
  // A name made only of digits is an index, so "1" is the second drive.
  if (std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); })) {
    return At(static_cast<std::size_t>(std::atoi(name.c_str())));
  }
  // Otherwise the name must be one letter with an optional colon, such as "e" or "E:", compared
  // without regard to case.
  if (name.size() == 1 || (name.size() == 2 && name[1] == ':')) {
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    for (std::size_t i = 0; i < drives_.size(); ++i) {
      if (LetterOf(i) == letter) return drives_[i].get();
    }
  }
  return nullptr;
}

char DriveSet::LetterOf(std::size_t index) const {
  // Letters start at D plus the number of real drives: with only /dev/sr0, drive 0 is E and drive
  // 1 is F, and anything past Z is '?'. /dev is scanned again on every call.
  int letter = 'D' + RealOpticalDrives() + static_cast<int>(index);
  return letter > 'Z' ? '?' : static_cast<char>(letter);
}

namespace {

// The whole text must be a number, so "2x" and "-1" are refused.
bool ParseScale(const std::string& text, double& out) {
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || value < 0) return false;
  out = value;
  return true;
}

}  // namespace

double DriveSet::TimeScale() const {
  // A valid environment value overrides the file; an invalid one falls through to the file.
  if (const char* env = std::getenv("QVR_VDRIVE_TIME_SCALE")) {
    double scale = 0;
    if (ParseScale(env, scale)) return scale;
  }
  struct stat st {};
  std::string ini = folder_ + "drives.ini";
  if (::stat(ini.c_str(), &st) == 0) {
    // Nanosecond mtime catches edits made while the program runs; both cached members change
    // inside this const method.
    std::int64_t mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (mtime != ini_mtime_ns_) {
      ini_mtime_ns_ = mtime;
      std::ifstream in(ini);
      std::string section;
      for (std::string line; std::getline(in, line);) {
        line = Trim(line.substr(0, line.find(';')));
        // The section is kept with its brackets, so it is compared with "[settings]"; a missing or
        // bad time_scale keeps the last value.
        if (!line.empty() && line.front() == '[') section = line;
        std::size_t eq = line.find('=');
        if (section == "[settings]" && eq != std::string::npos && Trim(line.substr(0, eq)) == "time_scale") {
          double scale = 0;
          if (ParseScale(Trim(line.substr(eq + 1)), scale)) time_scale_ = scale;
        }
      }
    }
  }
  return time_scale_;
}

void DriveSet::SetTimeScale(double scale) {
  // Negative scales become 0, and the list is saved at once.
  time_scale_ = scale < 0 ? 0 : scale;
  Save();
}

}  // namespace qvr::vdrive

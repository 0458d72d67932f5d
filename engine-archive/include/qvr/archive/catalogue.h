#pragma once
// The catalogue of archive sets: an SQLite file in the program folder with
// every set, its discs, the files on each disc with their digests, and every
// verification of a disc (when, the outcome, the files that failed). A set
// is stored whole when planned, so a later run re-burns one disc or resumes
// the set without planning again.
//
// One object per thread, or guarded by the caller: SQLite handles are not
// shared between threads here.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qvr/archive/set_plan.h"

struct sqlite3;

namespace qvr::archive {

inline constexpr const char* kCatalogueName = "archive-sets.db";

enum class DiscState { Planned, Written, Verified, Failed };
const char* DiscStateName(DiscState s);

struct CatalogueDisc {
  int number = 0;
  DiscState state = DiscState::Planned;
  std::string label;
  int64_t writtenAt = 0;
};

struct Verification {
  int disc = 0;
  int64_t at = 0;
  bool passed = false;
  uint32_t files = 0;
  std::vector<std::string> failed;  // paths on the disc
};

struct FoundFile {
  std::string set;
  int disc = 0;
  std::string path;
};

class Catalogue {
 public:
  ~Catalogue();
  Catalogue(const Catalogue&) = delete;
  Catalogue& operator=(const Catalogue&) = delete;

  // Opens (creating when missing) the catalogue file; nothing with error set
  // when it cannot be opened or is not a catalogue.
  static std::unique_ptr<Catalogue> Open(const std::string& file, std::string* error);

  bool HasSet(const std::string& name);
  // Every set's name, in order of name.
  std::vector<std::string> SetNames();
  // Stores a new set with its plan (every disc Planned); false when the name is taken.
  bool AddSet(const SetPlan& plan, const std::string& medium, int64_t created, std::string* error);
  // The plan as stored (capacity, files with their sources, discs) and the medium's name.
  bool LoadSet(const std::string& name, SetPlan& plan, std::string* medium, std::string* error);
  std::vector<CatalogueDisc> Discs(const std::string& set);

  // A disc was written (its label, when) and the digests its lists carry.
  bool RecordWritten(const std::string& set, int disc, const std::string& label, int64_t at,
                     const std::vector<std::pair<uint32_t, std::string>>& digests, std::string* error);
  // A verification's outcome; the disc becomes Verified or Failed.
  bool RecordVerification(const std::string& set, const Verification& v, std::string* error);
  std::vector<Verification> Verifications(const std::string& set, int disc);
  // The digest of each planned file of a disc ("" when not written yet), in plan order.
  std::vector<std::string> Digests(const std::string& set, int disc);

  // Files whose path contains pattern (case-insensitive), or matches it when it
  // holds * or ? (a glob on the whole path or on the name), in set, disc, path order.
  std::vector<FoundFile> Find(const std::string& pattern);

 private:
  explicit Catalogue(sqlite3* db) : db_(db) {}
  bool Exec(const char* sql, std::string* error);
  int64_t SetId(const std::string& name);
  sqlite3* db_;
};

}  // namespace qvr::archive

/*
 * Keeps archive sets in an SQLite file: each set's discs, the folders and files planned onto them,
 * the SHA-256 of each written file and a history of disc checks. AddSet stores a SetPlan in one
 * transaction, and LoadSet rebuilds that plan from the rows. RecordWritten and RecordVerification
 * move a disc's state from planned to written, then to verified or failed. Every query goes
 * through Statement, and each call looks its set up by name through SetId, so an unknown name
 * gives id -1 and matches no rows. Writers take an immediate transaction and roll back when any
 * step fails.
 */
#include "qvr/archive/catalogue.h"

#include <sqlite3.h>

#include <map>

namespace qvr::archive {

namespace {

// Applied on every Open, and IF NOT EXISTS makes that a no-op on a catalogue already set up. A
// file row's seq is its index in the plan's file list, its disc is 1-based, and its sha256 stays
// empty until the disc is recorded as written.
const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS sets(id INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL, medium TEXT NOT NULL,"
    " capacity INTEGER NOT NULL, created INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS discs(set_id INTEGER NOT NULL, number INTEGER NOT NULL, state TEXT NOT NULL,"
    " label TEXT NOT NULL DEFAULT '', written_at INTEGER NOT NULL DEFAULT 0, bytes INTEGER NOT NULL,"
    " sectors INTEGER NOT NULL, PRIMARY KEY(set_id, number));"
    "CREATE TABLE IF NOT EXISTS folders(set_id INTEGER NOT NULL, disc INTEGER NOT NULL, path TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS files(id INTEGER PRIMARY KEY, set_id INTEGER NOT NULL, disc INTEGER NOT NULL,"
    " seq INTEGER NOT NULL, path TEXT NOT NULL, source TEXT NOT NULL, size INTEGER NOT NULL, mtime INTEGER NOT NULL,"
    " offset INTEGER NOT NULL, part INTEGER NOT NULL, sha256 TEXT NOT NULL DEFAULT '');"
    "CREATE INDEX IF NOT EXISTS files_by_disc ON files(set_id, disc, seq);"
    "CREATE TABLE IF NOT EXISTS verifications(id INTEGER PRIMARY KEY, set_id INTEGER NOT NULL, disc INTEGER NOT NULL,"
    " at INTEGER NOT NULL, passed INTEGER NOT NULL, files INTEGER NOT NULL, failed TEXT NOT NULL);";

// A prepared statement that finalizes itself.
class Statement {
 public:
  // A statement that fails to prepare gives ok() false, and Step and Run then return false without
  // touching SQLite, so callers can chain Bind calls and check only the result.
  Statement(sqlite3* db, const char* sql) { ok_ = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) == SQLITE_OK; }
  ~Statement() { sqlite3_finalize(s_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool ok() const { return ok_; }
  Statement& Bind(int i, int64_t v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  Statement& Bind(int i, const std::string& v) {
    sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // Step does not reset, so a loop can read row after row; false means either the rows are
  // exhausted or an error occurred.
  bool Step() { return ok_ && sqlite3_step(s_) == SQLITE_ROW; }
  // Run resets after stepping so the same statement can be bound and run again, as AddSet does
  // once per disc, folder and file.
  bool Run() {
    if (!ok_) return false;
    const int rc = sqlite3_step(s_);
    sqlite3_reset(s_);
    return rc == SQLITE_DONE;
  }
  void Reset() { sqlite3_reset(s_); }
  int64_t Int(int col) const { return sqlite3_column_int64(s_, col); }
  // Copies by byte count rather than up to a NUL; a NULL column gives an empty string.
  std::string Text(int col) const {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
    return t ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(s_, col))) : std::string();
  }

 private:
  sqlite3_stmt* s_ = nullptr;
  bool ok_ = false;
};

// Any text other than the three names below, including 'planned', maps to Planned.
DiscState StateFromName(const std::string& s) {
  if (s == "written") return DiscState::Written;
  if (s == "verified") return DiscState::Verified;
  if (s == "failed") return DiscState::Failed;
  return DiscState::Planned;
}

}  // namespace

const char* DiscStateName(DiscState s) {
  switch (s) {
    case DiscState::Written: return "written";
    case DiscState::Verified: return "verified";
    case DiscState::Failed: return "failed";
    default: return "planned";
  }
}

Catalogue::~Catalogue() { sqlite3_close(db_); }

// Returns null on failure and fills error if one is given; sqlite3_open_v2 can hand back a handle
// even when it fails, and that handle must be closed, while a null handle means it could not
// allocate.
std::unique_ptr<Catalogue> Catalogue::Open(const std::string& file, std::string* error) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    if (error) *error = "cannot open the catalogue " + file + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(db);
    return nullptr;
  }
  // Several processes (a burn and a search) may use the file at once.
  sqlite3_busy_timeout(db, 10000);
  // From here the Catalogue destructor closes the handle, so the early return below needs no close
  // of its own.
  std::unique_ptr<Catalogue> c(new Catalogue(db));
  std::string why;
  if (!c->Exec(kSchema, &why)) {
    if (error) *error = "cannot use the catalogue " + file + ": " + why;
    return nullptr;
  }
  return c;
}

bool Catalogue::Exec(const char* sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  if (error) *error = message ? message : "unknown error";
  sqlite3_free(message);
  return false;
}

int64_t Catalogue::SetId(const std::string& name) {
  Statement s(db_, "SELECT id FROM sets WHERE name = ?1");
  s.Bind(1, name);
  return s.Step() ? s.Int(0) : -1;
}

bool Catalogue::HasSet(const std::string& name) { return SetId(name) >= 0; }

std::vector<std::string> Catalogue::SetNames() {
  std::vector<std::string> out;
  Statement s(db_, "SELECT name FROM sets ORDER BY name");
  while (s.Step()) out.push_back(s.Text(0));
  return out;
}

// Refuses a name that is already present before the transaction starts. Plan disc n becomes disc
// number n+1, and each file row keeps i, its index in plan.files, as seq, the key that LoadSet and
// RecordWritten rely on.
bool Catalogue::AddSet(const SetPlan& plan, const std::string& medium, int64_t created, std::string* error) {
  if (HasSet(plan.setName)) {
    if (error) *error = "the catalogue holds a set named \"" + plan.setName + "\" already";
    return false;
  }
  if (!Exec("BEGIN IMMEDIATE", error)) return false;
  // Records SQLite's message only when no earlier step wrote one, then undoes every insert so far,
  // so a half-added set never remains.
  auto fail = [&] {
    if (error && error->empty()) *error = sqlite3_errmsg(db_);
    Exec("ROLLBACK", nullptr);
    return false;
  };
  Statement set(db_, "INSERT INTO sets(name, medium, capacity, created) VALUES(?1, ?2, ?3, ?4)");
  if (!set.Bind(1, plan.setName).Bind(2, medium).Bind(3, plan.capacity).Bind(4, created).Run()) return fail();
  const int64_t id = sqlite3_last_insert_rowid(db_);
  Statement disc(db_, "INSERT INTO discs(set_id, number, state, bytes, sectors) VALUES(?1, ?2, 'planned', ?3, ?4)");
  Statement folder(db_, "INSERT INTO folders(set_id, disc, path) VALUES(?1, ?2, ?3)");
  Statement file(db_,
                 "INSERT INTO files(set_id, disc, seq, path, source, size, mtime, offset, part)"
                 " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  for (std::size_t n = 0; n < plan.discs.size(); ++n) {
    const PlannedDisc& d = plan.discs[n];
    const auto number = static_cast<int64_t>(n + 1);
    if (!disc.Bind(1, id).Bind(2, number).Bind(3, static_cast<int64_t>(d.bytes)).Bind(4, d.sectors).Run())
      return fail();
    // A folder that appears on two discs is stored once for each disc, as its path.
    for (uint32_t f : d.folders)
      if (!folder.Bind(1, id).Bind(2, number).Bind(3, plan.folders[f]).Run()) return fail();
    for (uint32_t i : d.files) {
      const SourceFile& f = plan.files[i];
      if (!file.Bind(1, id).Bind(2, number).Bind(3, i).Bind(4, f.path).Bind(5, f.source)
               .Bind(6, static_cast<int64_t>(f.size)).Bind(7, f.mtime).Bind(8, static_cast<int64_t>(f.offset))
               .Bind(9, f.part).Run())
        return fail();
    }
  }
  // A failed COMMIT still rolls back through fail.
  return Exec("COMMIT", error) || fail();
}

// Resets plan first, so after a failure it holds whatever was read before the error. Discs must be
// numbered 1, 2, 3 with no gap: rows 1, 2, 4 fail at the third row, where 3 is expected.
bool Catalogue::LoadSet(const std::string& name, SetPlan& plan, std::string* medium, std::string* error) {
  plan = {};
  Statement set(db_, "SELECT id, medium, capacity FROM sets WHERE name = ?1");
  set.Bind(1, name);
  if (!set.Step()) {
    if (error) *error = "the catalogue holds no set named \"" + name + "\"";
    return false;
  }
  const int64_t id = set.Int(0);
  if (medium) *medium = set.Text(1);
  plan.setName = name;
  plan.capacity = static_cast<uint32_t>(set.Int(2));
  Statement discs(db_, "SELECT number, bytes, sectors FROM discs WHERE set_id = ?1 ORDER BY number");
  discs.Bind(1, id);
  while (discs.Step()) {
    if (discs.Int(0) != static_cast<int64_t>(plan.discs.size() + 1)) {
      if (error) *error = "the catalogue's set \"" + name + "\" lacks a disc";
      return false;
    }
    PlannedDisc d;
    d.bytes = static_cast<uint64_t>(discs.Int(1));
    d.sectors = static_cast<uint32_t>(discs.Int(2));
    plan.discs.push_back(std::move(d));
  }
  // Maps a stored 1-based disc number to its PlannedDisc, rejecting any number outside 1..discs.
  auto discOf = [&](int64_t n, PlannedDisc*& out) {
    if (n < 1 || n > static_cast<int64_t>(plan.discs.size())) {
      if (error) *error = "the catalogue's set \"" + name + "\" is damaged";
      return false;
    }
    out = &plan.discs[static_cast<std::size_t>(n - 1)];
    return true;
  };
  Statement folders(db_, "SELECT disc, path FROM folders WHERE set_id = ?1 ORDER BY disc, path");
  folders.Bind(1, id);
  std::map<std::string, uint32_t> folderIndex;
  while (folders.Step()) {
    PlannedDisc* d = nullptr;
    if (!discOf(folders.Int(0), d)) return false;
    // Folder paths are deduplicated across discs: a path seen on disc 1 and again on disc 3 gets
    // one index in plan.folders, and both discs' lists share it. Indices are assigned in (disc,
    // path) order.
    const auto [it, added] = folderIndex.emplace(folders.Text(1), static_cast<uint32_t>(plan.folders.size()));
    if (added) plan.folders.push_back(it->first);
    d->folders.push_back(it->second);
  }
  // Each file keeps its place in the plan (seq), which the digests are recorded by.
  Statement count(db_, "SELECT count(*), coalesce(max(seq), -1) FROM files WHERE set_id = ?1");
  count.Bind(1, id);
  // Seqs 0..n-1 give count n and max n-1. Seqs 0, 1, 3 give count 3 and max 3, and the set is
  // refused. A set with no files gives 0 and -1 and passes.
  if (!count.Step() || count.Int(0) != count.Int(1) + 1) {
    if (error) *error = "the catalogue's set \"" + name + "\" is damaged";
    return false;
  }
  plan.files.resize(static_cast<std::size_t>(count.Int(0)));
  Statement files(db_,
                  "SELECT disc, seq, path, source, size, mtime, offset, part FROM files WHERE set_id = ?1"
                  " ORDER BY disc, seq");
  files.Bind(1, id);
  while (files.Step()) {
    PlannedDisc* d = nullptr;
    const int64_t seq = files.Int(1);
    if (!discOf(files.Int(0), d) || seq < 0 || seq >= static_cast<int64_t>(plan.files.size())) {
      if (error) *error = "the catalogue's set \"" + name + "\" is damaged";
      return false;
    }
    // Rows arrive by disc, then seq, so each disc's list is in plan order; the file itself lands
    // at its seq slot, not in read order.
    d->files.push_back(static_cast<uint32_t>(seq));
    plan.files[static_cast<std::size_t>(seq)] = {files.Text(2), files.Text(3), static_cast<uint64_t>(files.Int(4)),
                                                 files.Int(5), static_cast<uint64_t>(files.Int(6)),
                                                 static_cast<uint32_t>(files.Int(7))};
  }
  return true;
}

// An unknown set gives id -1 and so an empty list.
std::vector<CatalogueDisc> Catalogue::Discs(const std::string& set) {
  std::vector<CatalogueDisc> out;
  Statement s(db_, "SELECT number, state, label, written_at FROM discs WHERE set_id = ?1 ORDER BY number");
  s.Bind(1, SetId(set));
  while (s.Step()) out.push_back({static_cast<int>(s.Int(0)), StateFromName(s.Text(1)), s.Text(2), s.Int(3)});
  return out;
}

// Each pair in digests is a file's seq and its hex digest. Once one update fails the rest are
// skipped, and the whole batch rolls back, disc state included.
bool Catalogue::RecordWritten(const std::string& set, int disc, const std::string& label, int64_t at,
                              const std::vector<std::pair<uint32_t, std::string>>& digests, std::string* error) {
  const int64_t id = SetId(set);
  if (!Exec("BEGIN IMMEDIATE", error)) return false;
  Statement d(db_, "UPDATE discs SET state = 'written', label = ?3, written_at = ?4 WHERE set_id = ?1 AND number = ?2");
  bool ok = d.Bind(1, id).Bind(2, disc).Bind(3, label).Bind(4, at).Run();
  Statement f(db_, "UPDATE files SET sha256 = ?4 WHERE set_id = ?1 AND disc = ?2 AND seq = ?3");
  for (const auto& [seq, digest] : digests) ok = ok && f.Bind(1, id).Bind(2, disc).Bind(3, seq).Bind(4, digest).Run();
  if (ok && Exec("COMMIT", error)) return true;
  if (error && error->empty()) *error = sqlite3_errmsg(db_);
  Exec("ROLLBACK", nullptr);
  return false;
}

// Appends to the history and sets the disc's state in one transaction, so the two change together.
// Failed paths are stored one per line, each followed by a newline.
bool Catalogue::RecordVerification(const std::string& set, const Verification& v, std::string* error) {
  const int64_t id = SetId(set);
  std::string failed;
  for (const std::string& p : v.failed) failed += p + "\n";
  if (!Exec("BEGIN IMMEDIATE", error)) return false;
  Statement ins(db_, "INSERT INTO verifications(set_id, disc, at, passed, files, failed) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
  Statement d(db_, "UPDATE discs SET state = ?3 WHERE set_id = ?1 AND number = ?2");
  const bool ok = ins.Bind(1, id).Bind(2, v.disc).Bind(3, v.at).Bind(4, v.passed ? 1 : 0).Bind(5, v.files)
                      .Bind(6, failed).Run() &&
                  d.Bind(1, id).Bind(2, v.disc).Bind(3, std::string(v.passed ? "verified" : "failed")).Run();
  if (ok && Exec("COMMIT", error)) return true;
  if (error && error->empty()) *error = sqlite3_errmsg(db_);
  Exec("ROLLBACK", nullptr);
  return false;
}

std::vector<Verification> Catalogue::Verifications(const std::string& set, int disc) {
  std::vector<Verification> out;
  Statement s(db_, "SELECT at, passed, files, failed FROM verifications WHERE set_id = ?1 AND disc = ?2 ORDER BY id");
  s.Bind(1, SetId(set)).Bind(2, disc);
  while (s.Step()) {
    Verification v{disc, s.Int(0), s.Int(1) != 0, static_cast<uint32_t>(s.Int(2)), {}};
    const std::string failed = s.Text(3);
    // Each stored path ends in a newline, so splitting at every newline recovers them all:
    // "a\nb\n" gives a and b, and an empty text gives none.
    for (std::size_t at = 0, end; (end = failed.find('\n', at)) != std::string::npos; at = end + 1)
      v.failed.push_back(failed.substr(at, end - at));
    out.push_back(std::move(v));
  }
  return out;
}

std::vector<std::string> Catalogue::Digests(const std::string& set, int disc) {
  std::vector<std::string> out;
  // One digest per file of the disc, in plan order; files not yet written give the empty default.
  Statement s(db_, "SELECT sha256 FROM files WHERE set_id = ?1 AND disc = ?2 ORDER BY seq");
  s.Bind(1, SetId(set)).Bind(2, disc);
  while (s.Step()) out.push_back(s.Text(0));
  return out;
}

// A pattern containing *, ? or [ is a case-sensitive GLOB. It matches the whole path or any tail
// after a slash, so b?.txt matches a/b1.txt. Any other pattern is a case-insensitive substring
// search.
std::vector<FoundFile> Catalogue::Find(const std::string& pattern) {
  std::vector<FoundFile> out;
  const bool glob = pattern.find_first_of("*?[") != std::string::npos;
  Statement s(db_, glob ? "SELECT sets.name, files.disc, files.path FROM files JOIN sets ON sets.id = files.set_id"
                          " WHERE files.path GLOB ?1 OR files.path GLOB '*/' || ?1"
                          " ORDER BY sets.name, files.disc, files.path"
                        : "SELECT sets.name, files.disc, files.path FROM files JOIN sets ON sets.id = files.set_id"
                          " WHERE instr(lower(files.path), lower(?1)) > 0"
                          " ORDER BY sets.name, files.disc, files.path");
  s.Bind(1, pattern);
  while (s.Step()) out.push_back({s.Text(0), static_cast<int>(s.Int(1)), s.Text(2)});
  return out;
}

}  // namespace qvr::archive

/*
 * Stores a compilation as an SQLite project file and reads it back. EncodeTree flattens the root's
 * children into a byte stream headed by kTreeMagic. WriteDatabase stores that stream and the
 * volume name as ProjectTable rows C = 1 and C = 2 in one transaction, and SaveProjectFile does
 * this on a ".saving" file before renaming it over the target. On reading, ReadProjectTable sorts
 * failures into TProjectError, checking the file system first and SQLite second. LoadProjectFile
 * returns the raw rows, while OpenProjectFile also runs DecodeTree, whose TReader checks every
 * read against the bytes left.
 */
#include "compilation/project_file.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <QFile>
#include <cstdio>
#include <cstring>

namespace qvr::app {

namespace {

// First bytes of every stream; DecodeTree refuses a stream that starts otherwise.
constexpr char kTreeMagic[8] = {'Q', 'V', 'R', 'T', 'R', 'E', 'E', '1'};
// Bounds GetNode's recursion, so a damaged stream nesting too deep fails instead of exhausting the
// stack.
constexpr int kMaxDepth = 512;

// Writes T's bytes in host order with no padding or tag.
template <typename T>
void Put(QByteArray& out, T value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));  // the build targets little-endian machines only
  out.append(bytes, sizeof(T));
}

// The prefix counts UTF-8 bytes, not characters, and no terminator follows.
void PutString(QByteArray& out, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  Put<uint32_t>(out, static_cast<uint32_t>(utf8.size()));
  out.append(utf8);
}

// Pre-order: the record, the child count, then each child's whole subtree. The fixed part is
// 4+8+4+4+8+8 bytes plus 4 flag bytes, 40 in all.
void PutNode(QByteArray& out, const TQueueNode& node) {
  const TQueueItem& item = node.Item;
  PutString(out, item.Name);
  PutString(out, item.SourcePath);
  PutString(out, item.TypeName);
  Put<int32_t>(out, item.Attributes);
  Put<double>(out, item.Modified);
  Put<int32_t>(out, item.OpenImageIndex);
  Put<int32_t>(out, item.ImageIndex);
  Put<uint64_t>(out, item.Size);
  Put<double>(out, item.Duration);
  Put<uint8_t>(out, item.IsFolder);
  Put<uint8_t>(out, item.IconsLoaded);
  Put<uint8_t>(out, item.InfoLoaded);
  Put<uint8_t>(out, item.IsAudio);
  Put<uint32_t>(out, static_cast<uint32_t>(node.Children.size()));
  for (const auto& child : node.Children) PutNode(out, *child);
}

// Reads forward through an array it only references, so the array must outlive the reader. Each
// getter checks the bytes left first and returns false instead of reading past the end.
class TReader {
 public:
  explicit TReader(const QByteArray& data) : data_(data) {}
  template <typename T>
  bool Get(T& value) {
    if (data_.size() - pos_ < static_cast<qsizetype>(sizeof(T))) return false;
    std::memcpy(&value, data_.constData() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return true;
  }
  bool GetString(QString& text) {
    uint32_t length = 0;
    if (!Get(length) || data_.size() - pos_ < static_cast<qsizetype>(length)) return false;
    text = QString::fromUtf8(data_.constData() + pos_, length);
    pos_ += length;
    return true;
  }
  // Skips count bytes and reports whether they match the start of kTreeMagic; count must not
  // exceed the magic's size.
  bool GetBytes(int count) {
    if (data_.size() - pos_ < count) return false;
    const bool same = std::memcmp(data_.constData() + pos_, kTreeMagic, count) == 0;
    pos_ += count;
    return same;
  }
  qsizetype Left() const { return data_.size() - pos_; }

 private:
  const QByteArray& data_;
  qsizetype pos_ = 0;
};

// Reads fields in exactly PutNode's order. On false, node keeps whatever was read so far, and the
// caller discards it.
bool GetNode(TReader& in, TQueueNode& node, int depth) {
  TQueueItem& item = node.Item;
  uint8_t flags[4];
  uint32_t children = 0;
  if (!in.GetString(item.Name) || !in.GetString(item.SourcePath) || !in.GetString(item.TypeName) ||
      !in.Get(item.Attributes) || !in.Get(item.Modified) || !in.Get(item.OpenImageIndex) ||
      !in.Get(item.ImageIndex) || !in.Get(item.Size) || !in.Get(item.Duration) || !in.Get(flags) ||
      !in.Get(children)) {
    return false;
  }
  // Any non-zero byte reads as true. The saved icon flag is ignored because the image indexes
  // point into the icon list of the model that saved them.
  item.IsFolder = flags[0];
  item.IconsLoaded = false;
  item.InfoLoaded = flags[2];
  item.IsAudio = flags[3];
  // Every child needs at least 56 bytes; a larger count is a damaged stream.
  if (depth > kMaxDepth || children > static_cast<uint64_t>(in.Left()) / 56) return false;
  // The count is already bounded by the bytes left, so reserve cannot be asked for more than the
  // stream could hold.
  node.Children.reserve(children);
  for (uint32_t i = 0; i < children; ++i) {
    auto child = std::make_unique<TQueueNode>();
    if (!GetNode(in, *child, depth + 1)) return false;
    node.Children.push_back(std::move(child));
  }
  return true;
}

// sqlite3_close_v2 accepts a handle with unfinalized statements and defers the close until they
// are finalized.
struct TDbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using TDb = std::unique_ptr<sqlite3, TDbCloser>;

bool WriteDatabase(const QString& path, const QByteArray& tree, const QByteArray& volume) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // sqlite3_open_v2 can return a handle even when it fails, so the handle is owned before rc is
  // checked.
  TDb db(raw);
  if (rc != SQLITE_OK) return false;
  // CREATE TABLE fails on a file that already has the table, so the file must be new. On any early
  // return the transaction stays open and closing the handle rolls it back.
  if (sqlite3_exec(db.get(), "BEGIN IMMEDIATE; CREATE TABLE ProjectTable (C INTEGER, A BLOB)", nullptr, nullptr,
                   nullptr) != SQLITE_OK) {
    return false;
  }
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_prepare_v2(db.get(), "INSERT INTO ProjectTable (C, A) VALUES (?, ?)", -1, &insert, nullptr) != SQLITE_OK)
    return false;
  bool ok = true;
  const QByteArray* rows[2] = {&tree, &volume};
  for (int i = 0; i < 2 && ok; ++i) {
    sqlite3_bind_int(insert, 1, i + 1);
    // SQLITE_STATIC makes SQLite use the bytes in place; tree and volume outlive every step.
    sqlite3_bind_blob64(insert, 2, rows[i]->constData(), static_cast<sqlite3_uint64>(rows[i]->size()),
                        SQLITE_STATIC);
    ok = sqlite3_step(insert) == SQLITE_DONE;
    // Resetting lets the same statement insert the second row.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  return ok && sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

// Only the root's children are written, never the root's own item; root must not be null.
QByteArray EncodeTree(const TQueueNode* root) {
  QByteArray out(kTreeMagic, sizeof(kTreeMagic));
  Put<uint32_t>(out, static_cast<uint32_t>(root->Children.size()));
  for (const auto& child : root->Children) PutNode(out, *child);
  return out;
}

bool DecodeTree(const QByteArray& stream, std::vector<std::unique_ptr<TQueueNode>>& children) {
  children.clear();
  TReader in(stream);
  uint32_t count = 0;
  // Each top-level record needs at least 56 bytes: three 4-byte string lengths, the 40-byte fixed
  // part and the 4-byte child count.
  if (!in.GetBytes(sizeof(kTreeMagic)) || !in.Get(count) || count > static_cast<uint64_t>(in.Left()) / 56) {
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    auto node = std::make_unique<TQueueNode>();
    // Top-level nodes start at depth 1.
    if (!GetNode(in, *node, 1)) {
      children.clear();
      return false;
    }
    children.push_back(std::move(node));
  }
  return true;
}

bool SaveProjectFile(const QString& path, const TQueueNode* root, const QString& volume_name) {
  const QString temporary = path + QStringLiteral(".saving");
  // A leftover from an earlier failed save would make CREATE TABLE fail.
  QFile::remove(temporary);
  if (!WriteDatabase(temporary, EncodeTree(root), volume_name.toUtf8())) {
    QFile::remove(temporary);
    return false;
  }
  // rename(2) replaces the old project in one step.
  if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
    QFile::remove(temporary);
    return false;
  }
  return true;
}

namespace {

// contents is cleared first and again on Damaged, so after any error it holds nothing.
TProjectError ReadProjectTable(const QString& path, TProjectContents& contents, QString* system_reason) {
  contents = {};
  const QByteArray name = QFile::encodeName(path);
  // The system's own reason for a file it will not give us; SQLite would only say "unable to open".
  struct stat st;
  if (::stat(name.constData(), &st) != 0) {
    if (errno == ENOENT) return TProjectError::Missing;
    if (system_reason) *system_reason = QString::fromLocal8Bit(std::strerror(errno));
    return TProjectError::Unreadable;
  }
  // A folder is refused without opening and reported as EISDIR. For any other file the open only
  // tests that it can be read, and the descriptor is closed at once.
  const int fd = S_ISDIR(st.st_mode) ? -1 : ::open(name.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (system_reason) *system_reason = QString::fromLocal8Bit(std::strerror(S_ISDIR(st.st_mode) ? EISDIR : errno));
    return TProjectError::Unreadable;
  }
  ::close(fd);
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(name.constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
  TDb db(raw);
  if (rc != SQLITE_OK) return TProjectError::NotAProject;
  sqlite3_stmt* select = nullptr;
  const int prepared = sqlite3_prepare_v2(db.get(), "SELECT C, A FROM ProjectTable ORDER BY rowid", -1, &select, nullptr);
  if (prepared != SQLITE_OK) {
    // A database cut short or overwritten in part is a damaged project; any
    // other file, or a database without our table, is no project at all.
    return sqlite3_errcode(db.get()) == SQLITE_CORRUPT ? TProjectError::Damaged : TProjectError::NotAProject;
  }
  int step;
  // Rows come in rowid order. A later row with the same C replaces an earlier one, unknown C
  // values are ignored, and a missing row leaves its optional empty.
  while ((step = sqlite3_step(select)) == SQLITE_ROW) {
    const auto* blob = static_cast<const char*>(sqlite3_column_blob(select, 1));
    // A zero-length blob comes back as a null pointer, which yields an empty array.
    const QByteArray bytes(blob, sqlite3_column_bytes(select, 1));
    switch (sqlite3_column_int(select, 0)) {
      case 1: contents.Tree = bytes; break;
      case 2: contents.VolumeName = QString::fromUtf8(bytes); break;
      default: break;
    }
  }
  sqlite3_finalize(select);
  // Any result other than SQLITE_DONE, such as an error partway through the table, counts as
  // damage.
  if (step == SQLITE_DONE) return TProjectError::None;
  contents = {};
  return TProjectError::Damaged;
}

}  // namespace

// Every error becomes false and no system reason is collected; the tree stays undecoded.
bool LoadProjectFile(const QString& path, TProjectContents& contents) {
  return ReadProjectTable(path, contents, nullptr) == TProjectError::None;
}

TProjectError OpenProjectFile(const QString& path, TOpenedProject& project, QString* system_reason) {
  project = {};
  TProjectContents contents;
  const TProjectError error = ReadProjectTable(path, contents, system_reason);
  if (error != TProjectError::None) return error;
  // A file without row 1 opens with no tree. A row 1 that fails to decode makes the whole open
  // Damaged, and project stays empty.
  if (contents.Tree) {
    std::vector<std::unique_ptr<TQueueNode>> children;
    if (!DecodeTree(*contents.Tree, children)) return TProjectError::Damaged;
    project.Tree = std::move(children);
  }
  project.VolumeName = std::move(contents.VolumeName);
  return TProjectError::None;
}

}  // namespace qvr::app

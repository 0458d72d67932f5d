/*
 * Keeps the compilation tree and grows it from file system paths: AddPaths and AddQueuePath decide
 * between file and folder, AddFile and AddFolder build the items, and FillFolder lists a folder
 * and feeds each entry back into AddQueuePath. Insertions, moves and removals go through Insert
 * and Detach, which keep each node's Row, the parent's folded-name counts and the whole-tree file
 * and folder counters in step, and bracket each change with listener calls. The adding_ counter
 * marks additions in progress; while it is nonzero, moves, removals, clears and sorts are refused,
 * and WhenIdle tasks wait until the last addition ends. Hooks reach the outside world for log
 * lines, audio lengths, CD tracks and letting window messages run.
 */
#include "compilation/compilation.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QMimeDatabase>
#include <algorithm>
#include <cmath>
#include <ctime>

namespace qvr::app {

namespace {

// Last path component after trailing slashes are stripped: "/a/b/" gives "b", "name" gives itself,
// and "/" gives an empty string.
QString NameOfPath(QString path) {
  while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Uses stat, not lstat, so a link reports what it leads to and a broken link fails.
bool StatPath(const QString& path, struct stat& st) {
  return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

struct TListedEntry {
  QString Path;
  // The file's byte count, or kSizeUnknown for a folder.
  uint64_t Size;
};

struct TFolderListing {
  std::vector<TListedEntry> Entries;
  QStringList Skipped;  // devices, pipes, sockets and links that lead nowhere
};

// Entries of a folder in the order the file system gives them; names that
// begin with "." are skipped. Sizes come from the listing, so adding the
// contents needs no further look-up per file.
TFolderListing ListFolderEntries(const QString& folder) {
  TFolderListing listing;
  const QByteArray encoded = QFile::encodeName(folder);
  DIR* dir = ::opendir(encoded.constData());
  // A folder that cannot be opened yields an empty listing with nothing skipped, so its node stays
  // empty without a log line.
  if (!dir) return listing;
  // The descriptor lets fstatat look up each entry relative to the open folder instead of by its
  // full path.
  const int fd = ::dirfd(dir);
  const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  while (const dirent* entry = ::readdir(dir)) {
    // Skips ".", ".." and hidden entries alike.
    if (entry->d_name[0] == '.') continue;
    const QString path = prefix + QFile::decodeName(entry->d_name);
    uint64_t size = 0;
    // d_type is trusted only for DT_DIR; any other value, including DT_UNKNOWN or a link, is
    // settled by fstatat, which follows links (flag 0).
    bool is_dir = entry->d_type == DT_DIR;
    if (!is_dir) {
      struct stat st;
      // Entries that cannot be looked up, or that platform::IsTakenEntry does not accept, are
      // recorded for the log instead of listed.
      if (::fstatat(fd, entry->d_name, &st, 0) != 0 || !platform::IsTakenEntry(st)) {
        listing.Skipped.append(path);
        continue;
      }
      is_dir = S_ISDIR(st.st_mode);
      if (!is_dir) size = static_cast<uint64_t>(st.st_size);
    }
    // A folder or an empty or one-byte file: AddQueuePath decides from the path.
    listing.Entries.push_back({path, is_dir ? kSizeUnknown : size});
  }
  ::closedir(dir);
  return listing;
}

// Folders get the inode/directory comment; files are matched by name extension only, never by
// content. Each lower-cased suffix is cached in a static table, so a repeated suffix needs no
// database query; names without a dot or with the dot first (".bashrc") share the empty-suffix
// entry. Comments are cut to 80 characters.
QString TypeNameOf(const QString& path, bool is_dir) {
  static QMimeDatabase database;
  static QHash<QString, QString> by_suffix;
  if (is_dir) return database.mimeTypeForName(QStringLiteral("inode/directory")).comment().left(80);
  const QString name = NameOfPath(path);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const QString suffix = dot > 0 ? name.mid(dot).toLower() : QString();
  auto found = by_suffix.constFind(suffix);
  if (found != by_suffix.cend()) return *found;
  QString comment = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension).comment().left(80);
  by_suffix.insert(suffix, comment);
  return comment;
}

}  // namespace

// Only a-z change, by subtracting 32: "straße" becomes "STRAßE"; other letters keep their case, so
// "é" and "É" count as different names.
QString FoldAscii(const QString& text) {
  QString folded = text;
  for (QChar& c : folded) {
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 32);
  }
  return folded;
}

// An empty name passes here; CreateFolder and Rename reject blanks before calling.
bool IsValidItemName(const QString& name) {
  if (name.size() > 260) return false;
  for (const char c : {'/', '\\', '*', '"', '<', '>', '|'}) {
    if (name.contains(QLatin1Char(c))) return false;
  }
  return true;
}

// A folder precedes a file; otherwise folded names compare by UTF-16 code. Example: "_x" against
// "a": folded "A" (0x41) is below "_" (0x5F), so "a" comes first although "_" is below "a"
// unfolded.
bool QueueItemLess(const TQueueItem& a, const TQueueItem& b) {
  const bool a_dir = a.Attributes & kAttrDirectory;
  const bool b_dir = b.Attributes & kAttrDirectory;
  if (a_dir != b_dir) return a_dir;
  return FoldAscii(a.Name) < FoldAscii(b.Name);
}

// Rotates by one: ["a","b","c"] becomes ["b","c","a"]; a list of zero or one path returns
// unchanged.
QStringList DropOrder(const QStringList& paths) {
  if (paths.size() < 2) return paths;
  QStringList ordered = paths.mid(1);
  ordered.append(paths.first());
  return ordered;
}

// Adds the UTC offset in force at that instant (tm_gmtoff), turns seconds into days and adds
// 25569, the days from 30 December 1899 to 1 January 1970. Example: 0 seconds in UTC+1 gives
// 3600/86400 + 25569 ≈ 25569.0417.
double LocalDateTimeOf(int64_t unix_seconds) {
  const time_t t = static_cast<time_t>(unix_seconds);
  struct tm local {};
  localtime_r(&t, &local);
  return static_cast<double>(unix_seconds + local.tm_gmtoff) / 86400.0 + 25569.0;
}

// An item already loaded returns at once without a stat. Attributes follow the mode: no owner
// write bit gives read-only, a leading dot hidden, a folder directory, a regular file archive.
// Since stat follows links, a link to a folder counts as a folder; Size is left as it was.
bool ReadItemInfo(TQueueItem& item) {
  if (item.InfoLoaded) return true;
  struct stat st;
  if (item.SourcePath.isEmpty() || !StatPath(item.SourcePath, st)) return false;
  const bool is_dir = S_ISDIR(st.st_mode);
  int32_t attributes = 0;
  if (!(st.st_mode & S_IWUSR)) attributes |= kAttrReadOnly;
  if (NameOfPath(item.SourcePath).startsWith(QLatin1Char('.'))) attributes |= kAttrHidden;
  if (is_dir) attributes |= kAttrDirectory;
  if (S_ISREG(st.st_mode)) attributes |= kAttrArchive;
  item.Attributes = attributes;
  item.TypeName = TypeNameOf(item.SourcePath, is_dir);
  // Any date is kept, also those before 1980 that a DOS date cannot hold.
  item.Modified = LocalDateTimeOf(st.st_mtim.tv_sec);
  item.InfoLoaded = true;
  return true;
}

// The root is a folder node with no parent, so it can stand wherever a folder parent is expected.
TCompilation::TCompilation() : root_(std::make_unique<TQueueNode>()) {
  root_->Item.IsFolder = true;
}

TCompilation::~TCompilation() = default;

// Without a Log hook, additions run silently.
void TCompilation::Log(int key, const QString& placeholder, const QString& value) const {
  if (hooks_.Log) hooks_.Log(key, placeholder, value);
}

// A null parent means top level. The table is keyed by folded name, so "Readme" and "README"
// collide; value() gives 0 for an absent key.
bool TCompilation::ItemNameExists(const QString& name, const TQueueNode* parent) const {
  if (!parent) parent = root_.get();
  return parent->ChildNames.value(FoldAscii(name)) > 0;
}

// Null goes to the root; a file node redirects to its parent, or the root, so items dropped on a
// file land beside it.
TQueueNode* TCompilation::ResolveParent(TQueueNode* parent) {
  if (!parent) return root_.get();
  if (!parent->Item.IsFolder) return parent->Parent ? parent->Parent : root_.get();
  return parent;
}

// Out-of-range rows are clamped: -1 inserts first, a row past the end appends. The name count and
// the whole-tree counters take in the node's subtree, so a moved folder brings its contents'
// counts along.
void TCompilation::Insert(TQueueNode* parent, int row, std::unique_ptr<TQueueNode> node) {
  row = std::clamp(row, 0, static_cast<int>(parent->Children.size()));
  if (listener_) listener_->BeginInsert(parent, row, row);
  node->Parent = parent;
  parent->ChildNames[FoldAscii(node->Item.Name)]++;
  CountSubtree(node.get(), +1);
  parent->Children.insert(parent->Children.begin() + row, std::move(node));
  // Each later sibling shifts down by one, so its Row is rewritten; earlier rows stay.
  for (int i = row; i < static_cast<int>(parent->Children.size()); ++i) parent->Children[i]->Row = i;
  changed_ = true;
  if (listener_) listener_->EndInsert();
}

// Adds sign (+1 or -1) to the folder or file counter for the node and every descendant; ForEach
// skips its starting node, hence the separate first call.
void TCompilation::CountSubtree(const TQueueNode* node, int sign) {
  const auto count = [&](const TQueueNode& n) {
    (n.Item.IsFolder ? folder_items_ : file_items_) += sign;
    return true;
  };
  count(*node);
  if (!node->Children.empty()) ForEach(node, count);
}

// The raw pointer is taken before the node moves into the tree; only the unique_ptr moves, so the
// node keeps its address.
TQueueNode* TCompilation::Append(TQueueNode* parent, TQueueItem item) {
  auto node = std::make_unique<TQueueNode>();
  node->Item = std::move(item);
  TQueueNode* raw = node.get();
  Insert(parent, static_cast<int>(parent->Children.size()), std::move(node));
  return raw;
}

// Reverses Insert: ownership passes to the caller, later siblings' Rows drop by one, the folded
// name count falls and its key disappears at zero, and the subtree's counts are subtracted. The
// node must have a parent, since parent->Children is indexed without a check.
std::unique_ptr<TQueueNode> TCompilation::Detach(TQueueNode* node) {
  TQueueNode* parent = node->Parent;
  const int row = node->Row;
  if (listener_) listener_->BeginRemove(parent, row, row);
  std::unique_ptr<TQueueNode> owned = std::move(parent->Children[row]);
  parent->Children.erase(parent->Children.begin() + row);
  for (int i = row; i < static_cast<int>(parent->Children.size()); ++i) parent->Children[i]->Row = i;
  const QString folded = FoldAscii(owned->Item.Name);
  if (--parent->ChildNames[folded] <= 0) parent->ChildNames.remove(folded);
  owned->Parent = nullptr;
  CountSubtree(owned.get(), -1);
  changed_ = true;
  if (listener_) listener_->EndRemove();
  return owned;
}

// Counters restart so a batch reports only its own additions; cancel_ is cleared so an earlier
// cancel does not stop this batch.
void TCompilation::BeginBatch() {
  FileCount = 0;
  FolderCount = 0;
  batch_ = true;
  cancel_ = false;
}

// Idle tasks run here only when no addition is still in progress; otherwise the final LeaveAdding
// runs them.
void TCompilation::EndBatch() {
  batch_ = false;
  cancel_ = false;
  if (adding_ == 0) RunIdleTasks();
}

// Outside any addition or batch the call does nothing, so a late cancel cannot stop the next
// addition.
void TCompilation::CancelAdding() {
  if (adding_ > 0 || batch_) cancel_ = true;
}

// Queued tasks run in queue order once adding_ returns to zero.
void TCompilation::WhenIdle(std::function<void()> task) {
  if (adding_ == 0) {
    task();
  } else {
    idle_tasks_.push_back(std::move(task));
  }
}

// The queue is swapped into a local first, so tasks queued while these run go to a fresh queue
// instead of the vector being iterated.
void TCompilation::RunIdleTasks() {
  std::vector<std::function<void()>> tasks;
  tasks.swap(idle_tasks_);
  for (const auto& task : tasks) task();
}

// Only the outermost addition finishes the work; nested AddQueuePath calls just decrement. Outside
// a batch a cancel ends with this addition; inside one it lasts until EndBatch.
void TCompilation::LeaveAdding() {
  if (--adding_ > 0) return;
  if (!batch_) cancel_ = false;
  RunIdleTasks();
}

// The outer count keeps the whole list one addition, so idle tasks wait for the last path.
// Example: pump_every 100 with 250 paths lets messages run after paths 100 and 200; a cancel set
// meanwhile stops before the next path.
void TCompilation::AddPaths(const QStringList& paths, TQueueNode* parent, int pump_every) {
  ++adding_;
  int count = 0;
  for (const QString& path : paths) {
    if (cancel_) break;
    AddQueuePath(path, parent);
    if (pump_every > 0 && ++count % pump_every == 0 && hooks_.Pump) hooks_.Pump();
  }
  LeaveAdding();
}

// A known size of 2 or more marks a file at once, without a stat; a size of 0, 1 or kSizeUnknown
// is settled by the CD-track check and then by stat.
void TCompilation::AddQueuePath(const QString& path, TQueueNode* parent, uint64_t size) {
  if (cancel_) return;
  if (hooks_.Refused && hooks_.Refused()) return;
  parent = ResolveParent(parent);
  bool is_file = size != kSizeUnknown && size >= 2;
  struct stat st;
  bool found = false;
  if (!is_file && hooks_.IsCdTrack && hooks_.IsCdTrack(path)) {
    // Its size is that of its audio; a track the drive does not play is not added.
    const double seconds = hooks_.GetAudioDuration ? hooks_.GetAudioDuration(path) : -1;
    if (seconds < 0) {
      Log(kLogSkippedNotAFile, QStringLiteral("<#filename>"), path);
      return;
    }
    // Audio length becomes bytes at 176400 per second, never under 2: a 60.5-second track gives
    // 10672200 bytes.
    size = std::max<uint64_t>(2, static_cast<uint64_t>(std::llround(seconds * 176400)));
    is_file = true;
  }
  if (!is_file) {
    found = StatPath(path, st);
    if (found && !platform::IsTakenEntry(st)) {
      Log(kLogSkippedNotAFile, QStringLiteral("<#filename>"), path);
      return;
    }
    // A path stat cannot read is not a file here, so it goes to AddFolder without status and is
    // added as an empty folder node.
    is_file = found && !S_ISDIR(st.st_mode);
  }
  // The nested count keeps idle tasks and a cancel waiting until this addition and everything it
  // adds inside are done.
  ++adding_;
  if (is_file) {
    AddFile(path, parent, size);
  } else {
    AddFolder(path, parent, found ? &st : nullptr);
  }
  LeaveAdding();
}

// An unknown size falls back to stat, and to 0 when that fails. A long name is cut keeping its
// extension: with a limit of 10, "abcdefghijkl.txt" becomes "abcdef.txt".
void TCompilation::AddFile(const QString& path, TQueueNode* parent, uint64_t size) {
  if (size == kSizeUnknown) {
    struct stat st;
    size = StatPath(path, st) ? static_cast<uint64_t>(st.st_size) : 0;
  }
  if (size > kMaxFileSize) {
    Log(kLogFileTooLarge, QStringLiteral("<#filename>"), path);
    return;
  }
  QString name = NameOfPath(path);
  if (name.size() > kMaxItemName) {
    Log(kLogFileNameTooLong, QStringLiteral("<#filename>"), name);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? name.mid(dot) : QString();
    name = name.left(std::max<qsizetype>(0, kMaxItemName - extension.size())) + extension;
    Log(kLogFileRenamed, QStringLiteral("<#filename>"), name);
  }
  // Semicolons become underscores after the cut, so the length stays within the limit and the
  // duplicate check sees the final name.
  name.replace(QLatin1Char(';'), QLatin1Char('_'));
  // A name already present under the parent, ignoring ASCII case, is dropped without a log line
  // and is not counted.
  if (ItemNameExists(name, parent)) return;
  TQueueItem item;
  item.Name = name;
  item.SourcePath = path;
  item.Size = size;
  // The hook is asked for every file; a result above -1 marks the item as audio with that length.
  const double duration = hooks_.GetAudioDuration ? hooks_.GetAudioDuration(path) : -1;
  if (duration > -1) {
    item.Duration = duration;
    item.IsAudio = true;
  }
  Append(parent, std::move(item));
  ++FileCount;
}

// Folder names are cut without keeping any extension. Each successful path_.Enter is matched by
// one Leave, both on the kernel file system exit and after FillFolder.
void TCompilation::AddFolder(const QString& path, TQueueNode* parent, const struct stat* found) {
  QString name = NameOfPath(path);
  if (name.size() > kMaxItemName) {
    Log(kLogFolderNameTooLong, QStringLiteral("<#directoryname>"), name);
    name = name.left(kMaxItemName);
    Log(kLogFolderRenamed, QStringLiteral("<#directoryname>"), name);
  }
  name.replace(QLatin1Char(';'), QLatin1Char('_'));
  if (ItemNameExists(name, parent)) return;
  // A folder already on the path (reached again through a link) would be
  // added without end; folders of kernel file systems hold no data.
  const bool exists = found != nullptr;
  if (exists && !path_.Enter(*found)) {
    Log(kLogSkippedFolderLink, QStringLiteral("<#filename>"), path);
    return;
  }
  if (exists && platform::IsKernelFileSystem(QFile::encodeName(path).toStdString())) {
    path_.Leave(*found);
    Log(kLogSkippedSystemFolder, QStringLiteral("<#filename>"), path);
    return;
  }
  TQueueItem item;
  item.Name = name;
  item.SourcePath = path;
  item.IsFolder = true;
  // The folder node is appended before its contents are listed, so entries go beneath it; a folder
  // without status stays an empty node.
  TQueueNode* folder = Append(parent, std::move(item));
  ++FolderCount;
  if (exists) {
    FillFolder(folder, path);
    path_.Leave(*found);
  }
  // Messages run after each folder, filled or not; a handler may call CancelAdding, which
  // FillFolder and AddQueuePath check next.
  if (hooks_.Pump) hooks_.Pump();
}

// Skipped entries are logged before any entry is added. Entries go in listing order with their
// listed sizes, so files of 2 bytes or more skip the stat in AddQueuePath; messages also run every
// 1000 entries.
void TCompilation::FillFolder(TQueueNode* folder, const QString& path) {
  const TFolderListing listing = ListFolderEntries(path);
  for (const QString& skipped : listing.Skipped) Log(kLogSkippedNotAFile, QStringLiteral("<#filename>"), skipped);
  int count = 0;
  for (const TListedEntry& entry : listing.Entries) {
    if (cancel_) break;
    AddQueuePath(entry.Path, folder, entry.Size);
    if (++count % 1000 == 0 && hooks_.Pump) hooks_.Pump();
  }
}

// Blank is tested on the trimmed answer, but the stored name keeps its blanks: " x " stays " x ".
// Cutting and replacing ";" come before validation. Info is marked loaded, so ReadItemInfo never
// looks up this folder, which has no source path.
TNameResult TCompilation::CreateFolder(TQueueNode* parent, const QString& answer, const QString& type_name,
                                       double now, TQueueNode** created) {
  if (answer.trimmed().isEmpty()) return TNameResult::Blank;
  parent = ResolveParent(parent);
  QString name = answer.left(kMaxItemName);
  name.replace(QLatin1Char(';'), QLatin1Char('_'));
  if (!IsValidItemName(name)) return TNameResult::Invalid;
  if (ItemNameExists(name, parent)) return TNameResult::Exists;
  TQueueItem item;
  item.Name = name;
  item.TypeName = type_name;
  item.Attributes = kAttrDirectory;
  item.Modified = now;
  item.IsFolder = true;
  item.InfoLoaded = true;
  TQueueNode* node = Append(parent, std::move(item));
  if (created) *created = node;
  return TNameResult::Accepted;
}

// Unlike CreateFolder, the text is trimmed and ";" is not replaced. The node stays in place, so
// the name counts are changed by hand: the old folded key drops and disappears at zero, the new
// one rises, and only ItemChanged is sent.
TNameResult TCompilation::Rename(TQueueNode* node, const QString& text) {
  const QString name = text.trimmed().left(kMaxItemName);
  if (name.isEmpty()) return TNameResult::Blank;
  if (!IsValidItemName(name)) return TNameResult::Invalid;
  // The node itself counts: a change of case alone is refused as well.
  if (ItemNameExists(name, node->Parent)) return TNameResult::Exists;
  TQueueNode* parent = node->Parent;
  const QString old_folded = FoldAscii(node->Item.Name);
  if (--parent->ChildNames[old_folded] <= 0) parent->ChildNames.remove(old_folded);
  parent->ChildNames[FoldAscii(name)]++;
  node->Item.Name = name;
  changed_ = true;
  if (listener_) listener_->ItemChanged(node);
  return TNameResult::Accepted;
}

// Nodes are detached and reinserted one at a time; target->Row is read after Detach, so a node
// taken from before the target in the same folder is already accounted for. A target among the
// nodes is skipped by the inside check, since the walk starts at the target itself.
void TCompilation::MoveNodes(const std::vector<TQueueNode*>& nodes, TQueueNode* target, TDropPosition position) {
  if (adding_) return;
  for (TQueueNode* node : nodes) {
    // A folder cannot move into itself or below itself.
    bool inside = false;
    for (const TQueueNode* up = target; up; up = up->Parent) inside = inside || up == node;
    if (inside || !node->Parent) continue;
    std::unique_ptr<TQueueNode> owned = Detach(node);
    if (!target) {
      Insert(root_.get(), static_cast<int>(root_->Children.size()), std::move(owned));
    } else if (target->Item.IsFolder && position == TDropPosition::On) {
      Insert(target, static_cast<int>(target->Children.size()), std::move(owned));
    } else if (target->Item.IsFolder && position == TDropPosition::Below) {
      Insert(target->Parent, target->Row + 1, std::move(owned));
    } else {
      Insert(target->Parent, target->Row, std::move(owned));
    }
  }
}

// Null, the root and any removal during an addition are ignored; the detached subtree is destroyed
// with the returned pointer.
void TCompilation::RemoveNode(TQueueNode* node) {
  if (node && node->Parent && !adding_) Detach(node);
}

// Only top-level items are searched, in row order. Example: "readme.TXT" matches an item named
// "README.txt" once both are folded.
bool TCompilation::RemoveQueueItem(const QString& text) {
  const QString wanted = FoldAscii(text);
  for (const auto& child : root_->Children) {
    if (FoldAscii(child->Item.Name) == wanted || FoldAscii(child->Item.SourcePath) == wanted) {
      RemoveNode(child.get());
      return true;
    }
  }
  return false;
}

// Goes through ReplaceChildren, so it is refused during additions and marks a change only when
// items were present.
void TCompilation::Clear() { ReplaceChildren({}); }

// The listener gets a reset instead of row notices. Parents, rows, name counts and both counters
// are rebuilt by walking the new tree, so incoming nodes need no consistent links.
void TCompilation::ReplaceChildren(std::vector<std::unique_ptr<TQueueNode>> children) {
  if (adding_) return;
  if (listener_) listener_->BeginReset();
  if (!root_->Children.empty() || !children.empty()) changed_ = true;
  root_->Children = std::move(children);
  root_->ChildNames.clear();
  file_items_ = 0;
  folder_items_ = 0;
  // Rebuild parents, rows and name counts below the root.
  std::function<void(TQueueNode*)> relink = [&](TQueueNode* parent) {
    parent->ChildNames.clear();
    for (int i = 0; i < static_cast<int>(parent->Children.size()); ++i) {
      TQueueNode* child = parent->Children[i].get();
      child->Parent = parent;
      child->Row = i;
      parent->ChildNames[FoldAscii(child->Item.Name)]++;
      (child->Item.IsFolder ? folder_items_ : file_items_)++;
      relink(child);
    }
  };
  relink(root_.get());
  if (listener_) listener_->EndReset();
}

// Every level is sorted, and rows are renumbered before descending. Descending swaps the
// arguments, which also reverses folders-first: folders end up after files.
void TCompilation::Sort(bool ascending) {
  if (adding_) return;
  if (listener_) listener_->BeginReorder();
  std::function<void(TQueueNode*)> sort = [&](TQueueNode* parent) {
    std::stable_sort(parent->Children.begin(), parent->Children.end(),
                     [ascending](const auto& a, const auto& b) {
                       return ascending ? QueueItemLess(a->Item, b->Item) : QueueItemLess(b->Item, a->Item);
                     });
    for (int i = 0; i < static_cast<int>(parent->Children.size()); ++i) {
      parent->Children[i]->Row = i;
      sort(parent->Children[i].get());
    }
  };
  sort(root_.get());
  changed_ = changed_ || !root_->Children.empty();
  if (listener_) listener_->EndReorder();
}

// RemoveNode does nothing during an addition, so there a missing source leaves the node in place
// yet still returns false; changed_ is restored either way.
bool TCompilation::EnsureItemInfo(TQueueNode* node) {
  if (node->Item.InfoLoaded) return true;
  if (ReadItemInfo(node->Item)) return true;
  // A source that has gone is no change the user made.
  const bool changed = changed_;
  RemoveNode(node);
  changed_ = changed;
  return false;
}

// The index advances by hand because EnsureItemInfo can remove a child and shift later siblings
// down: with [gone, b], the gone item is removed, b moves to slot 0 and is counted next. Byte
// counts come from Item.Size.
TFolderSum TCompilation::SumFolder(TQueueNode* folder, bool recursive) {
  TFolderSum sum;
  for (size_t i = 0; i < folder->Children.size();) {
    TQueueNode* child = folder->Children[i].get();
    if (child->Item.IsFolder) {
      ++sum.Folders;
      if (recursive) {
        const TFolderSum inner = SumFolder(child, true);
        sum.Folders += inner.Folders;
        sum.Files += inner.Files;
        sum.Bytes += inner.Bytes;
      }
    } else {
      if (!EnsureItemInfo(child)) {
        // Removed: the next sibling moved into slot i. Kept while a folder is being filled: step over it.
        if (i < folder->Children.size() && folder->Children[i].get() == child) ++i;
        continue;
      }
      ++sum.Files;
      sum.Bytes += child->Item.Size;
    }
    ++i;
  }
  return sum;
}

// Depth-first preorder without recursion: children are pushed in reverse so the first child is
// popped first, and `from` itself is never visited. Example: root with A(A1) and B visits A, A1,
// B.
void TCompilation::ForEach(const TQueueNode* from, const std::function<bool(const TQueueNode&)>& visit) {
  std::vector<const TQueueNode*> stack;
  for (auto it = from->Children.rbegin(); it != from->Children.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    const TQueueNode* node = stack.back();
    stack.pop_back();
    if (!visit(*node)) return;
    for (auto it = node->Children.rbegin(); it != node->Children.rend(); ++it) stack.push_back(it->get());
  }
}

namespace {
// Recursive preorder over items; unlike ForEach it cannot stop early.
template <typename Visit>
void ForEachNode(const TQueueNode* node, Visit&& visit) {
  for (const auto& child : node->Children) {
    visit(child->Item);
    if (!child->Children.empty()) ForEachNode(child.get(), visit);
  }
}
}  // namespace

// Folders add nothing; no stat is done, so sizes are those recorded when the files were added.
uint64_t TCompilation::TotalFileSize() const {
  uint64_t total = 0;
  ForEachNode(root_.get(), [&](const TQueueItem& item) { if (!item.IsFolder) total += item.Size; });
  return total;
}

// Only items marked audio add their durations.
double TCompilation::TotalDuration() const {
  double total = 0;
  ForEachNode(root_.get(), [&](const TQueueItem& item) { if (!item.IsFolder && item.IsAudio) total += item.Duration; });
  return total;
}

// The lambda returns false at the first audio file, ending the walk; audio holds the last visited
// node's result, which is true only when the walk stopped early.
bool TCompilation::HasAudio() const {
  bool audio = false;
  ForEach(root_.get(), [&](const TQueueNode& node) {
    audio = !node.Item.IsFolder && node.Item.IsAudio;
    return !audio;
  });
  return audio;
}

}  // namespace qvr::app

#pragma once
// The compilation: the tree of files and folders the user wants on the disc.
// It holds only references to the source files. Views watch it through a
// TCompilationListener; the tree knows nothing of widgets.

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "compilation/queue_item.h"
#include "qvr/platform/folder_walk.h"

namespace qvr::app {

struct TQueueNode {
  TQueueItem Item;
  TQueueNode* Parent = nullptr;  // null only for the root
  int Row = 0;                   // index among the parent's children
  std::vector<std::unique_ptr<TQueueNode>> Children;
  QHash<QString, int> ChildNames;  // folded child names and how often each occurs
};

// Notifications around every change of the tree's shape, so a view model can
// announce them. Rows are indexes among the children of `parent`.
class TCompilationListener {
 public:
  virtual ~TCompilationListener() = default;
  virtual void BeginInsert(TQueueNode* parent, int first, int last) = 0;
  virtual void EndInsert() = 0;
  virtual void BeginRemove(TQueueNode* parent, int first, int last) = 0;
  virtual void EndRemove() = 0;
  virtual void BeginReset() = 0;
  virtual void EndReset() = 0;
  virtual void BeginReorder() = 0;
  virtual void EndReorder() = 0;
  virtual void ItemChanged(TQueueNode* node) = 0;
};

// What adding paths needs from the outside world.
struct TAddHooks {
  // A line of the log: text `key` of section 11 with `placeholder` = `value`.
  std::function<void(int key, const QString& placeholder, const QString& value)> Log;
  // Playing time of a file in seconds; below 0 when it is no audio file.
  std::function<double(const QString& path)> GetAudioDuration;
  // True for a track of an audio CD ("/dev/sr0/Track05.cda"): no file on
  // disk, but a file of the compilation as long as its drive plays it.
  std::function<bool(const QString& path)> IsCdTrack;
  // Lets pending window messages run (after each folder and every 1,000 entries).
  std::function<void()> Pump;
  // True while an operation runs; additions are refused then.
  std::function<bool()> Refused;
};

// Log lines of additions: keys of the log section of the language texts
// (this library reads no language files; the window turns the key into text).
enum : int {
  kLogFileNameTooLong = 1,  // a file name longer than an item name may be
  kLogFileRenamed = 2,      // ... and the name it was cut to
  kLogFolderNameTooLong = 3,
  kLogFolderRenamed = 4,
  kLogFileTooLarge = 84,          // a file the disc's file system cannot hold
  kLogSkippedFolderLink = 101,    // a link back to a folder being added
  kLogSkippedNotAFile = 102,      // a device, pipe, socket or broken link
  kLogSkippedSystemFolder = 103,  // a folder of a kernel file system (/proc, /sys ...)
};

enum class TNameResult { Accepted, Blank, Invalid, Exists };
enum class TDropPosition { Above, On, Below };

struct TFolderSum {
  int Folders = 0;
  int Files = 0;
  uint64_t Bytes = 0;
};

// ASCII letters a-z folded to upper case; other characters unchanged.
QString FoldAscii(const QString& text);
// False for names over 260 characters or holding / \ * " < > |.
bool IsValidItemName(const QString& name);
// Folders first, then names compared by code with ASCII letters folded.
bool QueueItemLess(const TQueueItem& a, const TQueueItem& b);
// The order bulk additions use: the second to the last path, then the first.
QStringList DropOrder(const QStringList& paths);
// Type name, attributes and modification time of the item's source; false
// when the source no longer exists.
bool ReadItemInfo(TQueueItem& item);
// Days since 30 December 1899 for seconds since 1970 (UTC), in local time.
double LocalDateTimeOf(int64_t unix_seconds);

class TCompilation {
 public:
  TCompilation();
  ~TCompilation();
  TCompilation(const TCompilation&) = delete;
  TCompilation& operator=(const TCompilation&) = delete;

  void SetListener(TCompilationListener* listener) { listener_ = listener; }
  TAddHooks& Hooks() { return hooks_; }
  TQueueNode* Root() { return root_.get(); }
  const TQueueNode* Root() const { return root_.get(); }

  // Adds a file, or a folder with its contents, under `parent` (null: top
  // level; a file parent means its own parent). `size` may be kSizeUnknown.
  void AddQueuePath(const QString& path, TQueueNode* parent = nullptr, uint64_t size = kSizeUnknown);
  // Adds the paths in the given order, letting window messages run after
  // every `pump_every` paths (0: never); ends early when cancelled.
  void AddPaths(const QStringList& paths, TQueueNode* parent = nullptr, int pump_every = 100);
  bool ItemNameExists(const QString& name, const TQueueNode* parent) const;

  // Batch counters: files and folders added since the batch began.
  int FileCount = 0;
  int FolderCount = 0;

  // A batch of additions: BeginBatch resets the counters and forgets an
  // earlier cancel; EndBatch runs the tasks that waited for the additions.
  void BeginBatch();
  void EndBatch();
  // Stops the additions running now: no further entry is added until the
  // batch ends (or, outside a batch, until the addition returns). Safe to call
  // from a handler that runs while a folder is being added.
  void CancelAdding();
  bool AddingCancelled() const { return cancel_; }
  // Runs `task` at once when no addition is running, otherwise when the
  // additions end (removals and clears are refused while a folder is filled).
  void WhenIdle(std::function<void()> task);

  // Changed since the last save, load or new compilation.
  bool Changed() const { return changed_; }
  void MarkChanged() { changed_ = true; }
  void MarkUnchanged() { changed_ = false; }

  // A folder typed by the user; `created` receives the new node.
  TNameResult CreateFolder(TQueueNode* parent, const QString& answer, const QString& type_name,
                           double now, TQueueNode** created = nullptr);
  TNameResult Rename(TQueueNode* node, const QString& text);
  // Moves `nodes` (tree order) relative to `target` (null: top level).
  void MoveNodes(const std::vector<TQueueNode*>& nodes, TQueueNode* target, TDropPosition position);
  void RemoveNode(TQueueNode* node);
  // Removes the first top-level item whose name or source path matches, ignoring ASCII case.
  bool RemoveQueueItem(const QString& text);
  void Clear();
  // Replaces the whole tree (project loading); names and rows are rebuilt.
  void ReplaceChildren(std::vector<std::unique_ptr<TQueueNode>> children);
  void Sort(bool ascending);

  // Fills the item's information on first need; removes the node and returns
  // false when its source has gone.
  bool EnsureItemInfo(TQueueNode* node);
  TFolderSum SumFolder(TQueueNode* folder, bool recursive);

  uint64_t TotalFileSize() const;
  double TotalDuration() const;
  // Files and folders of the whole tree, kept up to date by every change.
  int CountFileItems() const { return file_items_; }
  int CountFolderItems() const { return folder_items_; }
  bool HasAudio() const;
  bool Empty() const { return root_->Children.empty(); }
  bool Adding() const { return adding_ > 0; }

  // Visits every node below the root in tree order; stop by returning false.
  static void ForEach(const TQueueNode* from, const std::function<bool(const TQueueNode&)>& visit);

 private:
  TQueueNode* ResolveParent(TQueueNode* parent);
  TQueueNode* Append(TQueueNode* parent, TQueueItem item);
  void Insert(TQueueNode* parent, int row, std::unique_ptr<TQueueNode> node);
  std::unique_ptr<TQueueNode> Detach(TQueueNode* node);
  void AddFile(const QString& path, TQueueNode* parent, uint64_t size);
  // `found`: the folder's status, null when it cannot be read.
  void AddFolder(const QString& path, TQueueNode* parent, const struct stat* found);
  void FillFolder(TQueueNode* folder, const QString& path);
  void CountSubtree(const TQueueNode* node, int sign);
  void RunIdleTasks();
  void LeaveAdding();
  void Log(int key, const QString& placeholder, const QString& value) const;

  std::unique_ptr<TQueueNode> root_;
  // Folders being filled. Window messages run meanwhile, so removals and
  // moves wait until the additions are done: they could take the folder
  // being filled away.
  int adding_ = 0;
  bool batch_ = false;
  bool cancel_ = false;
  bool changed_ = false;
  int file_items_ = 0;
  int folder_items_ = 0;
  std::vector<std::function<void()>> idle_tasks_;
  platform::FolderPathGuard path_;
  TCompilationListener* listener_ = nullptr;
  TAddHooks hooks_;
};

}  // namespace qvr::app

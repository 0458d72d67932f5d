/*
 * Presents TCompilation's tree to Qt views as an item model. Each index carries its TQueueNode as
 * internal pointer and the node's Row as its row; the root has no index, so its children are the
 * top-level rows. The model is the compilation's listener, and the compilation's Begin/End calls
 * become Qt's insert, remove, reset and layout notifications. Cells are filled lazily: icons are
 * cached on first paint, item info is read on demand, and rows whose info cannot be read are
 * removed after painting. Drops either move nodes within the tree or pass local files on through
 * FilesDropped.
 */
#include "compilation/queue_model.h"

#include <QFileIconProvider>
#include <QGuiApplication>
#include <QMimeData>
#include <QMimeDatabase>
#include <QSet>
#include <QUrl>

#include "compilation/size_text.h"

namespace qvr::app {

namespace {

// A path is left-to-right text. In a right-to-left window its leading "/"
// would move to the far end ("work/main/docs/"); a left-to-right mark on each
// side keeps it in the order it is typed.
QString PathForDisplay(const QString& path) {
  // Left-to-right layouts get the path unchanged.
  if (!QGuiApplication::isRightToLeft()) return path;
  return QChar(0x200E) + path + QChar(0x200E);
}
// Payload of an internal drag: node addresses as decimal numbers, one per line.
constexpr const char* kNodesMime = "application/x-quorvella-nodes";

// Sums the sizes of the non-folder nodes ForEach visits under folder. It is recomputed each time a
// folder's size cell is painted.
uint64_t FolderBytes(const TQueueNode* folder) {
  uint64_t bytes = 0;
  TCompilation::ForEach(folder, [&](const TQueueNode& node) {
    if (!node.Item.IsFolder) bytes += node.Item.Size;
    return true;
  });
  return bytes;
}
}  // namespace

TQueueModel::TQueueModel(TCompilation& compilation, QObject* parent)
    : QAbstractItemModel(parent), compilation_(compilation) {
  // Cleared again in the destructor, so the compilation is not left calling a destroyed model.
  compilation_.SetListener(this);
  // English defaults until SetColumnTitles replaces them.
  titles_ = {QStringLiteral("Name"), QStringLiteral("Path"), QStringLiteral("Size - Duration"),
             QStringLiteral("Type"), QStringLiteral("Modified"), QStringLiteral("Attributes")};
}

TQueueModel::~TQueueModel() { compilation_.SetListener(nullptr); }

TQueueNode* TQueueModel::NodeOf(const QModelIndex& index) const {
  return index.isValid() ? static_cast<TQueueNode*>(index.internalPointer()) : nullptr;
}

QModelIndex TQueueModel::IndexOf(const TQueueNode* node, int column) const {
  // Null and the root give an invalid index. node->Row must already match the node's place under
  // its parent, since createIndex takes it as given.
  if (!node || !node->Parent) return {};
  return createIndex(node->Row, column, const_cast<TQueueNode*>(node));
}

QModelIndex TQueueModel::ParentIndexOf(TQueueNode* parent) const { return IndexOf(parent); }

void TQueueModel::SetColumnTitles(const QStringList& titles) {
  titles_ = titles;
  // headerData bounds sections by the list's own length, so a shorter list leaves the later
  // headers blank.
  Q_EMIT headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
}

int TQueueModel::rowCount(const QModelIndex& parent) const {
  // Following Qt's tree convention, only column 0 has children.
  if (parent.column() > 0) return 0;
  const TQueueNode* node = parent.isValid() ? NodeOf(parent) : compilation_.Root();
  return static_cast<int>(node->Children.size());
}

int TQueueModel::columnCount(const QModelIndex&) const { return kColumnCount; }

QModelIndex TQueueModel::index(int row, int column, const QModelIndex& parent) const {
  const TQueueNode* node = parent.isValid() ? NodeOf(parent) : compilation_.Root();
  // An out-of-range row or column gives an invalid index instead of touching Children.
  if (row < 0 || row >= static_cast<int>(node->Children.size()) || column < 0 || column >= kColumnCount) return {};
  return createIndex(row, column, node->Children[row].get());
}

QModelIndex TQueueModel::parent(const QModelIndex& child) const {
  const TQueueNode* node = NodeOf(child);
  // A top-level node's parent is the root, which has no index, so such nodes report an invalid
  // parent.
  if (!node || !node->Parent || !node->Parent->Parent) return {};
  return createIndex(node->Parent->Row, 0, node->Parent);
}

// Removal is deferred by a queued call. The persistent index follows the node through later moves
// and goes invalid if its row disappears first. The queued call removes the node only if its info
// is still not loaded by then.
void TQueueModel::ScheduleRemoval(const TQueueNode* node) const {
  // The source is gone: the row goes once painting is over.
  QPersistentModelIndex gone(IndexOf(node));
  auto* self = const_cast<TQueueModel*>(this);
  QMetaObject::invokeMethod(self, [self, gone] {
    if (TQueueNode* n = self->NodeOf(gone)) {
      if (!n->Item.InfoLoaded) self->compilation_.RemoveNode(n);
    }
  }, Qt::QueuedConnection);
}

// Each key gets one slot in icons_, and later calls with that key return it, ignoring their icon
// argument. Slots are only appended, so stored indexes stay valid for the model's lifetime.
int TQueueModel::IconIndex(const QString& key, const QIcon& icon) {
  auto found = icon_indexes_.constFind(key);
  if (found != icon_indexes_.cend()) return *found;
  icons_.push_back(icon);
  const int index = static_cast<int>(icons_.size()) - 1;
  icon_indexes_.insert(key, index);
  return index;
}

// Computes both indexes once per item and keeps them in the item; later calls only pick one.
QIcon TQueueModel::IconOf(TQueueItem& item, bool open) {
  if (!item.IconsLoaded) {
    // Shared by every call and built on first use.
    static QFileIconProvider provider;
    static QMimeDatabase mimes;
    if (item.IsFolder) {
      const QIcon closed = QIcon::fromTheme(QStringLiteral("folder"), provider.icon(QFileIconProvider::Folder));
      item.ImageIndex = IconIndex(QStringLiteral("folder"), closed);
      item.OpenImageIndex = IconIndex(QStringLiteral("folder-open"), QIcon::fromTheme(QStringLiteral("folder-open"), closed));
    } else {
      // By the name alone, so that the file need not exist.
      const QMimeType type = mimes.mimeTypeForFile(item.Name, QMimeDatabase::MatchExtension);
      QIcon icon = QIcon::fromTheme(type.iconName());
      if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
      if (icon.isNull()) icon = provider.icon(QFileIconProvider::File);
      // Files share one slot per MIME type and use it open and closed alike, so two files of one
      // type get the same index.
      item.ImageIndex = item.OpenImageIndex = IconIndex(type.name(), icon);
    }
    item.IconsLoaded = true;
  }
  const int index = open ? item.OpenImageIndex : item.ImageIndex;
  // An index outside icons_ yields an empty icon.
  return index >= 0 && index < static_cast<int>(icons_.size()) ? icons_[index] : QIcon();
}

QVariant TQueueModel::data(const QModelIndex& index, int role) const {
  TQueueNode* node = NodeOf(index);
  if (!node) return {};
  TQueueItem& item = node->Item;
  // The size column is right-aligned here and in the header.
  if (role == Qt::TextAlignmentRole) {
    return index.column() == kColumnSize ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
  }
  if (role == Qt::DecorationRole && index.column() == kColumnName) {
    return const_cast<TQueueModel*>(this)->IconOf(item, false);
  }
  // Returned before the info check below, so starting an edit does not read item info.
  if (role == Qt::EditRole && index.column() == kColumnName) return item.Name;
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  // Only display and tooltip need item info. When ReadItemInfo fails, the cell is empty and the
  // row is queued for removal.
  if (!ReadItemInfo(item)) {
    ScheduleRemoval(node);
    return {};
  }
  switch (index.column()) {
    case kColumnName: return item.Name;
    // A folder with no source was created in the compilation and shows manually_created_ instead
    // of a path.
    case kColumnPath: return item.IsFolder && item.SourcePath.isEmpty() ? manually_created_ : PathForDisplay(item.SourcePath);
    case kColumnSize:
      // Folder sizes appear only when show_folder_sizes_ is set, and each one walks the folder's
      // subtree.
      if (item.IsFolder) return show_folder_sizes_ ? FormatSize(kUnitAuto, 2, FolderBytes(node)) : QString();
      return item.IsAudio ? FormatSize(kUnitAuto, 2, item.Size) + QStringLiteral(" - ") + FormatDurationColumn(item.Duration)
                          : FormatSize(kUnitAuto, 2, item.Size);
    case kColumnType: return item.TypeName;
    case kColumnModified: return FormatItemDate(item.Modified, QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    case kColumnAttributes: return AttributeLetters(item.Attributes);
    default: return {};
  }
}

bool TQueueModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  TQueueNode* node = NodeOf(index);
  // Only the name column's edit role is accepted, and not while rename_locked_ is set.
  if (!node || role != Qt::EditRole || index.column() != kColumnName || rename_locked_) return false;
  const QString text = value.toString();
  const TNameResult result = compilation_.Rename(node, text);
  // Other results that are not Accepted return false without a signal.
  if (result == TNameResult::Invalid || result == TNameResult::Exists) {
    Q_EMIT RenameRefused(result, text.trimmed().left(kMaxItemName));
  }
  return result == TNameResult::Accepted;
}

QVariant TQueueModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= titles_.size()) return {};
  if (role == Qt::DisplayRole) return titles_[section];
  if (role == Qt::TextAlignmentRole && section == kColumnSize) return int(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

Qt::ItemFlags TQueueModel::flags(const QModelIndex& index) const {
  // The invalid index stands for the space below the root, so drops onto empty space land at the
  // top level.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
  // Only folders accept drops onto themselves.
  if (NodeOf(index)->Item.IsFolder) flags |= Qt::ItemIsDropEnabled;
  if (index.column() == kColumnName) flags |= Qt::ItemIsEditable;
  return flags;
}

Qt::DropActions TQueueModel::supportedDropActions() const { return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction; }
// Dragging out of the view is always a move.
Qt::DropActions TQueueModel::supportedDragActions() const { return Qt::MoveAction; }

QStringList TQueueModel::mimeTypes() const { return {QString::fromLatin1(kNodesMime), QStringLiteral("text/uri-list")}; }

QMimeData* TQueueModel::mimeData(const QModelIndexList& indexes) const {
  // The nodes in tree order, each once; only this process reads the pointers.
  std::vector<TQueueNode*> nodes;
  // Views pass one index per selected cell; taking column 0 keeps one entry per row.
  for (const QModelIndex& index : indexes) {
    if (index.column() == 0) nodes.push_back(NodeOf(index));
  }
  std::vector<TQueueNode*> ordered;
  // Walking the tree puts the nodes in tree order, whatever order the selection came in.
  TCompilation::ForEach(compilation_.Root(), [&](const TQueueNode& node) {
    if (std::find(nodes.begin(), nodes.end(), &node) != nodes.end()) ordered.push_back(const_cast<TQueueNode*>(&node));
    return true;
  });
  QByteArray encoded;
  QList<QUrl> urls;
  for (TQueueNode* node : ordered) {
    encoded += QByteArray::number(reinterpret_cast<quintptr>(node)) + '\n';
    // Folders created in the compilation have no source path, so they add no URL.
    if (!node->Item.SourcePath.isEmpty()) urls.append(QUrl::fromLocalFile(node->Item.SourcePath));
  }
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kNodesMime), encoded);
  data->setUrls(urls);
  return data;
}

bool TQueueModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const {
  // Either payload is accepted here; dropMimeData prefers the node payload when both are present.
  return data->hasFormat(QString::fromLatin1(kNodesMime)) || data->hasUrls();
}

bool TQueueModel::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex& parent) {
  if (data->hasFormat(QString::fromLatin1(kNodesMime))) {
    // Only nodes still in this tree, in tree order.
    QSet<quintptr> wanted;
    // Addresses not found by the walk below are dropped, so a stale payload moves nothing.
    for (const QByteArray& line : data->data(QString::fromLatin1(kNodesMime)).split('\n')) {
      if (!line.isEmpty()) wanted.insert(static_cast<quintptr>(line.toULongLong()));
    }
    std::vector<TQueueNode*> nodes;
    TCompilation::ForEach(compilation_.Root(), [&](const TQueueNode& n) {
      if (wanted.contains(reinterpret_cast<quintptr>(&n))) nodes.push_back(const_cast<TQueueNode*>(&n));
      return true;
    });
    TQueueNode* parent_node = parent.isValid() ? NodeOf(parent) : compilation_.Root();
    TQueueNode* target = nullptr;
    TDropPosition position = TDropPosition::On;
    // Row -1 drops onto the parent (a null target for the root). A row inside the list goes Above
    // that child. A row past the end goes Below the last child, so with three children row 3 lands
    // below child 2. An empty parent with a row leaves the target null.
    if (row < 0) {
      target = parent.isValid() ? parent_node : nullptr;
    } else if (row < static_cast<int>(parent_node->Children.size())) {
      target = parent_node->Children[row].get();
      position = TDropPosition::Above;
    } else if (!parent_node->Children.empty()) {
      target = parent_node->Children.back().get();
      position = TDropPosition::Below;
    }
    compilation_.MoveNodes(nodes, target, position);
    Q_EMIT NodesMoved();
    // The view must not remove the dragged rows itself: the move is done.
    return false;
  }
  QStringList paths;
  for (const QUrl& url : data->urls()) {
    // Non-local URLs are ignored. The drop succeeds only with at least one local path, which the
    // receiver of FilesDropped handles.
    if (url.isLocalFile()) paths.append(url.toLocalFile());
  }
  if (paths.isEmpty()) return false;
  Q_EMIT FilesDropped(paths);
  return true;
}

// Listener callbacks. Each Begin must be paired with its End around the compilation's change, as
// Qt's begin/end row calls require.
void TQueueModel::BeginInsert(TQueueNode* parent, int first, int last) {
  beginInsertRows(ParentIndexOf(parent), first, last);
}
void TQueueModel::EndInsert() { endInsertRows(); }
void TQueueModel::BeginRemove(TQueueNode* parent, int first, int last) {
  beginRemoveRows(ParentIndexOf(parent), first, last);
}
void TQueueModel::EndRemove() { endRemoveRows(); }
void TQueueModel::BeginReset() { beginResetModel(); }
void TQueueModel::EndReset() { endResetModel(); }

// Snapshots every persistent index with its node before the compilation reorders. EndReorder
// rebuilds each index from the node's new Row and parent, so those nodes must still exist when it
// runs.
void TQueueModel::BeginReorder() {
  Q_EMIT layoutAboutToBeChanged();
  reorder_indexes_ = persistentIndexList();
  reorder_nodes_.clear();
  for (const QModelIndex& index : reorder_indexes_) reorder_nodes_.push_back(NodeOf(index));
}

void TQueueModel::EndReorder() {
  QModelIndexList moved;
  for (size_t i = 0; i < reorder_nodes_.size(); ++i) {
    moved.append(IndexOf(reorder_nodes_[i], reorder_indexes_[static_cast<qsizetype>(i)].column()));
  }
  // The persistent indexes are remapped before layoutChanged, keeping each one's column.
  changePersistentIndexList(reorder_indexes_, moved);
  reorder_indexes_.clear();
  reorder_nodes_.clear();
  Q_EMIT layoutChanged();
}

void TQueueModel::ItemChanged(TQueueNode* node) {
  // Covers the whole row, from the first column to the last.
  Q_EMIT dataChanged(IndexOf(node, 0), IndexOf(node, kColumnCount - 1));
}

}  // namespace qvr::app

// The compilation tree's commands: additions in batches, drops, paste, new
// folder, rename, delete, sort, expand and collapse, and properties.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMimeDatabase>
#include <QShortcut>
#include <QTimer>
#include <QTreeView>

#include "main_window/FormMasterQVR.h"
#include "add_cancel_panel.h"
#include "compilation/queue_model.h"
#include "compilation/size_text.h"
#include "small/FormDrop.h"
#include "small/FormProperties.h"
#include "small/FormSelectFilesDirectories.h"
#include "main_window/audio_cd_places.h"

using namespace qvr::lang;

using namespace qvr::app;

namespace {
// Only local file URLs are kept; other URLs are dropped, and null data gives an empty list.
QStringList LocalPaths(const QMimeData* data) {
  QStringList paths;
  if (!data) return paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) paths.append(url.toLocalFile());
  }
  return paths;
}

// The current time in epoch seconds is converted through LocalDateTimeOf into the double date that
// new folders receive.
double Now() { return LocalDateTimeOf(QDateTime::currentSecsSinceEpoch()); }
}  // namespace

// Pump lets events run while an addition is in progress, so the window repaints and a cancel can
// arrive. Refused reports true while a progress window exists.
void TFormMasterQVR::ConnectQueueModel() {
  TAddHooks& hooks = Queue.Hooks();
  hooks.Log = [this](int key, const QString& placeholder, const QString& value) { LogText(key, placeholder, value); };
  // -1.0 is returned when no duration provider has been set.
  hooks.GetAudioDuration = [this](const QString& path) { return AudioDuration ? AudioDuration(path) : -1.0; };
  hooks.IsCdTrack = [](const QString& path) { return qvr::app::IsCdTrackPath(path); };
  hooks.Pump = [] { QCoreApplication::processEvents(); };
  hooks.Refused = [this] { return ProgressWindowExists(); };

  connect(QueueItemModel, &TQueueModel::RenameRefused, this, &TFormMasterQVR::ShowNameRefusal);
  connect(QueueItemModel, &TQueueModel::FilesDropped, this, [this](const QStringList& paths) {
    // Shell drops land at the top level whatever the drop position.
    QTimer::singleShot(0, this, [this, paths] {
      AddPathList(paths, true);
      VirtualStringTreeQueue->scrollToBottom();
    });
  });
  connect(QueueItemModel, &TQueueModel::NodesMoved, this, [this] { UpdateActions(true); });
  connect(VirtualStringTreeQueue->header(), &QHeaderView::sectionClicked, this, &TFormMasterQVR::QueueHeaderClicked);
  connect(VirtualStringTreeQueue, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
    // Only files open the properties window; a double click on a folder just expands or collapses
    // it.
    if (TQueueNode* node = QueueItemModel->NodeOf(index); node && !node->Item.IsFolder) ShowItemProperties(node);
  });
  connect(VirtualStringTreeQueue, &QTreeView::clicked, this, [this] { UpdateActions(true); });
  // The Delete key in the tree removes the selected items.
  auto* delete_key = new QShortcut(QKeySequence::Delete, VirtualStringTreeQueue);
  // The shortcut acts only while the tree has focus, so Delete in the volume name box still edits
  // text.
  delete_key->setContext(Qt::WidgetShortcut);
  connect(delete_key, &QShortcut::activated, this, &TFormMasterQVR::ActionDeleteSelectedExecute);
  connect(VirtualStringTreeQueue, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    UpdateActions(true);
    PopupMenuQueue->popup(VirtualStringTreeQueue->viewport()->mapToGlobal(pos));
  });
  connect(VirtualStringTreeQueue->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { SetStatusText(GetLangText(kTextTrayReady)); });
  connect(VirtualStringTreeQueue, &QTreeView::expanded, this, [this](const QModelIndex& index) {
    // The open icon shows for expanded folders.
    Q_UNUSED(index);
    // A full repaint of the viewport is what makes the open folder icon appear.
    VirtualStringTreeQueue->viewport()->update();
  });
}

void TFormMasterQVR::SetAudioDurationProvider(std::function<double(const QString&)> provider) {
  AudioDuration = std::move(provider);
}

void TFormMasterQVR::LogText(int key, const QString& placeholder, const QString& value) {
  // Values are file names and must not be read as markup.
  LogMessage(GetLangTextReplace(kSectionLog, key, {placeholder + QLatin1Char('=') + value.toHtmlEscaped()}));
}

void TFormMasterQVR::AddQueuePath(const QString& path, TQueueNode* parent, uint64_t size) {
  Queue.AddQueuePath(path, parent, size);
}

// Returns true only for a non-empty list in which every path ends in .ASX or .M3U, in any case.
// For example, {"a.m3u", "B.ASX"} gives true and {"a.m3u", "b.mp3"} gives false.
bool TFormMasterQVR::IsPlaylistList(const QStringList& paths) {
  if (paths.isEmpty()) return false;
  for (const QString& path : paths) {
    const QString upper = path.toUpper();
    if (!upper.endsWith(QStringLiteral(".ASX")) && !upper.endsWith(QStringLiteral(".M3U"))) return false;
  }
  return true;
}

void TFormMasterQVR::AddPathList(const QStringList& paths, bool playlist_test) {
  if (paths.isEmpty()) return;
  // Playlists are checked only when asked. A handler that returns true consumes the list. Without
  // a handler, or when it returns false, the paths are added like any other files.
  if (playlist_test && IsPlaylistList(paths) && PlaylistHandler && PlaylistHandler(paths)) return;
  BeginQueueUpdate(false);
  SetScreenCursor(-11);
  Queue.AddPaths(DropOrder(paths), nullptr, 100);
  EndQueueUpdate();
  UpdateActions(false);
}

// A batch started after an operation shows no cancel panel, and its end skips the plain caption
// update.
void TFormMasterQVR::BeginQueueUpdate(bool after_operation) {
  Queue.BeginBatch();
  BatchAfterOperation = after_operation;
  if (!after_operation && AddCancelPanel) AddCancelPanel->Start();
  TimerRefreshStatus->start();
}

// One last refresh runs before the timer stops, so the final counts are shown. When the addition
// was cancelled, the counts reached are logged before the batch is closed.
void TFormMasterQVR::EndQueueUpdate() {
  TimerRefreshStatusTimer();
  TimerRefreshStatus->stop();
  SetScreenCursor(-1);
  if (AddCancelPanel) AddCancelPanel->Stop();
  if (Queue.AddingCancelled()) {
    LogMessage(GetLangTextReplace(kTextLogAddingStopped, {QStringLiteral("<#files>=%1").arg(Queue.FileCount),
                                                          QStringLiteral("<#directories>=%1").arg(Queue.FolderCount)}));
  }
  Queue.EndBatch();
  if (!BatchAfterOperation) UpdateCaption();
  UpdateActions(true);
}

void TFormMasterQVR::TimerRefreshStatusTimer() {
  const QString text = GetLangTextReplace(
      kTextProgressAdded,
      {QStringLiteral("<#files>=%1").arg(Queue.FileCount), QStringLiteral("<#directories>=%1").arg(Queue.FolderCount)});
  // -1 puts back the default tray icon, which removes any number drawn during an operation.
  SetTrayIconNumber(-1, 0);
  // The caption shows the counts unless this batch follows an operation and the progress window is
  // still open.
  if (!BatchAfterOperation || !ProgressWindowExists()) UpdateCaption(text);
  if (FormDrop) UpdateDropWindowTotals();
}

void TFormMasterQVR::dragEnterEvent(QDragEnterEvent* event) {
  if (!LocalPaths(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

// The paths are copied out now because the mime data does not outlive the event; the addition
// itself runs later.
void TFormMasterQVR::dropEvent(QDropEvent* event) {
  const QStringList paths = LocalPaths(event->mimeData());
  event->acceptProposedAction();
  activateWindow();
  raise();
  QTimer::singleShot(0, this, [this, paths] { AddPathList(paths, true); });
}

// Works like AddPathList, but the pasted paths never go through the playlist check.
void TFormMasterQVR::ActionPasteExecute() {
  const QStringList paths = LocalPaths(QGuiApplication::clipboard()->mimeData());
  if (paths.isEmpty()) return;
  BeginQueueUpdate(false);
  SetScreenCursor(-11);
  Queue.AddPaths(DropOrder(paths), nullptr, 101);
  EndQueueUpdate();
  UpdateActions(false);
}

// The dialog's folder, position and size come from Config and are written back after it closes,
// whether or not anything was added.
void TFormMasterQVR::ActionAddFilesDirsExecute() {
  TAddFilesPlace place{QString::fromStdString(Config.AddFilesFolder), Config.AddFilesTop, Config.AddFilesLeft,
                       Config.AddFilesHeight, Config.AddFilesWidth};
  TFormSelectFilesDirectories window(Language, place, [this](const QStringList& paths) {
    // The callback runs inside the modal dialog each time it hands over paths, so several batches
    // can be added before it closes.
    if (IsPlaylistList(paths) && PlaylistHandler && PlaylistHandler(paths)) return;
    BeginQueueUpdate(false);
    SetScreenCursor(-11);
    Queue.AddPaths(paths, nullptr, 100);
    EndQueueUpdate();
    UpdateActions(false);
  }, this);
  window.OfferAudioCds(qvr::app::AudioCdPlaces());
  ExecModal(&window);
  place = window.Place();
  Config.AddFilesFolder = place.Folder.toStdString();
  Config.AddFilesTop = place.Top;
  Config.AddFilesLeft = place.Left;
  Config.AddFilesHeight = place.Height;
  Config.AddFilesWidth = place.Width;
  VirtualStringTreeQueue->scrollToBottom();
}

void TFormMasterQVR::ShowMessage(const QString& text) {
  if (MessageSink) {
    MessageSink(text);
  } else {
    QMessageBox::information(this, GetLangText(kTextProgramName), text);
  }
}

void TFormMasterQVR::ShowNameRefusal(TNameResult result, const QString& name) {
  if (result == TNameResult::Invalid)
    ShowMessage(GetLangTextReplace(kTextItemNameInvalid, {QStringLiteral("<#value>=") + name}));
  if (result == TNameResult::Exists)
    ShowMessage(GetLangTextReplace(kTextItemNameExists, {QStringLiteral("<#value>=") + name}));
}

void TFormMasterQVR::ActionNewFolderExecute() {
  TQueueNode* parent = QueueItemModel->NodeOf(VirtualStringTreeQueue->currentIndex());
  bool ok = false;
  const QString answer = QInputDialog::getText(this, GetLangText(kTextNewFolderTitle),
                                               GetLangText(kTextNewFolderPrompt), QLineEdit::Normal, QString(), &ok);
  if (!ok) return;
  static QMimeDatabase mimes;
  TQueueNode* created = nullptr;
  const TNameResult result = Queue.CreateFolder(
      parent, answer, mimes.mimeTypeForName(QStringLiteral("inode/directory")).comment(), Now(), &created);
  // The name in the message is cut to kMaxItemName characters, with semicolons shown as
  // underscores. ShowNameRefusal shows nothing for results other than Invalid and Exists.
  ShowNameRefusal(result, answer.left(kMaxItemName).replace(QLatin1Char(';'), QLatin1Char('_')));
  if (created) VirtualStringTreeQueue->scrollTo(QueueItemModel->IndexOf(created));
  UpdateActions(true);
}

void TFormMasterQVR::ActionRenameExecute() {
  const QModelIndex current = VirtualStringTreeQueue->currentIndex();
  // Whatever column is current, the rename edits that row's name column.
  if (current.isValid()) VirtualStringTreeQueue->edit(current.siblingAtColumn(kColumnName));
}

void TFormMasterQVR::ActionDeleteSelectedExecute() {
  if (!ConfirmWarning(GetLangText(kTextConfirmDeleteSelectedCaption), GetLangText(kTextConfirmDeleteSelected),
                      Config.Confirmations[qvr::config::kConfirmDeleteSelected])) {
    return;
  }
  // Selected nodes in tree order; a folder takes its children with it.
  std::vector<const TQueueNode*> selected;
  for (const QModelIndex& index : VirtualStringTreeQueue->selectionModel()->selectedRows()) {
    selected.push_back(QueueItemModel->NodeOf(index));
  }
  // A selected node is skipped when any ancestor is already doomed. For example, with folder A and
  // A/b both selected, only A is removed, and b goes with it.
  std::vector<TQueueNode*> doomed;
  TCompilation::ForEach(Queue.Root(), [&](const TQueueNode& node) {
    if (std::find(selected.begin(), selected.end(), &node) == selected.end()) return true;
    for (const TQueueNode* up = node.Parent; up; up = up->Parent) {
      if (std::find(doomed.begin(), doomed.end(), up) != doomed.end()) return true;
    }
    doomed.push_back(const_cast<TQueueNode*>(&node));
    return true;
  });
  for (TQueueNode* node : doomed) Queue.RemoveNode(node);
  UpdateActions(false);
}

void TFormMasterQVR::ActionDeleteAllExecute() {
  if (Queue.Empty()) return;
  if (!ConfirmWarning(GetLangText(kTextConfirmDeleteAllCaption), GetLangText(kTextConfirmDeleteAll),
                      Config.Confirmations[qvr::config::kConfirmDeleteAll])) {
    return;
  }
  // A running addition stops first; the tree is emptied once it has.
  Queue.CancelAdding();
  Queue.WhenIdle([this] {
    Queue.Clear();
    ForgetImportedSession();
    UpdateActions(false);
  });
}

void TFormMasterQVR::ActionSelectAllExecute() { VirtualStringTreeQueue->selectAll(); }
void TFormMasterQVR::ActionCollapseAllExecute() { VirtualStringTreeQueue->collapseAll(); }
void TFormMasterQVR::ActionExpandAllExecute() { VirtualStringTreeQueue->expandAll(); }

void TFormMasterQVR::ActionPropertiesExecute() {
  ShowItemProperties(QueueItemModel->NodeOf(VirtualStringTreeQueue->currentIndex()));
}

// A click on any column other than the name clears the sort mark. On the name column, the first
// click only shows ascending, the second sorts descending and the third sorts ascending.
void TFormMasterQVR::QueueHeaderClicked(int section) {
  QHeaderView* header = VirtualStringTreeQueue->header();
  if (section != kColumnName) {
    SortColumn = -1;
    header->setSortIndicatorShown(false);
    return;
  }
  if (SortColumn != kColumnName) {
    // The first click only sets the mark; the tree keeps its order.
    SortColumn = kColumnName;
    SortAscending = true;
  } else {
    SortAscending = !SortAscending;
    Queue.Sort(SortAscending);
  }
  header->setSortIndicatorShown(true);
  header->setSortIndicator(kColumnName, SortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// Nothing is shown for a null node or when its details cannot be filled in. For a folder, the file
// count, folder count and byte total come from summing its contents.
void TFormMasterQVR::ShowItemProperties(TQueueNode* node) {
  if (!node || !Queue.EnsureItemInfo(node)) return;
  const TQueueItem& item = node->Item;
  TItemProperties properties;
  properties.Name = item.Name;
  properties.TypeName = item.TypeName;
  properties.Icon = QueueItemModel->IconOf(node->Item, false);
  properties.Path = item.SourcePath;
  properties.HasSource = !item.SourcePath.isEmpty();
  properties.Modified = FormatItemDate(item.Modified, QStringLiteral("dd MM yyyy hh:mm:ss"));
  properties.Attributes = AttributeLetters(item.Attributes);
  properties.IsFolder = item.IsFolder;
  uint64_t bytes = item.Size;
  if (item.IsFolder) {
    const TFolderSum sum = Queue.SumFolder(node, true);
    properties.Files = sum.Files;
    properties.Folders = sum.Folders;
    bytes = sum.Bytes;
  }
  QStringList sizes;
  // The size is given once per unit from kUnitBytes to kUnitGB, with two decimals, joined by " -
  // ".
  for (int unit = kUnitBytes; unit <= kUnitGB; ++unit) sizes.append(FormatSize(unit, 2, bytes));
  properties.Sizes = sizes.join(QStringLiteral(" - "));
  auto* window = new TFormProperties(Language, properties, this);
  // The window is not modal. It is centred over the main window by aligning the two centre points.
  window->move(geometry().center() - window->rect().center());
  window->show();
}

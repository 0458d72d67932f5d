/*
 * A dialog for picking files and folders to add, with a folder tree, a list showing either a
 * folder's entries or an audio CD's tracks, a path box and action buttons. Navigation from the
 * tree, the path box, double clicks or the disc list goes through ShowFolder or ShowAudioCd, which
 * swap the list's model through UseModel. Chosen paths reach the caller only through the add
 * callback. Place returns the shown folder and the window geometry. The disc list appears only
 * after OfferAudioCds receives discs.
 */
#include "small/FormSelectFilesDirectories.h"

#include <QDir>
#include <algorithm>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QStandardItemModel>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTreeView>

#include "language/language.h"
#include "language/text_ids.h"

using namespace qvr::lang;

TFormSelectFilesDirectories::TFormSelectFilesDirectories(const qvr::lang::TLanguage& texts,
                                                         const TAddFilesPlace& place,
                                                         std::function<void(const QStringList&)> add, QWidget* parent)
    : QDialog(parent), add_(std::move(add)) {
  setObjectName(QStringLiteral("FormSelectFilesDirectories"));
  setWindowTitle(Text(texts, kTextAddFilesCaption));
  // Two separate file system models. Folders feeds the tree with directories only; Files feeds the
  // list with every entry of the folder being shown.
  Folders = new QFileSystemModel(this);
  Folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  Folders->setRootPath(QStringLiteral("/"));
  Files = new QFileSystemModel(this);
  Files->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot);
  TreeFolders = new QTreeView(this);
  TreeFolders->setModel(Folders);
  for (int column = 1; column < Folders->columnCount(); ++column) TreeFolders->hideColumn(column);
  TreeFolders->header()->hide();
  TreeFolders->setSelectionMode(QAbstractItemView::ExtendedSelection);
  TreeFolders->setToolTip(Text(texts, kTextAddFilesFolderTreeHint));
  ListFiles = new QListView(this);
  ListFiles->setModel(Files);
  ListFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListFiles->setToolTip(Text(texts, kTextAddFilesFileListHint));
  Tracks = new QStandardItemModel(this);
  ListAudioCds = new QListWidget(this);
  ListAudioCds->setObjectName(QStringLiteral("ListAudioCds"));
  ListAudioCds->hide();
  connect(ListAudioCds, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { ShowAudioCd(ListAudioCds->row(item)); });
  EditPath = new QLineEdit(this);
  EditPath->setObjectName(QStringLiteral("EditPath"));
  ListFiles->setObjectName(QStringLiteral("ListFiles"));
  connect(TreeFolders, &QTreeView::clicked, this, [this](const QModelIndex& index) { ShowFolder(Folders->filePath(index)); });
  connect(EditPath, &QLineEdit::returnPressed, this, &TFormSelectFilesDirectories::GoToTypedPath);
  connect(ListFiles, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
    // While tracks are shown, the track path comes from UserRole. Otherwise a folder opens in
    // place and a file is added on its own.
    if (ListFiles->model() == Tracks) {
      if (add_) add_({index.data(Qt::UserRole).toString()});
    } else if (Files->isDir(index)) {
      ShowFolder(Files->filePath(index));
    } else if (add_) {
      add_({Files->filePath(index)});
    }
  });

  const auto button = [&](TTextId caption, TTextId hint) {
    auto* b = new QPushButton(Text(texts, caption), this);
    b->setToolTip(Text(texts, hint));
    // Enter belongs to the path box: no button of this window is pressed by it.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
  };
  QPushButton* add_button = button(kTextAddFilesAdd, kTextAddFilesAddHint);
  QPushButton* select_all = button(kTextAddFilesSelectAll, kTextAddFilesSelectAllHint);
  QPushButton* select_none = button(kTextAddFilesSelectNone, kTextAddFilesSelectNoneHint);
  QPushButton* add_close = button(kTextAddFilesAddAndClose, kTextAddFilesAddAndCloseHint);
  QPushButton* close = button(kTextAddFilesClose, kTextAddFilesCloseHint);
  connect(add_button, &QPushButton::clicked, this, &TFormSelectFilesDirectories::AddChosen);
  // Adds whatever is chosen, then closes with accept even when nothing was chosen.
  connect(add_close, &QPushButton::clicked, this, [this] {
    AddChosen();
    accept();
  });
  connect(select_all, &QPushButton::clicked, ListFiles, &QListView::selectAll);
  connect(select_none, &QPushButton::clicked, ListFiles, &QListView::clearSelection);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);

  auto* places = new QSplitter(Qt::Vertical, this);
  places->addWidget(TreeFolders);
  places->addWidget(ListAudioCds);
  places->setStretchFactor(0, 4);
  places->setSizes({400, 90});  // the drive list needs a few lines
  auto* splitter = new QSplitter(this);
  splitter->addWidget(places);
  splitter->addWidget(ListFiles);
  splitter->setStretchFactor(1, 2);
  auto* layout = new QGridLayout(this);
  layout->addWidget(EditPath, 0, 0, 1, 5);
  layout->addWidget(splitter, 1, 0, 1, 5);
  layout->addWidget(add_button, 2, 0);
  layout->addWidget(select_all, 2, 1);
  layout->addWidget(select_none, 2, 2);
  layout->addWidget(add_close, 2, 3);
  layout->addWidget(close, 2, 4);

  // Zero or negative stored sizes fall back to 760 by 520. A stored position of exactly 0,0 counts
  // as none, and the window is centred on the primary screen instead.
  resize(place.Width > 0 ? place.Width : 760, place.Height > 0 ? place.Height : 520);
  if (place.Top != 0 || place.Left != 0) {
    move(place.Left, place.Top);
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  // QDir of an empty string refers to the current directory, hence the explicit empty check. A
  // missing or empty folder falls back to the home folder.
  ShowFolder(QDir(place.Folder).exists() && !place.Folder.isEmpty() ? place.Folder : QDir::homePath());
}

void TFormSelectFilesDirectories::ShowFolder(const QString& path) {
  // Paths that do not exist are ignored, leaving the list and the path box unchanged.
  if (!QDir(path).exists()) return;
  UseModel(Files);
  // Switches back from tracks before rooting the list. The tree is then pointed at the same folder
  // so both panes agree.
  ListFiles->setRootIndex(Files->setRootPath(path));
  ListFiles->clearSelection();
  EditPath->setText(path);
  const QModelIndex folder = Folders->index(path);
  TreeFolders->setCurrentIndex(folder);
  TreeFolders->scrollTo(folder);
}

// Turns typed text into a folder to show and, if it names a file, that file too. "~" expands to
// home, and relative text resolves against current. For example, "notes.txt" in /home/a gives
// folder /home/a and file /home/a/notes.txt. A folder gives an empty file part, and empty or
// nonexistent text leaves both empty.
TTypedPath ResolveTypedPath(const QString& text, const QString& current) {
  QString path = text.trimmed();
  if (path.isEmpty()) return {};
  if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/"))) path = QDir::homePath() + path.mid(1);
  const QFileInfo info(QDir(current).absoluteFilePath(path));
  if (info.isDir()) return {QDir::cleanPath(info.absoluteFilePath()), QString()};
  if (info.exists()) return {QDir::cleanPath(info.absolutePath()), QDir::cleanPath(info.absoluteFilePath())};
  return {};
}

// The file list shows folders or a disc's tracks; the view's old selection model goes with the old model.
void TFormSelectFilesDirectories::UseModel(QAbstractItemModel* model) {
  // Setting the same model again is skipped, so its current selection model survives.
  if (ListFiles->model() == model) return;
  QItemSelectionModel* old = ListFiles->selectionModel();
  ListFiles->setModel(model);
  delete old;
}

void TFormSelectFilesDirectories::OfferAudioCds(const QList<TAudioCdPlace>& discs) {
  // A copy is kept so clicked rows and typed device names can be matched back to a disc by index.
  discs_ = discs;
  ListAudioCds->clear();
  for (const TAudioCdPlace& disc : discs_) ListAudioCds->addItem(disc.Caption);
  ListAudioCds->setVisible(!discs_.isEmpty());
}

void TFormSelectFilesDirectories::ShowAudioCd(int index) {
  if (index < 0 || index >= discs_.size()) return;
  const TAudioCdPlace& disc = discs_[index];
  Tracks->clear();
  for (const TAudioCdPlace::Track& track : disc.Tracks) {
    // Rounds to the nearest second and shows m:ss; for example, 245.6 becomes 246, shown as 4:06.
    const auto seconds = static_cast<long long>(track.Seconds + 0.5);
    auto* item = new QStandardItem(track.Path.section(QLatin1Char('/'), -1) +
                                   QStringLiteral("  (%1:%2)").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0')));
    item->setData(track.Path, Qt::UserRole);
    item->setEditable(false);
    Tracks->appendRow(item);
  }
  UseModel(Tracks);
  // The path box shows the device, so pressing Enter there reopens this disc through
  // GoToTypedPath.
  ListAudioCds->setCurrentRow(index);
  EditPath->setText(disc.Device);
}

void TFormSelectFilesDirectories::GoToTypedPath() {
  // A drive that holds an audio CD, named as its tracks name it.
  const QString typed = EditPath->text().trimmed();
  // Device names match case-insensitively, with or without one trailing slash.
  for (int i = 0; i < discs_.size(); ++i) {
    if (typed.compare(discs_[i].Device, Qt::CaseInsensitive) == 0 ||
        typed.compare(discs_[i].Device + QLatin1Char('/'), Qt::CaseInsensitive) == 0) {
      ShowAudioCd(i);
      return;
    }
  }
  // Relative text resolves against the folder the list is rooted at.
  const TTypedPath target = ResolveTypedPath(EditPath->text(), Files->rootPath());
  if (target.Folder.isEmpty()) {
    // Nothing of that name: the box keeps the text so it can be corrected.
    EditPath->selectAll();
    return;
  }
  ShowFolder(target.Folder);
  if (target.File.isEmpty()) return;
  // A typed file is shown selected and scrolled into view in its folder, and the box then holds
  // its full path.
  const QModelIndex file = Files->index(target.File);
  ListFiles->selectionModel()->select(file, QItemSelectionModel::ClearAndSelect);
  ListFiles->setCurrentIndex(file);
  ListFiles->scrollTo(file);
  EditPath->setText(target.File);
}

QStringList TFormSelectFilesDirectories::ChosenPaths() const {
  QStringList paths;
  if (ListFiles->model() == Tracks) {
    // Tracks in disc order, whatever the order of clicking.
    QModelIndexList chosen = ListFiles->selectionModel()->selectedIndexes();
    std::sort(chosen.begin(), chosen.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& index : chosen) paths.append(index.data(Qt::UserRole).toString());
    return paths;
  }
  // For folders, the list's selection is returned in the order the selection model gives it. The
  // tree's selected folders count only when nothing in the list is selected.
  for (const QModelIndex& index : ListFiles->selectionModel()->selectedIndexes()) paths.append(Files->filePath(index));
  if (paths.isEmpty()) {
    for (const QModelIndex& index : TreeFolders->selectionModel()->selectedIndexes()) {
      paths.append(Folders->filePath(index));
    }
  }
  return paths;
}

void TFormSelectFilesDirectories::AddChosen() {
  const QStringList paths = ChosenPaths();
  if (!paths.isEmpty() && add_) add_(paths);
}

TAddFilesPlace TFormSelectFilesDirectories::Place() const {
  // Returns the folder the file list is rooted at, plus the window's position and size. While a
  // disc is shown, rootPath still names the last folder.
  return {Files->rootPath(), y(), x(), height(), width()};
}

#pragma once
// The window for adding files and folders: a folder tree and a file list.

#include <QDialog>
#include <QStringList>
#include <functional>

class QAbstractItemModel;
class QFileSystemModel;
class QLineEdit;
class QListView;
class QListWidget;
class QStandardItemModel;
class QTreeView;

namespace qvr::lang {
class TLanguage;
}

// Where a path typed into the path box leads: the folder to show and, for a
// file, the file to select there. Relative paths start at `current`, "~" is
// the home folder. Both empty when the path names nothing.
struct TTypedPath {
  QString Folder;
  QString File;
};
TTypedPath ResolveTypedPath(const QString& text, const QString& current);

struct TAddFilesPlace {
  QString Folder;
  int Top = 0, Left = 0, Height = 0, Width = 0;  // 0: centred, designed size
};

// An audio CD in a drive: its tracks are offered as files "DEVICE/TrackNN.cda".
struct TAudioCdPlace {
  QString Device;   // the drive's node ("/dev/sr0") or letter ("E:")
  QString Caption;  // the line of the drive list
  struct Track {
    QString Path;   // "DEVICE/TrackNN.cda"
    double Seconds = 0;
  };
  QList<Track> Tracks;
};

class TFormSelectFilesDirectories : public QDialog {
  Q_OBJECT
 public:
  // `add` receives the chosen paths.
  TFormSelectFilesDirectories(const qvr::lang::TLanguage& texts, const TAddFilesPlace& place,
                              std::function<void(const QStringList&)> add, QWidget* parent = nullptr);
  // Where the window was left, for the configuration.
  TAddFilesPlace Place() const;
  QStringList ChosenPaths() const;
  void AddChosen();
  // Lists the audio CDs below the folder tree; a click (or the drive typed
  // into the path box) shows a disc's tracks in the file list.
  void OfferAudioCds(const QList<TAudioCdPlace>& discs);
  // Shows the tracks of disc `index` of the offered ones.
  void ShowAudioCd(int index);

 private:
  void ShowFolder(const QString& path);
  void UseModel(QAbstractItemModel* model);
  // Enter in the path box: shows the folder or selects the file; adds nothing.
  void GoToTypedPath();
  QFileSystemModel* Folders;
  QFileSystemModel* Files;
  QTreeView* TreeFolders;
  QListView* ListFiles;
  QLineEdit* EditPath;
  QListWidget* ListAudioCds;
  QStandardItemModel* Tracks;  // the file list's model while a disc is shown
  QList<TAudioCdPlace> discs_;
  std::function<void(const QStringList&)> add_;
};

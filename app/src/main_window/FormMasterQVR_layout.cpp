// The components of the main window: the command bar above the tree, the
// compilation tree, the log panel and the tray menu. The toolbar, menus and
// the disc space panel have their own files.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "main_window/FormMasterQVR.h"
#include "language/LanguageTools.h"
#include "action_table.h"
#include "compilation/queue_model.h"
#include "drive/DrivePanel.h"
#include "drive/drop_down_combo_box.h"
#include "drive/medium_watcher.h"
#include "jobs/data_drive.h"
#include "main_window/window_drive_host.h"
#include "main_window/window_jobs.h"
#include "settings/FormSettings.h"
#include "main_window/window_dialogs.h"

namespace {

// Runs `clicked` when the watched widget is clicked with the left button.
class TClickFilter : public QObject {
 public:
  // The filter is parented to the object passed in, so it is deleted along with that object.
  TClickFilter(QObject* parent, std::function<void()> clicked) : QObject(parent), clicked_(std::move(clicked)) {}
  // The callback fires on the release of the left button, not on the press. Returning true keeps
  // the release from reaching the watched widget. Every other event goes on to the base filter
  // unchanged.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      clicked_();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> clicked_;
};

// Desktops without an icon theme of their own still get the standard one.
void ChooseIconTheme() {
  const QString current = QIcon::themeName();
  // An empty theme name or "hicolor" counts as having no theme of its own; any other theme is
  // kept. The first search path that holds an Adwaita folder decides, and if none does, the theme
  // stays as it was.
  if (!current.isEmpty() && current != QStringLiteral("hicolor")) return;
  for (const QString& base : QIcon::themeSearchPaths()) {
    if (QDir(base + QStringLiteral("/Adwaita")).exists()) {
      QIcon::setThemeName(QStringLiteral("Adwaita"));
      return;
    }
  }
}

}  // namespace

// The icon theme is chosen before any QIcon::fromTheme lookup, so the window, help and tray icons
// resolve against it. The widgets are built before they go into the layout, and CreateTrayMenu
// must come before CreateStatusBar, which sets PopupMenuToolTips as the tray icon's context menu.
void TFormMasterQVR::CreateMainWindowComponents() {
  ChooseIconTheme();
  // When the theme has no media-optical icon, the style's CD drive icon is used instead.
  setWindowIcon(QIcon::fromTheme(QStringLiteral("media-optical"), style()->standardIcon(QStyle::SP_DriveCDIcon)));
  setAcceptDrops(true);
  CreateActions();
  CreateMenus();
  CreateEasyToolbar();

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(4, 2, 4, 2);
  layout->setSpacing(3);
  CreateCommandPanel();
  CreateQueueView();
  CreateLogPanel();
  // The disc space frame is only created and named here; it starts out empty.
  PanelDiscSpace = new QFrame(central);
  PanelDiscSpace->setObjectName(QStringLiteral("PanelDiscSpace"));
  layout->addWidget(PanelCommand);
  // The tree is the only item with a stretch factor, so it takes all the spare height. The log
  // panel keeps its fixed 122 px.
  layout->addWidget(VirtualStringTreeQueue, 1);
  layout->addWidget(PanelLog);
  layout->addWidget(PanelDiscSpace);
  setCentralWidget(central);
  CreateTrayMenu();

  // The timer is created but not started. BeginQueueUpdate starts it and EndQueueUpdate stops it,
  // so neither may run before this method. While a batch runs, it refreshes the added-file counts
  // every 500 ms.
  TimerRefreshStatus = new QTimer(this);
  TimerRefreshStatus->setObjectName(QStringLiteral("TimerRefreshStatus"));
  TimerRefreshStatus->setInterval(500);
  connect(TimerRefreshStatus, &QTimer::timeout, this, &TFormMasterQVR::TimerRefreshStatusTimer);
}

// The grid has two rows: labels in row 0 and their inputs in row 1, with the two check boxes
// stacked in column 3. Column 1, the drive list, takes the extra width.
void TFormMasterQVR::CreateCommandPanel() {
  PanelCommand = new QFrame(this);
  PanelCommand->setObjectName(QStringLiteral("PanelCommand"));
  PanelCommand->setFrameShape(QFrame::StyledPanel);
  auto* grid = new QGridLayout(PanelCommand);
  grid->setContentsMargins(6, 3, 6, 3);
  grid->setVerticalSpacing(2);

  LabelCommandVolumeName = new QLabel(PanelCommand);
  LabelCommandVolumeName->setObjectName(QStringLiteral("LabelCommandVolumeName"));
  EditCommandVolumeName = new QLineEdit(PanelCommand);
  EditCommandVolumeName->setObjectName(QStringLiteral("EditCommandVolumeName"));
  // Volume names are limited to 32 characters.
  EditCommandVolumeName->setMaxLength(32);
  EditCommandVolumeName->setMinimumWidth(230);
  // textEdited fires only on edits by the user, so a name set from code, such as a loaded
  // project's volume name, does not mark the compilation as changed.
  connect(EditCommandVolumeName, &QLineEdit::textEdited, this, [this] { Queue.MarkChanged(); });
  MImageHelpVolumeName = new QLabel(PanelCommand);
  MImageHelpVolumeName->setObjectName(QStringLiteral("MImageHelpVolumeName"));
  MImageHelpVolumeName->setPixmap(QIcon::fromTheme(QStringLiteral("help-about-symbolic"),
                                                   style()->standardIcon(QStyle::SP_MessageBoxQuestion))
                                      .pixmap(16, 16));
  MImageHelpVolumeName->setCursor(Qt::PointingHandCursor);
  // The filter is parented to the label, so it lives exactly as long as the label does.
  MImageHelpVolumeName->installEventFilter(new TClickFilter(MImageHelpVolumeName, [this] {
    Dialogs->ShowSettings(TFormSettings::kDataVolume);
  }));
  LabelCommandDriveName = new QLabel(PanelCommand);
  LabelCommandDriveName->setObjectName(QStringLiteral("LabelCommandDriveName"));
  ComboBoxDriveName = new QComboBox(PanelCommand);
  ComboBoxDriveName->setObjectName(QStringLiteral("ComboBoxDriveName"));
  // The combo's width comes from 28 characters of content plus the icon, not from the longest
  // drive name.
  ComboBoxDriveName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  ComboBoxDriveName->setMinimumContentsLength(28);
  LabelCommandDriveSpeed = new QLabel(PanelCommand);
  LabelCommandDriveSpeed->setObjectName(QStringLiteral("LabelCommandDriveSpeed"));
  ComboBoxCommandDriveSpeed = new TDropDownComboBox(PanelCommand);
  ComboBoxCommandDriveSpeed->setObjectName(QStringLiteral("ComboBoxCommandDriveSpeed"));
  // The speed list starts with the Max entry only.
  ComboBoxCommandDriveSpeed->addItem(QStringLiteral("Max"));
  ComboBoxCommandDriveSpeed->setMinimumContentsLength(6);
  CheckBoxCommandCloseDisc = new QCheckBox(PanelCommand);
  CheckBoxCommandCloseDisc->setObjectName(QStringLiteral("CheckBoxCommandCloseDisc"));
  CheckBoxDriveQuickErase = new QCheckBox(PanelCommand);
  CheckBoxDriveQuickErase->setObjectName(QStringLiteral("CheckBoxDriveQuickErase"));

  auto* volume = new QHBoxLayout;
  volume->addWidget(EditCommandVolumeName, 1);
  volume->addWidget(MImageHelpVolumeName);
  grid->addWidget(LabelCommandVolumeName, 0, 0);
  grid->addLayout(volume, 1, 0);
  grid->addWidget(LabelCommandDriveName, 0, 1);
  grid->addWidget(ComboBoxDriveName, 1, 1);
  grid->addWidget(LabelCommandDriveSpeed, 0, 2);
  grid->addWidget(ComboBoxCommandDriveSpeed, 1, 2);
  grid->addWidget(CheckBoxCommandCloseDisc, 0, 3);
  grid->addWidget(CheckBoxDriveQuickErase, 1, 3);
  grid->setColumnStretch(1, 1);
  // clicked fires only on user clicks, not on setChecked, so setting the boxes from code leaves
  // Config unchanged.
  connect(CheckBoxCommandCloseDisc, &QCheckBox::clicked, this, [this](bool on) { Config.CloseDisc = on; });
  connect(CheckBoxDriveQuickErase, &QCheckBox::clicked, this, [this](bool on) { Config.QuickErase = on; });

  // The data burner, the drive panel's commands and the jobs live in classes of their own.
  DataDrive = new qvr::app::TDataDrive(ProgramFolderPath, this);
  // The objects are built in dependency order, because each later one takes the earlier ones by
  // reference: the drive panel needs the host and the data drive, and the jobs and medium watcher
  // need the drive panel.
  DriveHost = std::make_unique<qvr::app::TWindowDriveHost>(*this);
  DrivePanelController =
      new qvr::app::TDrivePanel(*DriveHost, *DataDrive, ComboBoxDriveName, ComboBoxCommandDriveSpeed, this);
  JobsController = new qvr::app::TWindowJobs(*this, *DrivePanelController, *DataDrive);
  // The watcher asks through this callback whether a progress window is open.
  MediumWatch = new qvr::app::TMediumWatcher(*DrivePanelController, [this] { return ProgressWindowExists(); }, this);
}

// The model wraps Queue directly, so the view shows the compilation's live state. Internal drags
// move items by default, and hovering over a folder during a drag opens it after 700 ms. Only the
// edit key starts a rename, or ActionRenameExecute calling edit().
void TFormMasterQVR::CreateQueueView() {
  QueueItemModel = new qvr::app::TQueueModel(Queue, this);
  VirtualStringTreeQueue = new QTreeView(this);
  VirtualStringTreeQueue->setObjectName(QStringLiteral("VirtualStringTreeQueue"));
  VirtualStringTreeQueue->setModel(QueueItemModel);
  VirtualStringTreeQueue->setSelectionMode(QAbstractItemView::ExtendedSelection);
  VirtualStringTreeQueue->setSelectionBehavior(QAbstractItemView::SelectRows);
  VirtualStringTreeQueue->setDragDropMode(QAbstractItemView::DragDrop);
  VirtualStringTreeQueue->setDefaultDropAction(Qt::MoveAction);
  VirtualStringTreeQueue->setDragEnabled(true);
  VirtualStringTreeQueue->setAcceptDrops(true);
  VirtualStringTreeQueue->setDropIndicatorShown(true);
  VirtualStringTreeQueue->setAutoExpandDelay(700);
  VirtualStringTreeQueue->setEditTriggers(QAbstractItemView::EditKeyPressed);
  VirtualStringTreeQueue->setUniformRowHeights(true);
  VirtualStringTreeQueue->setAlternatingRowColors(true);
  VirtualStringTreeQueue->setContextMenuPolicy(Qt::CustomContextMenu);
  VirtualStringTreeQueue->setExpandsOnDoubleClick(true);
  QHeaderView* header = VirtualStringTreeQueue->header();
  header->setSectionsMovable(true);
  header->setSectionsClickable(true);
  header->setStretchLastSection(true);
  // There are six initial column widths; the last section also stretches to fill the header.
  static constexpr int kWidths[] = {250, 200, 130, 110, 150, 80};
  for (int i = 0; i < 6; ++i) header->resizeSection(i, kWidths[i]);
  // This must follow setModel, because ConnectQueueModel connects to the view's selection model,
  // which only exists once a model is set.
  ConnectQueueModel();
}

// Links are not followed inside the browser; the anchorClicked handler connected in
// StartLogDocument decides what a click does.
void TFormMasterQVR::CreateLogPanel() {
  PanelLog = new QFrame(this);
  PanelLog->setObjectName(QStringLiteral("PanelLog"));
  PanelLog->setFixedHeight(122);
  auto* layout = new QVBoxLayout(PanelLog);
  layout->setContentsMargins(0, 0, 0, 0);
  EmbeddedWBMemoWarning = new QTextBrowser(PanelLog);
  EmbeddedWBMemoWarning->setObjectName(QStringLiteral("EmbeddedWBMemoWarning"));
  EmbeddedWBMemoWarning->setOpenLinks(false);
  EmbeddedWBMemoWarning->setContextMenuPolicy(Qt::NoContextMenu);
  AlignLogToLayout(*EmbeddedWBMemoWarning);
  layout->addWidget(EmbeddedWBMemoWarning);
}

// Both menus are built from action tables. The tray menu must exist before CreateStatusBar hands
// it to the tray icon.
void TFormMasterQVR::CreateTrayMenu() {
  PopupMenuToolTips = BuildMenu(qvr::app::TrayMenu().actions, this);
  PopupMenuToolTips->setObjectName(QStringLiteral("PopupMenuToolTips"));
  PopupMenuQueue = BuildMenu(qvr::app::QueueMenu().actions, this);
  PopupMenuQueue->setObjectName(QStringLiteral("PopupMenuQueue"));
}

// Actions, menus and the easy toolbar of the main window, their captions from
// the language texts, and which actions are enabled (UpdateActions).
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <array>
#include <utility>

#include "main_window/FormMasterQVR.h"
#include "main_window/window_dialogs.h"
#include "action_table.h"
#include "compilation/queue_model.h"
#include "program_version.h"

using namespace qvr::lang;

using namespace qvr::app;

namespace {

// A theme icon, its symbolic variant, or a standard one; drawn into square
// pixmaps of the sizes the toolbar and the menus use, so that icons that
// come smaller than asked do not shift their captions.
QIcon ActionIcon(const char* name, QStyle* style) {
  if (!*name) return {};
  const QString theme = QLatin1String(name);
  QIcon icon = QIcon::fromTheme(theme);
  // The fallback order is the theme icon, its "-symbolic" variant, and then the style's plain file
  // icon.
  if (icon.isNull()) icon = QIcon::fromTheme(theme + QStringLiteral("-symbolic"));
  if (icon.isNull()) icon = style->standardIcon(QStyle::SP_FileIcon);
  QIcon square;
  // Each size gets a transparent square canvas with the icon centred on it. For example, a
  // 16-pixel icon asked at 24 lands at offset (24-16)/2 = 4 on both axes.
  for (const int side : {16, 24, 32}) {
    const QPixmap source = icon.pixmap(side, side);
    QPixmap canvas(side, side);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.drawPixmap((side - source.width()) / 2, (side - source.height()) / 2, source);
    painter.end();
    square.addPixmap(canvas);
  }
  return square;
}

// The menus of the menu bar by object name.
const std::array<std::pair<const char*, const TMenuSpec*>, 6>& MainMenus() {
  // Built on the first call and shared afterwards. The order here is the order of the menus in the
  // menu bar.
  static const std::array<std::pair<const char*, const TMenuSpec*>, 6> menus = {{{"MenuFile", &FileMenu()},
                                                                                 {"MenuEdit", &EditMenu()},
                                                                                 {"MenuRecorder", &RecorderMenu()},
                                                                                 {"MenuTools", &ToolsMenu()},
                                                                                 {"MenuView", &ViewMenu()},
                                                                                 {"MenuHelp", &HelpMenu()}}};
  return menus;
}

}  // namespace

void TFormMasterQVR::CreateActions() {
  // Handlers are looked up by action name. ShowLog and HideLog share the toggle, and Exit goes
  // through close().
  const QHash<QString, std::function<void()>> handlers = {
      {kActionNewProject, [this] { ActionNewProjectExecute(); }},
      {kActionLoadProject, [this] { ActionLoadProjectExecute(); }},
      {kActionSaveProject, [this] { ActionSaveProjectExecute(); }},
      {kActionPrint, [this] { ActionPrintExecute(); }},
      {kActionShowDrop, [this] { ActionShowDropExecute(); }},
      {kActionExitQVR, [this] { close(); }},
      {kActionAddFilesDirs, [this] { ActionAddFilesDirsExecute(); }},
      {kActionPaste, [this] { ActionPasteExecute(); }},
      {kActionDeleteSelected, [this] { ActionDeleteSelectedExecute(); }},
      {kActionDeleteAll, [this] { ActionDeleteAllExecute(); }},
      {kActionRename, [this] { ActionRenameExecute(); }},
      {kActionNewFolder, [this] { ActionNewFolderExecute(); }},
      {kActionSelectAll, [this] { ActionSelectAllExecute(); }},
      {kActionCollapseAll, [this] { ActionCollapseAllExecute(); }},
      {kActionExpandAll, [this] { ActionExpandAllExecute(); }},
      {kActionProperties, [this] { ActionPropertiesExecute(); }},
      {kActionBurn, [this] { ActionBurnExecute(); }},
      {kActionBurnAudio, [this] { ActionBurnAudioExecute(); }},
      {kActionBurnISO, [this] { ActionBurnISOExecute(); }},
      {kActionSaveISO, [this] { ActionSaveISOExecute(); }},
      {kActionImportSession, [this] { ActionImportSessionExecute(); }},
      {kActionEraseDisc, [this] { ActionEraseDiscExecute(); }},
      {kActionDiscInfo, [this] { ActionDiscInfoExecute(); }},
      {kActionEject, [this] { ActionEjectExecute(); }},
      {kActionLoad, [this] { ActionLoadExecute(); }},
      {kActionCheckCDBurner, [this] { ActionCheckCDBurnerExecute(); }},
      {kActionSettings, [this] { ActionSettingsExecute(); }},
      {kActionLanguage, [this] { ActionLanguageExecute(); }},
      {kActionShowLog, [this] { ActionShowLogExecute(); }},
      {kActionHideLog, [this] { ActionShowLogExecute(); }},
      {kActionCutomizeToolBarEasy, [this] { ActionCutomizeToolBarEasyExecute(); }},
      {kActionRestore, [this] { ActionRestoreExecute(); }},
      {kActionMinimize, [this] { ActionMinimizeExecute(); }},
      {kActionBugs, [this] { ActionBugsExecute(); }},
      {kActionUpgrade, [this] { ActionUpgradeExecute(); }},
      {kActionSystemReport, [this] { Dialogs->ShowSystemReport(); }},
      {kActionArchiveSets, [this] { Dialogs->ShowArchiveSets(); }},
  };
  // Each table entry gets one QAction. The menus and the toolbar reuse this same object, so
  // enabling, text and visibility are shared between them.
  for (const TActionSpec& spec : ActionTable()) {
    const QString name = QLatin1String(spec.name);
    auto* action = new QAction(this);
    action->setObjectName(name);
    action->setIcon(ActionIcon(spec.icon, style()));
    if (*spec.shortcut) action->setShortcut(QKeySequence(QLatin1String(spec.shortcut)));
    // A name missing from the map yields an empty std::function, which tests false.
    const auto handler = handlers.value(name);
    if (handler) {
      connect(action, &QAction::triggered, this, handler);
    } else if (name != QLatin1String(kActionShopping)) {
      connect(action, &QAction::triggered, this, [this, name] { ActionWebPageExecute(name); });
    }
    // An entry with neither a caption nor work of its own would be a blank menu line.
    action->setVisible(spec.caption || handler);
    // Added to the window so that its shortcut works even when the action sits in no visible menu
    // or toolbar.
    addAction(action);
    Actions.insert(name, action);
  }
  // Restore starts disabled, and Shopping stays hidden whatever its table entry says.
  Action(kActionRestore)->setEnabled(false);
  Action(kActionShopping)->setVisible(false);
}

QMenu* TFormMasterQVR::BuildMenu(const QStringList& names, QWidget* parent) {
  auto* menu = new QMenu(parent);
  // An empty name gives a separator. A known action is shared as it is. An unknown name becomes a
  // hidden placeholder entry that keeps the name as its object name.
  for (const QString& name : names) {
    if (name.isEmpty()) {
      menu->addSeparator();
    } else if (QAction* action = Action(name)) {
      menu->addAction(action);
    } else {
      // An entry without a command.
      QAction* entry = menu->addAction(QString());
      entry->setObjectName(name);
      entry->setVisible(false);
    }
  }
  // The clipboard decides whether Paste is offered.
  connect(menu, &QMenu::aboutToShow, this, [this] { Action(kActionPaste)->setEnabled(ClipboardHasFileList()); });
  return menu;
}

void TFormMasterQVR::CreateMenus() {
  for (const auto& [name, spec] : MainMenus()) {
    QMenu* menu = BuildMenu(spec->actions, menuBar());
    menu->setObjectName(QLatin1String(name));
    menuBar()->addMenu(menu);
    Menus.insert(QLatin1String(name), menu);
  }
  // Help is one of the six main menus, so the lookup finds it. The version entry starts blank, and
  // SetHelpVersionEntry fills it.
  Menus.value(QStringLiteral("MenuHelp"))->addSeparator();
  MainMenuItemHelpVersion = Menus.value(QStringLiteral("MenuHelp"))->addAction(QString());
  MainMenuItemHelpVersion->setObjectName(QStringLiteral("MainMenuItemHelpVersion"));
}

void TFormMasterQVR::CreateEasyToolbar() {
  ToolBarEasy = new QToolBar(this);
  ToolBarEasy->setObjectName(QStringLiteral("ToolBarEasy"));
  ToolBarEasy->setIconSize(QSize(32, 32));
  ToolBarEasy->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  ToolBarEasy->setMovable(false);
  addToolBar(Qt::TopToolBarArea, ToolBarEasy);
  // Only entries with a tag of 0 or more can become buttons. If two entries share a tag, the later
  // one replaces the earlier. The toolbar itself stays empty until ApplyToolbarLayout fills it.
  for (const TActionSpec& spec : ActionTable()) {
    if (spec.toolbar_tag >= 0) ToolbarButtons.insert(spec.toolbar_tag, Action(QLatin1String(spec.name)));
  }
}

void TFormMasterQVR::ApplyToolbarLayout(const QString& layout) {
  // Updates are off while the toolbar is cleared and rebuilt, so it is not repainted once per
  // button.
  ToolBarEasy->setUpdatesEnabled(false);
  ToolBarEasy->clear();
  const QList<int> keys = ToolbarButtons.keys();
  for (int tag : ParseToolbarLayout(layout, std::vector<int>(keys.begin(), keys.end()))) {
    // A button shows once, at its first place in the layout.
    QAction* action = ToolbarButtons.value(tag);
    if (!ToolBarEasy->actions().contains(action)) ToolBarEasy->addAction(action);
  }
  ToolBarEasy->setUpdatesEnabled(true);
}

std::vector<int> TFormMasterQVR::ToolbarTags() const {
  std::vector<int> tags;
  for (QAction* action : ToolBarEasy->actions()) {
    // The reverse lookup skips actions without a tag, so the result lists tags in toolbar order.
    const int tag = ToolbarButtons.key(action, -1);
    if (tag >= 0) tags.push_back(tag);
  }
  return tags;
}

void TFormMasterQVR::ApplyMainWindowCaptions() {
  // The title is renewed first, so it follows the new language as well.
  UpdateCaption();
  for (const TActionSpec& spec : ActionTable()) {
    QAction* action = Action(QLatin1String(spec.name));
    // Only entries with a caption get text. A hint sets both the tool tip and the status-bar tip.
    if (spec.caption) action->setText(GetLangText(*spec.caption));
    if (spec.hint) {
      action->setToolTip(GetLangText(*spec.hint));
      action->setStatusTip(GetLangText(*spec.hint));
    }
  }
  // The data burn caption depends on whether the compilation holds audio.
  if (Queue.HasAudio()) {
    Action(kActionBurn)->setText(GetLangText(kTextBurnDataOrMp3Command));
    Action(kActionBurn)->setToolTip(GetLangText(kTextBurnDataOrMp3CommandHint));
  }
  for (const auto& [name, spec] : MainMenus()) {
    if (spec->title) Menus.value(QLatin1String(name))->setTitle(GetLangText(*spec->title));
  }
  // The column titles are handed to the model in this order, one per column.
  static constexpr TTextId kColumns[] = {kTextColumnName, kTextColumnPath,     kTextColumnSizeDuration,
                                         kTextColumnType, kTextColumnModified, kTextColumnAttributes};
  QStringList titles;
  for (const TTextId column : kColumns) titles.append(GetLangText(column));
  QueueItemModel->SetColumnTitles(titles);
  QueueItemModel->SetManuallyCreatedText(GetLangText(kTextManuallyCreated));
  VirtualStringTreeQueue->setToolTip(GetLangText(kTextCompilationHint));
  LabelCommandVolumeName->setText(GetLangText(kTextVolumeNameLabel));
  LabelCommandDriveSpeed->setText(GetLangText(kTextBurnerSpeedLabel));
  CheckBoxCommandCloseDisc->setText(GetLangText(kTextCloseDiscBox));
  LabelCommandDriveName->setText(GetLangText(kTextBurnerLabel));
  CheckBoxDriveQuickErase->setText(GetLangText(kTextQuickEraseBox));
  MImageHelpVolumeName->setToolTip(GetLangText(kTextVolumeNameOptionsHint));
  // Each label is looked up as family + "Caption", for example "DVDDLCaption". A family without
  // such a label is skipped.
  static constexpr std::pair<const char*, TTextId> kFamilies[] = {
      {"DataCD", kTextSpaceCaptionDataCD},  {"AudioCD", kTextSpaceCaptionAudioCD}, {"DVD", kTextSpaceCaptionDVD},
      {"DVDDL", kTextSpaceCaptionDVDDL},    {"BLURAY", kTextSpaceCaptionBluRay},   {"HDDVD", kTextSpaceCaptionHDDVD},
      {"Current", kTextSpaceCaptionCurrent}};
  for (const auto& [family, text] : kFamilies) {
    if (QLabel* caption = DiscSpaceLabels.value(QLatin1String(family) + QStringLiteral("Caption"))) {
      caption->setText(GetLangText(text));
    }
  }
  SetHelpVersionEntry();
}

void TFormMasterQVR::SetHelpVersionEntry() {
  // "&&" is a literal ampersand in menu captions.
  if (MainMenuItemHelpVersion) {
    MainMenuItemHelpVersion->setText(GetLangText(kTextProgramMenuName) + QStringLiteral(" V.") +
                                     qvr::app::ProgramVersion());
  }
}

bool TFormMasterQVR::ClipboardHasFileList() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data || !data->hasUrls()) return false;
  // At least one local file is enough. A clipboard holding only web URLs gives false, while a web
  // URL next to a file URL gives true.
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) return true;
  }
  return false;
}

void TFormMasterQVR::UpdateActions(bool quiet) {
  // The twelve actions that are switched together by the state of the tree.
  static const char* const kGroup[] = {kActionRename,      kActionNewFolder,      kActionBurn,       kActionSaveProject,
                                       kActionSaveISO,     kActionDeleteSelected, kActionDeleteAll,  kActionSelectAll,
                                       kActionCollapseAll, kActionExpandAll,      kActionProperties, kActionPrint};
  const auto enable = [this](const char* name, bool on) { Action(QLatin1String(name))->setEnabled(on); };
  // A compilation holding only folders counts as having no files.
  const bool has_files = !Queue.Empty() && Queue.CountFileItems() > 0;
  if (has_files) {
    const bool focused = VirtualStringTreeQueue->currentIndex().isValid();
    // With a current item, the whole group is enabled.
    if (focused) {
      for (const char* name : kGroup) enable(name, true);
    } else {
      // Without a current item, the group goes off and the listed actions come back on, which
      // leaves Rename and Properties off. Delete Selected follows the selection, and Burn Audio is
      // decided again just below.
      for (const char* name : kGroup) enable(name, false);
      for (const char* name :
           {kActionNewFolder, kActionBurn, kActionSaveProject, kActionPrint, kActionSaveISO, kActionBurnAudio,
            kActionSelectAll, kActionDeleteAll, kActionCollapseAll, kActionExpandAll}) {
        enable(name, true);
      }
      enable(kActionDeleteSelected, VirtualStringTreeQueue->selectionModel()->hasSelection());
    }
    const bool audio = Queue.HasAudio();
    // Burn Audio needs audio in the compilation, and the Burn caption and tip follow the same
    // test.
    enable(kActionBurnAudio, audio);
    Action(kActionBurn)->setText(GetLangText(audio ? kTextBurnDataOrMp3Command : kTextBurnDataCommand));
    Action(kActionBurn)->setToolTip(GetLangText(audio ? kTextBurnDataOrMp3CommandHint : kTextBurnDataCommandHint));
  } else {
    // In an empty compilation, only New Folder stays usable.
    for (const char* name : kGroup) enable(name, false);
    enable(kActionNewFolder, true);
    enable(kActionBurnAudio, false);
  }

  // The log panel and its paired Show and Hide actions follow Config.ShowLog, so only one of the
  // two actions is visible at a time.
  PanelLog->setVisible(Config.ShowLog);
  Action(kActionShowLog)->setVisible(!Config.ShowLog);
  Action(kActionHideLog)->setVisible(Config.ShowLog);

  if (!quiet) {
    int items = 0;
    // The callback counts each node that ForEach visits and returns true each time.
    TCompilation::ForEach(Queue.Root(), [&](const TQueueNode&) { return ++items, true; });
    // The placeholder gets the count, for example "<#filesdirectories>=12" for twelve entries.
    LogMessage(GetLangTextReplace(kTextLogTotalEntries, {QStringLiteral("<#filesdirectories>=%1").arg(items)}));
    LogMessage(SizeSummaryText());
    StatusPanels[0]->setText(StatusSizeText());
    RefreshDiscSpace();
    UpdateDropWindowTotals();
    const double duration = Queue.TotalDuration();
    // Burn Audio is enabled only when files and audio are present, so the duration is logged only
    // then. Otherwise, panel 1 shows the not-audio text.
    if (Action(kActionBurnAudio)->isEnabled()) {
      LogMessage(DurationSummaryText(duration));
      StatusPanels[1]->setText(StatusDurationText(duration));
    } else {
      StatusPanels[1]->setText(GetLangText(kTextStatusBarNotAudio));
    }
  }
}

void TFormMasterQVR::ActionShowLogExecute() {
  // Both Show Log and Hide Log land here. The quiet update applies the panel's visibility without
  // logging the totals.
  Config.ShowLog = !Config.ShowLog;
  UpdateActions(true);
}

QString TFormMasterQVR::StatusPanelText(int panel) const {
  // Out-of-range panels and panels that do not exist yet give an empty string, for example panel
  // 3, or any panel before CreateStatusBar has run.
  return panel >= 0 && panel < 3 && StatusPanels[panel] ? StatusPanels[panel]->text() : QString();
}

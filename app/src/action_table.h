#pragma once
// Every command of the main window: its object name, caption and hint texts,
// shortcut, easy toolbar tag and icon. Menus, toolbar and tray menu point to these actions.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "language/text_ids.h"

namespace qvr::app {

// Object names of the commands. Configuration, toolbar layouts and tests know
// the commands by these names, so their spelling never changes (the customize
// entry keeps its old misspelling).
inline constexpr char kActionNewProject[] = "ActionNewProject";
inline constexpr char kActionLoadProject[] = "ActionLoadProject";
inline constexpr char kActionSaveProject[] = "ActionSaveProject";
inline constexpr char kActionPrint[] = "ActionPrint";
inline constexpr char kActionShowDrop[] = "ActionShowDrop";
inline constexpr char kActionExitQVR[] = "ActionExitQVR";
inline constexpr char kActionAddFilesDirs[] = "ActionAddFilesDirs";
inline constexpr char kActionPaste[] = "ActionPaste";
inline constexpr char kActionDeleteSelected[] = "ActionDeleteSelected";
inline constexpr char kActionDeleteAll[] = "ActionDeleteAll";
inline constexpr char kActionRename[] = "ActionRename";
inline constexpr char kActionNewFolder[] = "ActionNewFolder";
inline constexpr char kActionSelectAll[] = "ActionSelectAll";
inline constexpr char kActionCollapseAll[] = "ActionCollapseAll";
inline constexpr char kActionExpandAll[] = "ActionExpandAll";
inline constexpr char kActionProperties[] = "ActionProperties";
inline constexpr char kActionBurn[] = "ActionBurn";
inline constexpr char kActionBurnAudio[] = "ActionBurnAudio";
inline constexpr char kActionBurnISO[] = "ActionBurnISO";
inline constexpr char kActionSaveISO[] = "ActionSaveISO";
inline constexpr char kActionImportSession[] = "ActionImportSession";
inline constexpr char kActionEraseDisc[] = "ActionEraseDisc";
inline constexpr char kActionDiscInfo[] = "ActionDiscInfo";
inline constexpr char kActionEject[] = "ActionEject";
inline constexpr char kActionLoad[] = "ActionLoad";
inline constexpr char kActionCheckCDBurner[] = "ActionCheckCDBurner";
inline constexpr char kActionSettings[] = "ActionSettings";
inline constexpr char kActionLanguage[] = "ActionLanguage";
inline constexpr char kActionShowLog[] = "ActionShowLog";
inline constexpr char kActionHideLog[] = "ActionHideLog";
inline constexpr char kActionCutomizeToolBarEasy[] = "ActionCutomizeToolBarEasy";
inline constexpr char kActionRestore[] = "ActionRestore";
inline constexpr char kActionMinimize[] = "ActionMinimize";
inline constexpr char kActionBugs[] = "ActionBugs";
inline constexpr char kActionHelp[] = "ActionHelp";
inline constexpr char kActionHome[] = "ActionHome";
inline constexpr char kActionNewsletter[] = "ActionNewsletter";
inline constexpr char kActionDonate[] = "ActionDonate";
inline constexpr char kActionUpgrade[] = "ActionUpgrade";
inline constexpr char kActionAbout[] = "ActionAbout";
inline constexpr char kActionSystemReport[] = "ActionSystemReport";
inline constexpr char kActionArchiveSets[] = "ActionArchiveSets";
inline constexpr char kActionShopping[] = "ActionShopping";
// A queue menu entry that has no command of its own and stays hidden.
inline constexpr char kMenuItemQueueExtractFileFromSession[] = "MenuItemQueueExtractFileFromSession";

struct TActionSpec {
  const char* name;
  std::optional<lang::TTextId> caption;
  std::optional<lang::TTextId> hint;
  const char* shortcut;
  int toolbar_tag;   // -1: not on the easy toolbar
  const char* icon;  // theme icon name
};

const std::vector<TActionSpec>& ActionTable();

inline constexpr const char* kDefaultToolbarLayout = "2;3;7;32;0;1;9;10;22;24;34;21;11";

// The tags of a toolbar layout that name a known button, in layout order.
std::vector<int> ParseToolbarLayout(const QString& layout, const std::vector<int>& known_tags);

// Action names of each menu; an empty name is a separator.
struct TMenuSpec {
  std::optional<lang::TTextId> title;  // none for context and tray menus
  QStringList actions;
};
const TMenuSpec& FileMenu();
const TMenuSpec& EditMenu();
const TMenuSpec& RecorderMenu();
const TMenuSpec& ToolsMenu();
const TMenuSpec& ViewMenu();
const TMenuSpec& HelpMenu();
const TMenuSpec& QueueMenu();
const TMenuSpec& TrayMenu();

}  // namespace qvr::app

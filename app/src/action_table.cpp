#include "action_table.h"

#include <algorithm>

namespace qvr::app {

const std::vector<TActionSpec>& ActionTable() {
  static const std::vector<TActionSpec> table = {
      {kActionNewProject, lang::kTextNewProjectCommand, lang::kTextNewProjectCommandHint, "", 32, "document-new"},
      {kActionLoadProject, lang::kTextOpenProjectCommand, lang::kTextOpenProjectCommandHint, "", 35, "document-open"},
      {kActionSaveProject, lang::kTextSaveProjectCommand, lang::kTextSaveProjectCommandHint, "", 36, "document-save"},
      {kActionPrint, lang::kTextPrintCommand, lang::kTextPrintCommandHint, "", 31, "document-print"},
      {kActionShowDrop, lang::kTextShowDropCommand, lang::kTextShowDropCommandHint, "", 0, "window-new"},
      {kActionExitQVR, lang::kTextExitCommand, lang::kTextExitCommandHint, "Ctrl+X", -1, "application-exit"},
      {kActionAddFilesDirs, lang::kTextAddFilesCommand, lang::kTextAddFilesCommandHint, "", 1, "list-add"},
      {kActionPaste, lang::kTextPasteCommand, lang::kTextPasteCommandHint, "Ctrl+V", 34, "edit-paste"},
      {kActionDeleteSelected, lang::kTextDeleteSelectedCommand, lang::kTextDeleteSelectedCommandHint, "Ctrl+D", 22,
       "edit-delete"},
      {kActionDeleteAll, lang::kTextDeleteAllCommand, lang::kTextDeleteAllCommandHint, "", 23, "edit-clear-all"},
      {kActionRename, lang::kTextRenameCommand, lang::kTextRenameCommandHint, "Ctrl+R", 24, "edit-rename"},
      {kActionNewFolder, lang::kTextNewFolderCommand, lang::kTextNewFolderCommandHint, "Ctrl+N", 25, "folder-new"},
      {kActionSelectAll, lang::kTextSelectAllCommand, lang::kTextSelectAllCommandHint, "Ctrl+A", 27, "edit-select-all"},
      {kActionCollapseAll, lang::kTextCollapseAllCommand, lang::kTextCollapseAllCommandHint, "Ctrl+C", 28, "go-up"},
      {kActionExpandAll, lang::kTextExpandAllCommand, lang::kTextExpandAllCommandHint, "", 29, "go-down"},
      {kActionProperties, lang::kTextPropertiesCommand, lang::kTextPropertiesCommandHint, "Ctrl+P", 30,
       "document-properties"},
      {kActionBurn, lang::kTextBurnDataCommand, lang::kTextBurnDataCommandHint, "Ctrl+B", 2, "media-optical"},
      {kActionBurnAudio, lang::kTextBurnAudioCommand, lang::kTextBurnAudioCommandHint, "", 3, "audio-x-generic"},
      {kActionBurnISO, lang::kTextBurnImageCommand, lang::kTextBurnImageCommandHint, "", 4, "media-record"},
      {kActionSaveISO, lang::kTextBuildImageCommand, lang::kTextBuildImageCommandHint, "", 5, "document-save-as"},
      {kActionImportSession, lang::kTextImportSessionCommand, lang::kTextImportSessionCommandHint, "", 6,
       "document-import"},
      {kActionEraseDisc, lang::kTextEraseCommand, lang::kTextEraseCommandHint, "Ctrl+E", 7, "edit-clear"},
      {kActionDiscInfo, lang::kTextDiscInfoCommand, lang::kTextDiscInfoCommandHint, "Ctrl+I", 8, "dialog-information"},
      {kActionEject, lang::kTextEjectCommand, lang::kTextEjectCommandHint, "", 9, "media-eject"},
      {kActionLoad, lang::kTextLoadCommand, lang::kTextLoadCommandHint, "", 10, "go-bottom"},
      {kActionCheckCDBurner, lang::kTextCheckBurnerCommand, lang::kTextCheckBurnerCommandHint, "", 14,
       "network-transmit-receive"},
      {kActionSettings, lang::kTextSettingsCommand, lang::kTextSettingsCommandHint, "", 11, "preferences-system"},
      {kActionLanguage, lang::kTextLanguageCommand, lang::kTextLanguageCommandHint, "", -1,
       "preferences-desktop-locale"},
      {kActionShowLog, lang::kTextShowLogCommand, lang::kTextShowLogCommandHint, "", -1, "view-reveal"},
      {kActionHideLog, lang::kTextHideLogCommand, lang::kTextHideLogCommandHint, "", -1, "view-conceal"},
      {kActionCutomizeToolBarEasy, lang::kTextCustomizeToolbarCommand, {}, "", -1, "configure-toolbars"},
      {kActionRestore, lang::kTextRestoreCommand, lang::kTextRestoreCommandHint, "", -1, "window-restore"},
      {kActionMinimize, lang::kTextMinimizeCommand, lang::kTextMinimizeCommandHint, "", -1, "window-minimize"},
      {kActionBugs, lang::kTextBugReportCommand, lang::kTextBugReportCommandHint, "", -1, "dialog-warning"},
      {kActionHelp, lang::kTextHelpCommand, lang::kTextHelpCommandHint, "F1", -1, "help-browser"},
      {kActionHome, lang::kTextHomeCommand, lang::kTextHomeCommandHint, "Ctrl+H", -1, "go-home"},
      {kActionNewsletter, {}, {}, "", -1, "mail-unread"},
      {kActionDonate, lang::kTextDonateCommand, lang::kTextDonateCommandHint, "", -1, "emblem-favorite"},
      {kActionUpgrade, lang::kTextUpdateCommand, lang::kTextUpdateCommandHint, "", -1, "system-software-update"},
      {kActionAbout, lang::kTextContactCommand, lang::kTextContactCommandHint, "", -1, "help-about"},
      {kActionSystemReport, lang::kTextSystemReportCaption, lang::kTextSystemReportCommandHint, "", -1, "computer"},
      {kActionArchiveSets, lang::kTextArchiveSetsCommand, lang::kTextArchiveSetsCommandHint, "", -1, "media-optical"},
      {kActionShopping, lang::kTextShoppingCommand, lang::kTextShoppingCommandHint, "", -1, ""},
  };
  return table;
}

std::vector<int> ParseToolbarLayout(const QString& layout, const std::vector<int>& known_tags) {
  std::vector<int> tags;
  for (const QString& entry : layout.split(QLatin1Char(';'))) {
    bool number = false;
    const int tag = entry.trimmed().toInt(&number);
    if (number && std::find(known_tags.begin(), known_tags.end(), tag) != known_tags.end()) tags.push_back(tag);
  }
  return tags;
}

#define QVR_MENU(function, title, ...)                 \
  const TMenuSpec& function() {                        \
    static const TMenuSpec spec{title, {__VA_ARGS__}}; \
    return spec;                                       \
  }

QVR_MENU(FileMenu, lang::kTextFileMenu, kActionNewProject, kActionLoadProject, kActionSaveProject, "", kActionPrint, "",
         kActionShowDrop, "", kActionExitQVR)
QVR_MENU(EditMenu, lang::kTextEditMenu, kActionAddFilesDirs, kActionPaste, "", kActionDeleteSelected, kActionDeleteAll,
         "", kActionRename, kActionNewFolder, "", kActionSelectAll, "", kActionProperties)
QVR_MENU(RecorderMenu, lang::kTextBurnerMenu, kActionBurn, kActionBurnAudio, kActionBurnISO, kActionSaveISO, "",
         kActionImportSession, "", kActionEraseDisc, kActionDiscInfo, "", kActionEject, kActionLoad, "",
         kActionArchiveSets, "", kActionCheckCDBurner)
QVR_MENU(ToolsMenu, lang::kTextToolsMenu, kActionLanguage, kActionUpgrade, "", kActionNewsletter, kActionBugs,
         kActionDonate, "", kActionSettings)
QVR_MENU(ViewMenu, lang::kTextViewMenu, kActionCutomizeToolBarEasy, "", kActionShowLog, kActionHideLog)
QVR_MENU(HelpMenu, lang::kTextHelpMenu, kActionHelp, kActionHome, kActionNewsletter, "", kActionSystemReport,
         kActionAbout)
QVR_MENU(QueueMenu, {}, kActionBurn, kActionBurnAudio, kActionEraseDisc, "", kActionPaste, kActionAddFilesDirs, "",
         kActionDeleteSelected, kActionDeleteAll, "", kActionRename, kActionNewFolder, "",
         kMenuItemQueueExtractFileFromSession, "", kActionSelectAll, kActionCollapseAll, kActionExpandAll, "",
         kActionProperties)
QVR_MENU(TrayMenu, {}, kActionRestore, kActionMinimize, "", kActionShowDrop, "", kActionBurn, kActionBurnAudio,
         kActionEraseDisc, "", kActionExitQVR)
#undef QVR_MENU

}  // namespace qvr::app

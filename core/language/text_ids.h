/*
 * Gives every text the program shows a fixed name: a section number and a key number that match
 * the stored language texts, plus two helpers that look such a pair up in a TLanguage. Code passes
 * a TTextId to Text or TextReplace, which forward its two numbers to the integer overloads of
 * GetLangText and GetLangTextReplace, so the section rules of TLanguage apply unchanged. Constants
 * are grouped by section under the window they serve. Within a section, declaration order is not
 * key order, and keys need not be contiguous. The plain int section constants give the same
 * numbers for calls that take a section and key directly.
 */
#pragma once
// Language texts by meaning: text `Key` of section `Section`. The stored
// sections and keys never change; code names them through these constants.
#include <QString>
#include <QStringList>

#include "language/language.h"

namespace qvr::lang {

// A plain aggregate of two ints, so every constant below is a compile-time value and passing one
// by value costs nothing. Nothing checks that a pair names a stored text; a pair with no text
// shows as its "S-K" form instead of failing.
struct TTextId {
  // 0 selects the reserved texts; any other section is looked up in the current language and then
  // in English.
  int Section;
  // Keys are unique only within a section, so {2, 0} and {11, 0} are different texts.
  int Key;
};

// Forwards both numbers to the integer overload, so a text found in no table comes back as "S-K",
// for example "11-127" for kTextLogNoBrowser.
inline QString Text(const TLanguage& language, TTextId id) { return language.GetLangText(id.Section, id.Key); }
// Same lookup, then the "placeholder=value" lines of `replacements` are applied in list order; an
// empty list returns what Text would.
inline QString TextReplace(const TLanguage& language, TTextId id, const QStringList& replacements) {
  return language.GetLangTextReplace(id.Section, id.Key, replacements);
}

// Section 0: the program's own name and questions.
inline constexpr TTextId kTextProgramName{0, 0};
// Section 0 always comes from the reserved texts, so these three stay the same whatever language
// is current. Key 1 of this section has no constant here.
inline constexpr TTextId kTextDonationQuestion{0, 2};
inline constexpr TTextId kTextProgramMenuName{0, 3};

// Section 1: names, folders and image files asked for in small dialogs.
inline constexpr TTextId kTextItemNameInvalid{1, 0};
// Keys 2 and 7 of section 1 have no constant. A new constant must take the key its stored text
// already has, never the next free number.
inline constexpr TTextId kTextItemNameExists{1, 1};
inline constexpr TTextId kTextNewFolderTitle{1, 3};
inline constexpr TTextId kTextNewFolderPrompt{1, 4};
inline constexpr TTextId kTextOpenImageTitle{1, 5};
inline constexpr TTextId kTextSaveImageTitle{1, 6};
// A different text from kTextAutoUpdate {3, 108}: same subject but another section and key, so
// each is translated on its own.
inline constexpr TTextId kTextAutoUpdateQuestion{1, 8};

// Section 2: the main window's commands.
inline constexpr TTextId kTextShowDropCommand{2, 0};
// From here each command is followed by its hint at the next key: command at k, hint at k + 1, so
// kTextShowDropCommand is {2, 0} and its hint {2, 1}.
inline constexpr TTextId kTextShowDropCommandHint{2, 1};
inline constexpr TTextId kTextRenameCommand{2, 2};
inline constexpr TTextId kTextRenameCommandHint{2, 3};
inline constexpr TTextId kTextNewFolderCommand{2, 4};
inline constexpr TTextId kTextNewFolderCommandHint{2, 5};
inline constexpr TTextId kTextDeleteSelectedCommand{2, 6};
inline constexpr TTextId kTextDeleteSelectedCommandHint{2, 7};
inline constexpr TTextId kTextDeleteAllCommand{2, 8};
inline constexpr TTextId kTextDeleteAllCommandHint{2, 9};
inline constexpr TTextId kTextCollapseAllCommand{2, 10};
inline constexpr TTextId kTextCollapseAllCommandHint{2, 11};
inline constexpr TTextId kTextPropertiesCommand{2, 12};
inline constexpr TTextId kTextPropertiesCommandHint{2, 13};
inline constexpr TTextId kTextBurnDataCommand{2, 14};
inline constexpr TTextId kTextBurnDataCommandHint{2, 15};
inline constexpr TTextId kTextHomeCommand{2, 16};
inline constexpr TTextId kTextHomeCommandHint{2, 17};
inline constexpr TTextId kTextDonateCommand{2, 18};
inline constexpr TTextId kTextDonateCommandHint{2, 19};
inline constexpr TTextId kTextSettingsCommand{2, 20};
inline constexpr TTextId kTextSettingsCommandHint{2, 21};
inline constexpr TTextId kTextContactCommand{2, 22};
inline constexpr TTextId kTextContactCommandHint{2, 23};
inline constexpr TTextId kTextHelpCommand{2, 24};
inline constexpr TTextId kTextHelpCommandHint{2, 25};
inline constexpr TTextId kTextUpdateCommand{2, 26};
inline constexpr TTextId kTextUpdateCommandHint{2, 27};
inline constexpr TTextId kTextDiscInfoCommand{2, 28};
inline constexpr TTextId kTextDiscInfoCommandHint{2, 29};
inline constexpr TTextId kTextSelectAllCommand{2, 30};
inline constexpr TTextId kTextSelectAllCommandHint{2, 31};
inline constexpr TTextId kTextExitCommand{2, 32};
inline constexpr TTextId kTextExitCommandHint{2, 33};
inline constexpr TTextId kTextAddFilesCommand{2, 34};
inline constexpr TTextId kTextAddFilesCommandHint{2, 35};
inline constexpr TTextId kTextEraseCommand{2, 36};
inline constexpr TTextId kTextEraseCommandHint{2, 37};
inline constexpr TTextId kTextEjectCommand{2, 38};
inline constexpr TTextId kTextEjectCommandHint{2, 39};
inline constexpr TTextId kTextLoadCommand{2, 40};
inline constexpr TTextId kTextLoadCommandHint{2, 41};
inline constexpr TTextId kTextBurnAudioCommand{2, 42};
inline constexpr TTextId kTextBurnAudioCommandHint{2, 43};
inline constexpr TTextId kTextBugReportCommand{2, 44};
inline constexpr TTextId kTextBugReportCommandHint{2, 45};
inline constexpr TTextId kTextRestoreCommand{2, 46};
inline constexpr TTextId kTextRestoreCommandHint{2, 47};
inline constexpr TTextId kTextMinimizeCommand{2, 48};
inline constexpr TTextId kTextMinimizeCommandHint{2, 49};
inline constexpr TTextId kTextShowLogCommand{2, 50};
inline constexpr TTextId kTextShowLogCommandHint{2, 51};
inline constexpr TTextId kTextHideLogCommand{2, 52};
inline constexpr TTextId kTextHideLogCommandHint{2, 53};
inline constexpr TTextId kTextLanguageCommand{2, 54};
inline constexpr TTextId kTextLanguageCommandHint{2, 55};
inline constexpr TTextId kTextExpandAllCommand{2, 56};
inline constexpr TTextId kTextExpandAllCommandHint{2, 57};
inline constexpr TTextId kTextImportSessionCommand{2, 58};
inline constexpr TTextId kTextImportSessionCommandHint{2, 59};
// Keys 60 and 61 have no constant. The pairs resume at 62 and later jump to 66, 70 and 76, each
// still a command at k and its hint at k + 1.
inline constexpr TTextId kTextShoppingCommand{2, 62};
inline constexpr TTextId kTextShoppingCommandHint{2, 63};
inline constexpr TTextId kTextBurnImageCommand{2, 66};
inline constexpr TTextId kTextBurnImageCommandHint{2, 67};
inline constexpr TTextId kTextBuildImageCommand{2, 68};
inline constexpr TTextId kTextBuildImageCommandHint{2, 69};
inline constexpr TTextId kTextNewProjectCommand{2, 70};
inline constexpr TTextId kTextNewProjectCommandHint{2, 71};
inline constexpr TTextId kTextCheckBurnerCommand{2, 76};
inline constexpr TTextId kTextCheckBurnerCommandHint{2, 77};
inline constexpr TTextId kTextBurnDataOrMp3Command{2, 78};
inline constexpr TTextId kTextBurnDataOrMp3CommandHint{2, 79};
// The one command of this section without a hint constant. After it the pairs start on odd keys
// (Print at 83, its hint at 84), so the parity of a key does not tell a command from a hint.
inline constexpr TTextId kTextCustomizeToolbarCommand{2, 82};
inline constexpr TTextId kTextPrintCommand{2, 83};
inline constexpr TTextId kTextPrintCommandHint{2, 84};
inline constexpr TTextId kTextPasteCommand{2, 85};
inline constexpr TTextId kTextPasteCommandHint{2, 86};
inline constexpr TTextId kTextOpenProjectCommand{2, 89};
inline constexpr TTextId kTextOpenProjectCommandHint{2, 90};
inline constexpr TTextId kTextSaveProjectCommand{2, 91};
inline constexpr TTextId kTextSaveProjectCommandHint{2, 92};
// Three texts of one report at consecutive keys 93 to 95: a caption, its hint and the copy text,
// which do not follow the command and hint pattern.
inline constexpr TTextId kTextSystemReportCaption{2, 93};
inline constexpr TTextId kTextSystemReportCommandHint{2, 94};
inline constexpr TTextId kTextSystemReportCopy{2, 95};
inline constexpr TTextId kTextArchiveSetsCommand{2, 96};
inline constexpr TTextId kTextArchiveSetsCommandHint{2, 97};

// Section 3: the settings window and its language tools.
inline constexpr TTextId kTextSettingsCaption{3, 0};
// The settings pages sit at keys 1 to 3 and then at 47, 52, 53 and 71, spread over the section;
// each keeps the key of its stored text.
inline constexpr TTextId kTextPageGeneral{3, 1};
inline constexpr TTextId kTextPageLanguage{3, 2};
inline constexpr TTextId kTextPageDataBurner{3, 3};
inline constexpr TTextId kTextLanguageListHint{3, 4};
// The language tools come as text and hint pairs from 5 to 12: compile, delete, modify, submit.
inline constexpr TTextId kTextLanguageCompile{3, 5};
inline constexpr TTextId kTextLanguageCompileHint{3, 6};
inline constexpr TTextId kTextLanguageDelete{3, 7};
inline constexpr TTextId kTextLanguageDeleteHint{3, 8};
inline constexpr TTextId kTextLanguageModify{3, 9};
inline constexpr TTextId kTextLanguageModifyHint{3, 10};
inline constexpr TTextId kTextLanguageSubmit{3, 11};
inline constexpr TTextId kTextLanguageSubmitHint{3, 12};
inline constexpr TTextId kTextEditingLanguage{3, 13};
inline constexpr TTextId kTextSaveLanguage{3, 14};
inline constexpr TTextId kTextDeleteLanguageQuestion{3, 15};
inline constexpr TTextId kTextNewLanguageTitle{3, 16};
inline constexpr TTextId kTextNewLanguagePrompt{3, 17};
inline constexpr TTextId kTextLanguageExists{3, 18};
// One authorization text per field that may be published: name, e-mail and web, at 19 to 21.
inline constexpr TTextId kTextAuthorizeName{3, 19};
inline constexpr TTextId kTextAuthorizeEMail{3, 20};
inline constexpr TTextId kTextAuthorizeWeb{3, 21};
inline constexpr TTextId kTextSendLanguageCaption{3, 22};
// Keys 22 to 29 label the send form in order: caption, language name, note, sender name, e-mail,
// web, message and the send button.
inline constexpr TTextId kTextSendLanguageName{3, 23};
inline constexpr TTextId kTextSendLanguageNote{3, 24};
inline constexpr TTextId kTextSendName{3, 25};
inline constexpr TTextId kTextSendEMail{3, 26};
inline constexpr TTextId kTextSendWeb{3, 27};
inline constexpr TTextId kTextSendMessage{3, 28};
inline constexpr TTextId kTextSendButton{3, 29};
// kTextNoLanguageName, kTextInvalidName {3, 94} and kTextInvalidEMail {3, 95} share their subjects
// with the TSubmissionProblem values NoLanguage, BadName and BadEMail, but nothing in this header
// maps one to the other.
inline constexpr TTextId kTextNoLanguageName{3, 30};
inline constexpr TTextId kTextBurnerLabel{3, 31};
inline constexpr TTextId kTextBurnProof{3, 34};
inline constexpr TTextId kTextJoliet{3, 35};
// Declared next to Joliet but stored at key 109, the highest of the section; placement has no
// effect because each constant carries its own numbers.
inline constexpr TTextId kTextRockRidge{3, 109};
// Key 36, between Joliet and this text, has no constant here.
inline constexpr TTextId kTextPerformOpc{3, 37};
inline constexpr TTextId kTextVerifyData{3, 38};
inline constexpr TTextId kTextEjectAfterBurn{3, 39};
inline constexpr TTextId kTextDropTransparency{3, 41};
inline constexpr TTextId kTextCacheSize{3, 42};
inline constexpr TTextId kTextNoSpeed{3, 45};
inline constexpr TTextId kTextQuickEraseBox{3, 46};
inline constexpr TTextId kTextPageDataVolume{3, 47};
// The data volume texts run from 48 to 51: name, increment, tags and tag list.
inline constexpr TTextId kTextVolumeName{3, 48};
inline constexpr TTextId kTextVolumeIncrement{3, 49};
inline constexpr TTextId kTextVolumeTags{3, 50};
inline constexpr TTextId kTextVolumeTagList{3, 51};
inline constexpr TTextId kTextPageAudioBurner{3, 52};
inline constexpr TTextId kTextPageAudioVolume{3, 53};
inline constexpr TTextId kTextDataBurner{3, 54};
inline constexpr TTextId kTextDataLetter{3, 55};
inline constexpr TTextId kTextAudioBurner{3, 56};
inline constexpr TTextId kTextAudioLetter{3, 57};
// OK, Cancel and Apply belong to section 3. Other windows name their own buttons, such as
// kTextConfirmYes {17, 0} and kTextSelectFolderOk {24, 1}.
inline constexpr TTextId kTextOk{3, 61};
inline constexpr TTextId kTextCancel{3, 62};
inline constexpr TTextId kTextApply{3, 63};
// The audio burner options have their own keys apart from the data ones, for example
// kTextBurnProof {3, 34} and kTextAudioBurnProof {3, 64}, so each can be translated separately.
inline constexpr TTextId kTextAudioBurnProof{3, 64};
inline constexpr TTextId kTextAudioPerformOpc{3, 65};
inline constexpr TTextId kTextAudioCacheSize{3, 68};
inline constexpr TTextId kTextPageWarnings{3, 71};
inline constexpr TTextId kTextShowMessages{3, 72};
inline constexpr TTextId kTextShowMessagesHint{3, 73};
inline constexpr TTextId kTextShowFolderSizes{3, 74};
inline constexpr TTextId kTextVolumeNameTab{3, 75};
inline constexpr TTextId kTextAudioNameTab{3, 84};
inline constexpr TTextId kTextAudioInfoTab{3, 85};
// The audio volume texts at 86 to 89 follow the data volume texts at 48 to 51 in the same order,
// 38 keys apart: name 48 and 86, increment 49 and 87, tags 50 and 88, tag list 51 and 89.
inline constexpr TTextId kTextAudioVolumeName{3, 86};
inline constexpr TTextId kTextAudioVolumeIncrement{3, 87};
inline constexpr TTextId kTextAudioVolumeTags{3, 88};
inline constexpr TTextId kTextAudioVolumeTagList{3, 89};
inline constexpr TTextId kTextSongWriter{3, 90};
inline constexpr TTextId kTextPerformer{3, 91};
inline constexpr TTextId kTextCatalog{3, 92};
inline constexpr TTextId kTextSubmitOnlyTranslations{3, 93};
inline constexpr TTextId kTextInvalidName{3, 94};
inline constexpr TTextId kTextInvalidEMail{3, 95};
inline constexpr TTextId kTextWriteMethod{3, 96};
inline constexpr TTextId kTextWavFolder{3, 97};
inline constexpr TTextId kTextWavFolderSelect{3, 98};
inline constexpr TTextId kTextWavFolderTitle{3, 99};
inline constexpr TTextId kTextBlockAutoPlay{3, 100};
inline constexpr TTextId kTextTrackPause{3, 101};
// Text and hint of the language check at 102 and 103, followed by kTextDifferencesSaved at 104.
inline constexpr TTextId kTextLanguageCheck{3, 102};
inline constexpr TTextId kTextLanguageCheckHint{3, 103};
inline constexpr TTextId kTextDifferencesSaved{3, 104};
inline constexpr TTextId kTextInternalAspiFirst{3, 105};
inline constexpr TTextId kTextAspiRestart{3, 106};
// Key 107 has no constant; 108 is the last key before kTextRockRidge at 109.
inline constexpr TTextId kTextAutoUpdate{3, 108};

// Section 4: compilation texts: the properties of an item and the hint of the compilation list.
inline constexpr TTextId kTextItemDiskPath{4, 0};
// The run text and its hint sit at 1 and 2. Keys 3 to 10 label an item's properties, and key 11 is
// the one list hint of the section.
inline constexpr TTextId kTextItemRun{4, 1};
inline constexpr TTextId kTextItemRunHint{4, 2};
inline constexpr TTextId kTextManuallyCreated{4, 3};
inline constexpr TTextId kTextItemType{4, 4};
inline constexpr TTextId kTextItemName{4, 5};
inline constexpr TTextId kTextItemSize{4, 6};
inline constexpr TTextId kTextItemModified{4, 7};
inline constexpr TTextId kTextItemAttributes{4, 8};
inline constexpr TTextId kTextItemFileCount{4, 9};
inline constexpr TTextId kTextItemFolderCount{4, 10};
inline constexpr TTextId kTextCompilationHint{4, 11};

// Section 5: the browser window.
inline constexpr TTextId kTextBrowserLoading{5, 0};

// Section 6: the columns of the compilation list.
inline constexpr TTextId kTextColumnName{6, 0};
// Six headings at keys 0 to 5. The print window names the same kinds of columns under its own keys
// in section 26, such as kTextPrintName {26, 14} and kTextPrintAttributes {26, 35}, so the two
// sets can differ.
inline constexpr TTextId kTextColumnPath{6, 1};
inline constexpr TTextId kTextColumnSizeDuration{6, 2};
inline constexpr TTextId kTextColumnType{6, 3};
inline constexpr TTextId kTextColumnModified{6, 4};
inline constexpr TTextId kTextColumnAttributes{6, 5};

// Section 7: the disc information window.
inline constexpr TTextId kTextDiscInfoCaption{7, 0};
inline constexpr TTextId kTextDiscInfoErasable{7, 1};
// Yes and No at 2 and 3 are this window's own texts. Key 9 has no constant, so the invalid-disc
// text sits at 10.
inline constexpr TTextId kTextDiscInfoYes{7, 2};
inline constexpr TTextId kTextDiscInfoNo{7, 3};
inline constexpr TTextId kTextDiscInfoRefresh{7, 4};
inline constexpr TTextId kTextDiscInfoMedium{7, 5};
// Free, used and total space at 6 to 8 match the session window's texts at the same keys of
// section 23, such as kTextSessionsFreeSpace {23, 6}; each is a separate text.
inline constexpr TTextId kTextDiscInfoFreeSpace{7, 6};
inline constexpr TTextId kTextDiscInfoUsedSpace{7, 7};
inline constexpr TTextId kTextDiscInfoTotalSize{7, 8};
inline constexpr TTextId kTextDiscInfoInvalidDisc{7, 10};

// Section 8: the main menu.
inline constexpr TTextId kTextFileMenu{8, 0};
// The six menu names sit at keys 0 to 5.
inline constexpr TTextId kTextEditMenu{8, 1};
inline constexpr TTextId kTextBurnerMenu{8, 2};
inline constexpr TTextId kTextHelpMenu{8, 3};
inline constexpr TTextId kTextToolsMenu{8, 4};
inline constexpr TTextId kTextViewMenu{8, 5};

// Section 9: the window that adds files and folders.
inline constexpr TTextId kTextAddFilesCaption{9, 0};
// Keys 1 and 2 have no constant. From 3 each button is followed by its hint at k + 1, up to Close
// at 13 and 14, except the two list hints at 11 and 12, which have no button.
inline constexpr TTextId kTextAddFilesAdd{9, 3};
inline constexpr TTextId kTextAddFilesAddHint{9, 4};
inline constexpr TTextId kTextAddFilesSelectAll{9, 5};
inline constexpr TTextId kTextAddFilesSelectAllHint{9, 6};
inline constexpr TTextId kTextAddFilesSelectNone{9, 7};
inline constexpr TTextId kTextAddFilesSelectNoneHint{9, 8};
inline constexpr TTextId kTextAddFilesAddAndClose{9, 9};
inline constexpr TTextId kTextAddFilesAddAndCloseHint{9, 10};
inline constexpr TTextId kTextAddFilesFileListHint{9, 11};
inline constexpr TTextId kTextAddFilesFolderTreeHint{9, 12};
inline constexpr TTextId kTextAddFilesClose{9, 13};
inline constexpr TTextId kTextAddFilesCloseHint{9, 14};

// Section 10: the tray icon and the status line.
inline constexpr TTextId kTextTrayReady{10, 0};
// Each job has a running, a done and a failed text at consecutive keys: erasing 1 to 3, data burn
// 4 to 6, verifying 8 to 10, audio track 14 to 16, image build 17 to 19 and image burn 20 to 22.
inline constexpr TTextId kTextTrayErasing{10, 1};
inline constexpr TTextId kTextTrayEraseDone{10, 2};
inline constexpr TTextId kTextTrayEraseFailed{10, 3};
inline constexpr TTextId kTextTrayBurningData{10, 4};
inline constexpr TTextId kTextTrayDataBurnDone{10, 5};
inline constexpr TTextId kTextTrayDataBurnFailed{10, 6};
inline constexpr TTextId kTextTrayFinalizingData{10, 7};
inline constexpr TTextId kTextTrayVerifying{10, 8};
inline constexpr TTextId kTextTrayVerifyDone{10, 9};
inline constexpr TTextId kTextTrayVerifyFailed{10, 10};
inline constexpr TTextId kTextTrayConvertingAudio{10, 11};
// Key 12 has no constant, so audio conversion has only a failed text here, at 13.
inline constexpr TTextId kTextTrayConversionFailed{10, 13};
inline constexpr TTextId kTextTrayBurningAudioTrack{10, 14};
inline constexpr TTextId kTextTrayAudioBurnDone{10, 15};
inline constexpr TTextId kTextTrayAudioBurnFailed{10, 16};
inline constexpr TTextId kTextTrayBuildingImage{10, 17};
inline constexpr TTextId kTextTrayImageBuildDone{10, 18};
inline constexpr TTextId kTextTrayImageBuildFailed{10, 19};
inline constexpr TTextId kTextTrayBurningImage{10, 20};
inline constexpr TTextId kTextTrayImageBurnDone{10, 21};
inline constexpr TTextId kTextTrayImageBurnFailed{10, 22};

// Section 11: lines of the log.
inline constexpr int kSectionLog = 11;
// kSectionLog equals the section of every kTextLog constant, so GetLangText(kSectionLog, 0) is the
// same text as Text(language, kTextLogReady).
inline constexpr TTextId kTextLogReady{11, 0};
// Keys 1 to 4 of the log section have no constant; the named log texts resume at 5.
inline constexpr TTextId kTextLogNoFiles{11, 5};
inline constexpr TTextId kTextLogAddingEntries{11, 6};
inline constexpr TTextId kTextLogPrepare{11, 7};
inline constexpr TTextId kTextLogAddDone{11, 8};
inline constexpr TTextId kTextLogDataBurnSize{11, 9};
inline constexpr TTextId kTextLogDataBurnDevice{11, 10};
inline constexpr TTextId kTextLogNotErasable{11, 11};
// Quick and normal erase at 12 and 13, then failed and done at 14 and 15; the refusal of each
// erase kind sits far later, at 43 and 44.
inline constexpr TTextId kTextLogQuickErase{11, 12};
inline constexpr TTextId kTextLogNormalErase{11, 13};
inline constexpr TTextId kTextLogEraseFailed{11, 14};
inline constexpr TTextId kTextLogEraseDone{11, 15};
inline constexpr TTextId kTextLogFinalizingTrack{11, 16};
inline constexpr TTextId kTextLogDataBurnFailed{11, 17};
inline constexpr TTextId kTextLogDataBurnDone{11, 18};
inline constexpr TTextId kTextLogEjectDone{11, 20};
inline constexpr TTextId kTextLogEjectFailed{11, 21};
inline constexpr TTextId kTextLogLoadDone{11, 22};
// The space check comes as three lines at 23 to 25: not enough space, the size of the files and
// the free space.
inline constexpr TTextId kTextLogNotEnoughSpace{11, 23};
inline constexpr TTextId kTextLogFilesSpace{11, 24};
inline constexpr TTextId kTextLogFreeSpace{11, 25};
inline constexpr TTextId kTextLogDataBurnMedium{11, 26};
// The verification texts run from 27 to 30: a mismatch, done, failed and the counts; the aborted
// form is at 85.
inline constexpr TTextId kTextLogVerifyMismatch{11, 27};
inline constexpr TTextId kTextLogVerifyDone{11, 28};
inline constexpr TTextId kTextLogVerifyFailed{11, 29};
inline constexpr TTextId kTextLogVerifyCounts{11, 30};
inline constexpr TTextId kTextLogTotalSize{11, 31};
inline constexpr TTextId kTextLogTotalEntries{11, 32};
inline constexpr TTextId kTextLogTotalDuration{11, 33};
inline constexpr TTextId kTextLogNotEnoughAudioSpace{11, 34};
inline constexpr TTextId kTextLogAudioDuration{11, 35};
inline constexpr TTextId kTextLogAudioFreeTime{11, 36};
inline constexpr TTextId kTextLogNotEnoughWavSpace{11, 37};
// The aborted texts of data burn, erase and conversion sit together at 39 to 41. The audio burn
// and verification aborts come later, at 55 and 85.
inline constexpr TTextId kTextLogDataBurnAborted{11, 39};
inline constexpr TTextId kTextLogEraseAborted{11, 40};
inline constexpr TTextId kTextLogConversionAborted{11, 41};
inline constexpr TTextId kTextLogError{11, 42};
// Refusals for quick erase, normal erase, data burn and audio burn at 43 to 46; the image burn
// refusal is separate, at 94.
inline constexpr TTextId kTextLogQuickEraseRefused{11, 43};
inline constexpr TTextId kTextLogNormalEraseRefused{11, 44};
inline constexpr TTextId kTextLogDataBurnRefused{11, 45};
inline constexpr TTextId kTextLogAudioBurnRefused{11, 46};
inline constexpr TTextId kTextLogAudioAddDone{11, 47};
inline constexpr TTextId kTextLogAudioBurnDuration{11, 48};
inline constexpr TTextId kTextLogMediumNotWritable{11, 51};
inline constexpr TTextId kTextLogMediumErasable{11, 52};
inline constexpr TTextId kTextLogWrongAudioMedium{11, 53};
inline constexpr TTextId kTextLogNoAudioFiles{11, 54};
inline constexpr TTextId kTextLogAudioBurnAborted{11, 55};
inline constexpr TTextId kTextLogAudioBurnFailed{11, 56};
inline constexpr TTextId kTextLogAudioBurnDone{11, 57};
inline constexpr TTextId kTextLogErasing{11, 58};
inline constexpr TTextId kTextLogImageBurnFile{11, 63};
inline constexpr TTextId kTextLogImageBuildFile{11, 64};
inline constexpr TTextId kTextLogInsertDisc{11, 66};
inline constexpr TTextId kTextLogHelpLink{11, 67};
inline constexpr TTextId kTextLogOpenWebPage{11, 68};
inline constexpr TTextId kTextLogNoBurner{11, 69};
inline constexpr TTextId kTextLogInsertWritableDisc{11, 73};
inline constexpr TTextId kTextLogCheckingSpeeds{11, 74};
// The overburn question and its active state take consecutive keys 75 and 76.
inline constexpr TTextId kTextLogOverburnQuestion{11, 75};
inline constexpr TTextId kTextLogOverburnActive{11, 76};
inline constexpr TTextId kTextLogAudioFileWarning{11, 77};
inline constexpr TTextId kTextLogUnknownExtension{11, 78};
inline constexpr TTextId kTextLogCodecNeeded{11, 80};
inline constexpr TTextId kTextLogVerifyAborted{11, 85};
// The image texts run from 86 to 95 with gaps at 88; build and burn each have a size, failed and
// done text, and the burn adds medium, refused and device lines.
inline constexpr TTextId kTextLogImageBuildSize{11, 86};
inline constexpr TTextId kTextLogImageBurnSize{11, 87};
inline constexpr TTextId kTextLogImageBuildFailed{11, 89};
inline constexpr TTextId kTextLogImageBuildDone{11, 90};
inline constexpr TTextId kTextLogImageBurnFailed{11, 91};
inline constexpr TTextId kTextLogImageBurnDone{11, 92};
inline constexpr TTextId kTextLogImageBurnMedium{11, 93};
inline constexpr TTextId kTextLogImageBurnRefused{11, 94};
inline constexpr TTextId kTextLogImageBurnDevice{11, 95};
inline constexpr TTextId kTextLogAudioConversion{11, 99};
inline constexpr TTextId kTextLogNoSessions{11, 100};
// Four project loading texts at 104 to 107: not opened, missing, not a project and damaged.
inline constexpr TTextId kTextLogProjectNotOpened{11, 104};
inline constexpr TTextId kTextLogProjectMissing{11, 105};
inline constexpr TTextId kTextLogNotAProject{11, 106};
inline constexpr TTextId kTextLogProjectDamaged{11, 107};
inline constexpr TTextId kTextLogAddingStopped{11, 108};
inline constexpr TTextId kTextLogSessionDamaged{11, 109};
// An unreadable file and the question about several unreadable files at 110 and 111.
inline constexpr TTextId kTextLogUnreadableFile{11, 110};
inline constexpr TTextId kTextLogUnreadableFilesQuestion{11, 111};
inline constexpr TTextId kTextLogMoreFiles{11, 112};
inline constexpr TTextId kTextLogDataBurnLeftOut{11, 113};
inline constexpr TTextId kTextLogImageBuildLeftOut{11, 114};
inline constexpr TTextId kTextLogNotWritten{11, 115};
inline constexpr TTextId kTextLogCancelledBeforeWriting{11, 116};
inline constexpr TTextId kTextLogDriveReport{11, 117};
// Keys 118 to 124 are consecutive: the interrupted-job text, one text per job kind (data burn,
// image burn, audio burn, erase), then the written part and the largest file.
inline constexpr TTextId kTextLogJobInterrupted{11, 118};
inline constexpr TTextId kTextLogJobDataBurn{11, 119};
inline constexpr TTextId kTextLogJobImageBurn{11, 120};
inline constexpr TTextId kTextLogJobAudioBurn{11, 121};
inline constexpr TTextId kTextLogJobErase{11, 122};
inline constexpr TTextId kTextLogJobWrittenPart{11, 123};
inline constexpr TTextId kTextLogJobLargestFile{11, 124};
inline constexpr TTextId kTextLogEraseAgain{11, 125};
inline constexpr TTextId kTextLogShowDiscInfoQuestion{11, 126};
// 127 is the highest log key named here.
inline constexpr TTextId kTextLogNoBrowser{11, 127};

// Section 12: the progress window.
inline constexpr int kSectionProgress = 12;
// kSectionProgress is 12, the section of every kTextProgress constant. Key 0 has no constant, so
// the first named text is at 1.
inline constexpr TTextId kTextProgressDriveBuffer{12, 1};
inline constexpr TTextId kTextProgressSoftwareBuffer{12, 2};
inline constexpr TTextId kTextProgressVerifyData{12, 4};
// An abort text and its question are not always adjacent: kTextProgressAbortDataBurn at 7 has its
// question at 9, and kTextProgressAbortErase at 8 has its question at 21.
inline constexpr TTextId kTextProgressAbortDataBurn{12, 7};
inline constexpr TTextId kTextProgressAbortErase{12, 8};
inline constexpr TTextId kTextProgressAbortDataBurnQuestion{12, 9};
inline constexpr TTextId kTextProgressMBytesWritten{12, 10};
inline constexpr TTextId kTextProgressAdded{12, 11};
inline constexpr TTextId kTextProgressCurrentTrack{12, 14};
inline constexpr TTextId kTextProgressErasing{12, 16};
inline constexpr TTextId kTextProgressBurningData{12, 17};
inline constexpr TTextId kTextProgressConvertingAudio{12, 19};
inline constexpr TTextId kTextProgressConverted{12, 20};
inline constexpr TTextId kTextProgressAbortEraseQuestion{12, 21};
inline constexpr TTextId kTextProgressAbortConversionQuestion{12, 22};
// The audio burn abort and its question take consecutive keys 26 and 27, as the verification abort
// does at 33 and 34.
inline constexpr TTextId kTextProgressAbortAudioBurn{12, 26};
inline constexpr TTextId kTextProgressAbortAudioBurnQuestion{12, 27};
inline constexpr TTextId kTextProgressCurrentFile{12, 29};
inline constexpr TTextId kTextProgressVerifying{12, 30};
inline constexpr TTextId kTextProgressTimeElapsed{12, 31};
inline constexpr TTextId kTextProgressTimeRemaining{12, 32};
inline constexpr TTextId kTextProgressAbortVerify{12, 33};
inline constexpr TTextId kTextProgressAbortVerifyQuestion{12, 34};
inline constexpr TTextId kTextProgressAbortImageBuild{12, 35};
inline constexpr TTextId kTextProgressAbortImageBurn{12, 37};
inline constexpr TTextId kTextProgressShutdownWhenFinished{12, 39};
inline constexpr TTextId kTextProgressEjectWhenFinished{12, 40};
inline constexpr TTextId kTextProgressWriteSpeed{12, 41};
inline constexpr TTextId kTextProgressReadSpeed{12, 42};
inline constexpr TTextId kTextProgressBurningImage{12, 43};
inline constexpr TTextId kTextProgressBuildingImage{12, 44};
inline constexpr TTextId kTextProgressMBytesVerified{12, 45};
inline constexpr TTextId kTextProgressVerifiedFile{12, 46};
// The phase names run without gaps from 47 to 52: conversion, audio writing, erasing, verifying,
// data writing, closing.
inline constexpr TTextId kTextProgressPhaseConversion{12, 47};
inline constexpr TTextId kTextProgressPhaseAudioWriting{12, 48};
inline constexpr TTextId kTextProgressPhaseErasing{12, 49};
inline constexpr TTextId kTextProgressPhaseVerifying{12, 50};
inline constexpr TTextId kTextProgressPhaseDataWriting{12, 51};
inline constexpr TTextId kTextProgressPhaseClosing{12, 52};
inline constexpr TTextId kTextProgressClose{12, 53};

// Section 13: the shutdown countdown.
inline constexpr TTextId kTextShutdownCaption{13, 0};
// The countdown window's five texts sit at keys 0 to 4, with no gaps.
inline constexpr TTextId kTextShutdownIn{13, 1};
inline constexpr TTextId kTextShutdownSeconds{13, 2};
inline constexpr TTextId kTextShutdownNow{13, 3};
inline constexpr TTextId kTextShutdownCancel{13, 4};

// Section 14: the choice between a data and an audio burn.
inline constexpr TTextId kTextBurnModeCaption{14, 0};
// The caption and three buttons of the choice sit at keys 0 to 3.
inline constexpr TTextId kTextBurnModeData{14, 1};
inline constexpr TTextId kTextBurnModeAudio{14, 2};
inline constexpr TTextId kTextBurnModeCancel{14, 3};

// Section 15: the status bar's totals.
inline constexpr TTextId kTextStatusBarSize{15, 0};
// The size, duration and not-audio totals sit at 0 to 2.
inline constexpr TTextId kTextStatusBarDuration{15, 1};
inline constexpr TTextId kTextStatusBarNotAudio{15, 2};

// Section 16: the bug report window, with the sending and saving lines of both report windows.
inline constexpr TTextId kTextBugReportCaption{16, 0};
// Keys 2, 3, 8 and 9 have no constant. The burner report in section 21 names its caption, intro,
// description, system info, send and cancel at the same keys 0, 1, 4, 5, 6 and 7.
inline constexpr TTextId kTextBugReportIntro{16, 1};
inline constexpr TTextId kTextBugReportDescription{16, 4};
inline constexpr TTextId kTextBugReportSystemInfo{16, 5};
inline constexpr TTextId kTextBugReportSend{16, 6};
inline constexpr TTextId kTextBugReportCancel{16, 7};
inline constexpr TTextId kTextBugReportNoDescription{16, 10};
// The sending and saving lines run from 11 to 17 and exist only in this section.
inline constexpr TTextId kTextReportSending{16, 11};
inline constexpr TTextId kTextReportNoConnection{16, 12};
inline constexpr TTextId kTextReportRefused{16, 13};
inline constexpr TTextId kTextReportTryAgain{16, 14};
inline constexpr TTextId kTextReportSaveToFile{16, 15};
inline constexpr TTextId kTextReportSaved{16, 16};
inline constexpr TTextId kTextReportNotSaved{16, 17};

// Section 17: the confirmation window, and the confirmations, each a caption and a question.
inline constexpr TTextId kTextConfirmYes{17, 0};
inline constexpr TTextId kTextConfirmNo{17, 1};
inline constexpr TTextId kTextConfirmCancel{17, 2};
inline constexpr TTextId kTextConfirmDontAskAgain{17, 3};
// From key 4 each confirmation is a caption at an even key followed by its question at the next,
// up to 23. Key 24 is skipped, so from there the caption is odd and the question even: 25 and 26,
// 27 and 28, 29 and 30.
inline constexpr TTextId kTextConfirmBurnDataCaption{17, 4};
inline constexpr TTextId kTextConfirmBurnData{17, 5};
inline constexpr TTextId kTextConfirmBurnAudioCaption{17, 6};
inline constexpr TTextId kTextConfirmBurnAudio{17, 7};
inline constexpr TTextId kTextConfirmQuickEraseCaption{17, 8};
inline constexpr TTextId kTextConfirmQuickErase{17, 9};
inline constexpr TTextId kTextConfirmNormalEraseCaption{17, 10};
inline constexpr TTextId kTextConfirmNormalErase{17, 11};
inline constexpr TTextId kTextConfirmSendBurnerCaption{17, 12};
inline constexpr TTextId kTextConfirmSendBurner{17, 13};
inline constexpr TTextId kTextConfirmDeleteSelectedCaption{17, 14};
inline constexpr TTextId kTextConfirmDeleteSelected{17, 15};
inline constexpr TTextId kTextConfirmDeleteAllCaption{17, 16};
inline constexpr TTextId kTextConfirmDeleteAll{17, 17};
inline constexpr TTextId kTextConfirmCloseDiscCaption{17, 18};
inline constexpr TTextId kTextConfirmCloseDisc{17, 19};
inline constexpr TTextId kTextConfirmBurnImageCaption{17, 20};
inline constexpr TTextId kTextConfirmBurnImage{17, 21};
inline constexpr TTextId kTextConfirmSessionsFoundCaption{17, 22};
inline constexpr TTextId kTextConfirmSessionsFound{17, 23};
inline constexpr TTextId kTextConfirmNewCompilationCaption{17, 25};
inline constexpr TTextId kTextConfirmNewCompilation{17, 26};
inline constexpr TTextId kTextConfirmNotAudioCaption{17, 27};
inline constexpr TTextId kTextConfirmNotAudio{17, 28};
inline constexpr TTextId kTextConfirmSaveCompilationCaption{17, 29};
inline constexpr TTextId kTextConfirmSaveCompilation{17, 30};
// The questions a user may silence, in the order of their keys.
inline constexpr int kSectionQuestions = 17;
// Each entry is the key of a question constant above: 5 is kTextConfirmBurnData, 26
// kTextConfirmNewCompilation. Key 30, kTextConfirmSaveCompilation, is not listed, and no caption
// key is. The size 12 must change along with the list: a longer list does not compile, and a
// shorter one leaves zeros, which name key 0, kTextConfirmYes.
inline constexpr int kConfirmationQuestions[12] = {5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 26, 28};

// Section 19: the drop window.
inline constexpr TTextId kTextDropHint{19, 0};
// The drop window's texts sit at keys 0 to 6: hint, file and folder counts, total size, close
// hint, close and audio duration.
inline constexpr TTextId kTextDropFileCount{19, 1};
inline constexpr TTextId kTextDropFolderCount{19, 2};
inline constexpr TTextId kTextDropTotalSize{19, 3};
inline constexpr TTextId kTextDropCloseHint{19, 4};
inline constexpr TTextId kTextDropClose{19, 5};
inline constexpr TTextId kTextDropAudioDuration{19, 6};

// Section 20: the command bar above the compilation.
inline constexpr TTextId kTextVolumeNameLabel{20, 1};
// Keys 0 and 4 of this section have no constant.
inline constexpr TTextId kTextBurnerSpeedLabel{20, 2};
inline constexpr TTextId kTextCloseDiscBox{20, 3};
inline constexpr TTextId kTextMaxSpeed{20, 5};
inline constexpr TTextId kTextVolumeNameOptionsHint{20, 6};

// Section 21: the burner report window.
inline constexpr TTextId kTextBurnerReportCaption{21, 0};
// Same keys as the bug report's caption, intro, description, system info, send and cancel in
// section 16.
inline constexpr TTextId kTextBurnerReportIntro{21, 1};
inline constexpr TTextId kTextBurnerReportDescription{21, 4};
inline constexpr TTextId kTextBurnerReportSystemInfo{21, 5};
inline constexpr TTextId kTextBurnerReportSend{21, 6};
inline constexpr TTextId kTextBurnerReportCancel{21, 7};

// Section 23: the session import window.
inline constexpr TTextId kTextSessionsCaption{23, 0};
// Key 2 has no constant; keys 5 to 10 cover the medium and its space and the disc states. Keys 11
// and 12 and 14 to 21 have no constant either, up to the import log line at 22.
inline constexpr TTextId kTextSessionsNumber{23, 1};
inline constexpr TTextId kTextSessionsImport{23, 3};
inline constexpr TTextId kTextSessionsRefresh{23, 4};
inline constexpr TTextId kTextSessionsMedium{23, 5};
inline constexpr TTextId kTextSessionsFreeSpace{23, 6};
inline constexpr TTextId kTextSessionsUsedSpace{23, 7};
inline constexpr TTextId kTextSessionsTotalSize{23, 8};
inline constexpr TTextId kTextSessionsInsertDisc{23, 9};
inline constexpr TTextId kTextSessionsInvalidDisc{23, 10};
inline constexpr TTextId kTextSessionsChooseSession{23, 13};
inline constexpr TTextId kTextSessionsImportLog{23, 22};

// Section 24: the folder chooser.
inline constexpr TTextId kTextSelectFolderCaption{24, 0};
// OK and Cancel of the folder chooser at 1 and 2, separate from the settings buttons in section 3.
inline constexpr TTextId kTextSelectFolderOk{24, 1};
inline constexpr TTextId kTextSelectFolderCancel{24, 2};

// Section 25: the toolbar editor.
inline constexpr TTextId kTextToolbarCaption{25, 0};
// The toolbar editor's texts sit at keys 0 to 6, with no gaps.
inline constexpr TTextId kTextToolbarAvailable{25, 1};
inline constexpr TTextId kTextToolbarCurrent{25, 2};
inline constexpr TTextId kTextToolbarAdd{25, 3};
inline constexpr TTextId kTextToolbarRemove{25, 4};
inline constexpr TTextId kTextToolbarClose{25, 5};
inline constexpr TTextId kTextToolbarReset{25, 6};

// Section 26: the print window.
inline constexpr int kSectionPrint = 26;
// kSectionPrint is 26, the section of every kTextPrint constant.
inline constexpr TTextId kTextPrintCaption{26, 0};
inline constexpr TTextId kTextPrintItems{26, 1};
inline constexpr TTextId kTextPrintAll{26, 2};
inline constexpr TTextId kTextPrintSelected{26, 3};
inline constexpr TTextId kTextPrintTitle{26, 4};
inline constexpr TTextId kTextPrintItem{26, 5};
inline constexpr TTextId kTextPrintFontColor{26, 6};
inline constexpr TTextId kTextPrintFontType{26, 7};
inline constexpr TTextId kTextPrintFontSize{26, 8};
inline constexpr TTextId kTextPrintBackground{26, 9};
inline constexpr TTextId kTextPrintBold{26, 10};
inline constexpr TTextId kTextPrintItalic{26, 11};
inline constexpr TTextId kTextPrintUnderline{26, 12};
inline constexpr TTextId kTextPrintShowTitle{26, 13};
inline constexpr TTextId kTextPrintName{26, 14};
inline constexpr TTextId kTextPrintPath{26, 15};
// Keys 16 to 19 have no constant; the border text sits at 20.
inline constexpr TTextId kTextPrintBorder{26, 20};
inline constexpr TTextId kTextPrintBackgroundImage{26, 21};
inline constexpr TTextId kTextPrintPadding{26, 22};
inline constexpr TTextId kTextPrintSpacing{26, 23};
inline constexpr TTextId kTextPrintBrowse{26, 24};
inline constexpr TTextId kTextPrintPrint{26, 25};
inline constexpr TTextId kTextPrintSetup{26, 26};
inline constexpr TTextId kTextPrintPreview{26, 27};
inline constexpr TTextId kTextPrintAlignment{26, 28};
inline constexpr TTextId kTextPrintLeft{26, 29};
inline constexpr TTextId kTextPrintCenter{26, 30};
inline constexpr TTextId kTextPrintRight{26, 31};
// The column choices for printing continue from the name and path at 14 and 15 with size or
// duration, type, modified and attributes at 32 to 35.
inline constexpr TTextId kTextPrintSizeDuration{26, 32};
inline constexpr TTextId kTextPrintType{26, 33};
inline constexpr TTextId kTextPrintModified{26, 34};
inline constexpr TTextId kTextPrintAttributes{26, 35};
inline constexpr TTextId kTextPrintHelp{26, 36};
inline constexpr TTextId kTextPrintSave{26, 37};
inline constexpr TTextId kTextPrintPageBackground{26, 38};
inline constexpr TTextId kTextPrintBackgroundOptions{26, 39};

// Section 27: the disc space panel.
inline constexpr TTextId kTextSpaceMegabytes{27, 1};
// Key 0 has no constant. The units megabytes, gigabytes and minutes at 1 to 3 have their hints 16
// keys later, at 17 to 19.
inline constexpr TTextId kTextSpaceGigabytes{27, 2};
inline constexpr TTextId kTextSpaceMinutes{27, 3};
inline constexpr TTextId kTextSpaceMinutesUsed{27, 4};
inline constexpr TTextId kTextSpaceFiles{27, 5};
inline constexpr TTextId kTextSpaceFolders{27, 6};
// Percentages for data CD, audio CD, DVD, DVD DL, Blu-ray and HD DVD at 7 to 12, and captions for
// the same media in the same order at 26 to 31, always 19 keys apart.
inline constexpr TTextId kTextSpacePercentDataCD{27, 7};
inline constexpr TTextId kTextSpacePercentAudioCD{27, 8};
inline constexpr TTextId kTextSpacePercentDVD{27, 9};
inline constexpr TTextId kTextSpacePercentDVDDL{27, 10};
inline constexpr TTextId kTextSpacePercentBluRay{27, 11};
inline constexpr TTextId kTextSpacePercentHDDVD{27, 12};
// The combined data and audio percentage and its hint at 13 and 14; the data-only pair follows at
// 15 and 16.
inline constexpr TTextId kTextSpacePercentDataAudio{27, 13};
inline constexpr TTextId kTextSpaceHintDataAudio{27, 14};
inline constexpr TTextId kTextSpacePercentData{27, 15};
inline constexpr TTextId kTextSpaceHintData{27, 16};
inline constexpr TTextId kTextSpaceHintMegabytes{27, 17};
inline constexpr TTextId kTextSpaceHintGigabytes{27, 18};
inline constexpr TTextId kTextSpaceHintMinutes{27, 19};
inline constexpr TTextId kTextSpaceNoAudio{27, 20};
inline constexpr TTextId kTextSpaceAudioUnsupported{27, 21};
// The medium states at 20 to 25 come as plain texts except the not-ready state, whose hint at 24
// comes before the text at 25.
inline constexpr TTextId kTextSpaceNoWritableMedium{27, 22};
inline constexpr TTextId kTextSpaceNotWritable{27, 23};
inline constexpr TTextId kTextSpaceNotReadyHint{27, 24};
inline constexpr TTextId kTextSpaceNotReady{27, 25};
inline constexpr TTextId kTextSpaceCaptionDataCD{27, 26};
inline constexpr TTextId kTextSpaceCaptionAudioCD{27, 27};
inline constexpr TTextId kTextSpaceCaptionDVD{27, 28};
inline constexpr TTextId kTextSpaceCaptionDVDDL{27, 29};
inline constexpr TTextId kTextSpaceCaptionBluRay{27, 30};
inline constexpr TTextId kTextSpaceCaptionHDDVD{27, 31};
// Key 32 is the highest of the section and has no per-medium twin.
inline constexpr TTextId kTextSpaceCaptionCurrent{27, 32};

}  // namespace qvr::lang

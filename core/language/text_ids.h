#pragma once
// Language texts by meaning: text `Key` of section `Section`. The stored
// sections and keys never change; code names them through these constants.
#include <QString>
#include <QStringList>

#include "language/language.h"

namespace qvr::lang {

struct TTextId {
  int Section;
  int Key;
};

inline QString Text(const TLanguage& language, TTextId id) { return language.GetLangText(id.Section, id.Key); }
inline QString TextReplace(const TLanguage& language, TTextId id, const QStringList& replacements) {
  return language.GetLangTextReplace(id.Section, id.Key, replacements);
}

// Section 2: the main window's commands.
inline constexpr TTextId kTextBurnDataCommand{2, 14};
inline constexpr TTextId kTextBurnAudioCommand{2, 42};
inline constexpr TTextId kTextSystemReportCaption{2, 93};
inline constexpr TTextId kTextSystemReportCopy{2, 95};

// Section 3: the settings window and its language tools.
inline constexpr TTextId kTextSettingsCaption{3, 0};
inline constexpr TTextId kTextPageGeneral{3, 1};
inline constexpr TTextId kTextPageLanguage{3, 2};
inline constexpr TTextId kTextPageDataBurner{3, 3};
inline constexpr TTextId kTextLanguageListHint{3, 4};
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
inline constexpr TTextId kTextAuthorizeName{3, 19};
inline constexpr TTextId kTextAuthorizeEMail{3, 20};
inline constexpr TTextId kTextAuthorizeWeb{3, 21};
inline constexpr TTextId kTextSendLanguageCaption{3, 22};
inline constexpr TTextId kTextSendLanguageName{3, 23};
inline constexpr TTextId kTextSendLanguageNote{3, 24};
inline constexpr TTextId kTextSendName{3, 25};
inline constexpr TTextId kTextSendEMail{3, 26};
inline constexpr TTextId kTextSendWeb{3, 27};
inline constexpr TTextId kTextSendMessage{3, 28};
inline constexpr TTextId kTextSendButton{3, 29};
inline constexpr TTextId kTextNoLanguageName{3, 30};
inline constexpr TTextId kTextBurnProof{3, 34};
inline constexpr TTextId kTextJoliet{3, 35};
inline constexpr TTextId kTextRockRidge{3, 109};
inline constexpr TTextId kTextPerformOpc{3, 37};
inline constexpr TTextId kTextVerifyData{3, 38};
inline constexpr TTextId kTextEjectAfterBurn{3, 39};
inline constexpr TTextId kTextDropTransparency{3, 41};
inline constexpr TTextId kTextCacheSize{3, 42};
inline constexpr TTextId kTextPageDataVolume{3, 47};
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
inline constexpr TTextId kTextOk{3, 61};
inline constexpr TTextId kTextCancel{3, 62};
inline constexpr TTextId kTextApply{3, 63};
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
inline constexpr TTextId kTextLanguageCheck{3, 102};
inline constexpr TTextId kTextLanguageCheckHint{3, 103};
inline constexpr TTextId kTextDifferencesSaved{3, 104};
inline constexpr TTextId kTextInternalAspiFirst{3, 105};
inline constexpr TTextId kTextAspiRestart{3, 106};
inline constexpr TTextId kTextAutoUpdate{3, 108};

// Section 4: compilation texts, shown by the properties of an item.
inline constexpr TTextId kTextItemDiskPath{4, 0};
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

// Section 5: the browser window.
inline constexpr TTextId kTextBrowserLoading{5, 0};

// Section 7: the disc information window.
inline constexpr TTextId kTextDiscInfoCaption{7, 0};
inline constexpr TTextId kTextDiscInfoErasable{7, 1};
inline constexpr TTextId kTextDiscInfoYes{7, 2};
inline constexpr TTextId kTextDiscInfoNo{7, 3};
inline constexpr TTextId kTextDiscInfoRefresh{7, 4};
inline constexpr TTextId kTextDiscInfoMedium{7, 5};
inline constexpr TTextId kTextDiscInfoFreeSpace{7, 6};
inline constexpr TTextId kTextDiscInfoUsedSpace{7, 7};
inline constexpr TTextId kTextDiscInfoTotalSize{7, 8};
inline constexpr TTextId kTextDiscInfoInvalidDisc{7, 10};

// Section 9: the window that adds files and folders.
inline constexpr TTextId kTextAddFilesCaption{9, 0};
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

// Section 11: lines of the log.
inline constexpr int kSectionLog = 11;
inline constexpr TTextId kTextLogDataBurnAborted{11, 39};

// Section 12: the progress window.
inline constexpr int kSectionProgress = 12;
inline constexpr TTextId kTextProgressDriveBuffer{12, 1};
inline constexpr TTextId kTextProgressSoftwareBuffer{12, 2};
inline constexpr TTextId kTextProgressVerifyData{12, 4};
inline constexpr TTextId kTextProgressAbortDataBurn{12, 7};
inline constexpr TTextId kTextProgressAbortErase{12, 8};
inline constexpr TTextId kTextProgressAbortDataBurnQuestion{12, 9};
inline constexpr TTextId kTextProgressMBytesWritten{12, 10};
inline constexpr TTextId kTextProgressCurrentTrack{12, 14};
inline constexpr TTextId kTextProgressErasing{12, 16};
inline constexpr TTextId kTextProgressBurningData{12, 17};
inline constexpr TTextId kTextProgressConvertingAudio{12, 19};
inline constexpr TTextId kTextProgressAbortAudioBurn{12, 26};
inline constexpr TTextId kTextProgressCurrentFile{12, 29};
inline constexpr TTextId kTextProgressVerifying{12, 30};
inline constexpr TTextId kTextProgressTimeElapsed{12, 31};
inline constexpr TTextId kTextProgressTimeRemaining{12, 32};
inline constexpr TTextId kTextProgressAbortVerify{12, 33};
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
inline constexpr TTextId kTextProgressClose{12, 53};

// Section 13: the shutdown countdown.
inline constexpr TTextId kTextShutdownCaption{13, 0};
inline constexpr TTextId kTextShutdownIn{13, 1};
inline constexpr TTextId kTextShutdownSeconds{13, 2};
inline constexpr TTextId kTextShutdownNow{13, 3};
inline constexpr TTextId kTextShutdownCancel{13, 4};

// Section 14: the choice between a data and an audio burn.
inline constexpr TTextId kTextBurnModeCaption{14, 0};
inline constexpr TTextId kTextBurnModeData{14, 1};
inline constexpr TTextId kTextBurnModeAudio{14, 2};
inline constexpr TTextId kTextBurnModeCancel{14, 3};

// Section 16: the bug report window, with the sending and saving lines of both report windows.
inline constexpr TTextId kTextBugReportCaption{16, 0};
inline constexpr TTextId kTextBugReportIntro{16, 1};
inline constexpr TTextId kTextBugReportDescription{16, 4};
inline constexpr TTextId kTextBugReportSystemInfo{16, 5};
inline constexpr TTextId kTextBugReportSend{16, 6};
inline constexpr TTextId kTextBugReportCancel{16, 7};
inline constexpr TTextId kTextBugReportNoDescription{16, 10};
inline constexpr TTextId kTextReportSending{16, 11};
inline constexpr TTextId kTextReportNoConnection{16, 12};
inline constexpr TTextId kTextReportRefused{16, 13};
inline constexpr TTextId kTextReportTryAgain{16, 14};
inline constexpr TTextId kTextReportSaveToFile{16, 15};
inline constexpr TTextId kTextReportSaved{16, 16};
inline constexpr TTextId kTextReportNotSaved{16, 17};

// Section 17: the confirmation window, and the questions in the order of their keys.
inline constexpr TTextId kTextConfirmYes{17, 0};
inline constexpr TTextId kTextConfirmNo{17, 1};
inline constexpr TTextId kTextConfirmCancel{17, 2};
inline constexpr TTextId kTextConfirmDontAskAgain{17, 3};
inline constexpr int kSectionQuestions = 17;
inline constexpr int kConfirmationQuestions[12] = {5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 26, 28};

// Section 19: the drop window.
inline constexpr TTextId kTextDropHint{19, 0};
inline constexpr TTextId kTextDropFileCount{19, 1};
inline constexpr TTextId kTextDropFolderCount{19, 2};
inline constexpr TTextId kTextDropTotalSize{19, 3};
inline constexpr TTextId kTextDropCloseHint{19, 4};
inline constexpr TTextId kTextDropClose{19, 5};
inline constexpr TTextId kTextDropAudioDuration{19, 6};

// Section 21: the burner report window.
inline constexpr TTextId kTextBurnerReportCaption{21, 0};
inline constexpr TTextId kTextBurnerReportIntro{21, 1};
inline constexpr TTextId kTextBurnerReportDescription{21, 4};
inline constexpr TTextId kTextBurnerReportSystemInfo{21, 5};
inline constexpr TTextId kTextBurnerReportSend{21, 6};
inline constexpr TTextId kTextBurnerReportCancel{21, 7};

// Section 23: the session import window.
inline constexpr TTextId kTextSessionsCaption{23, 0};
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

// Section 24: the folder chooser.
inline constexpr TTextId kTextSelectFolderCaption{24, 0};
inline constexpr TTextId kTextSelectFolderOk{24, 1};
inline constexpr TTextId kTextSelectFolderCancel{24, 2};

// Section 25: the toolbar editor.
inline constexpr TTextId kTextToolbarCaption{25, 0};
inline constexpr TTextId kTextToolbarAvailable{25, 1};
inline constexpr TTextId kTextToolbarCurrent{25, 2};
inline constexpr TTextId kTextToolbarAdd{25, 3};
inline constexpr TTextId kTextToolbarRemove{25, 4};
inline constexpr TTextId kTextToolbarClose{25, 5};
inline constexpr TTextId kTextToolbarReset{25, 6};

// Section 26: the print window.
inline constexpr int kSectionPrint = 26;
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
inline constexpr TTextId kTextPrintSizeDuration{26, 32};
inline constexpr TTextId kTextPrintType{26, 33};
inline constexpr TTextId kTextPrintModified{26, 34};
inline constexpr TTextId kTextPrintAttributes{26, 35};
inline constexpr TTextId kTextPrintHelp{26, 36};
inline constexpr TTextId kTextPrintSave{26, 37};
inline constexpr TTextId kTextPrintPageBackground{26, 38};
inline constexpr TTextId kTextPrintBackgroundOptions{26, 39};

}  // namespace qvr::lang

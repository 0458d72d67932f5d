#pragma once
// Configuration keys by meaning. The stored keys ("group.item") never change;
// code names them through these constants.

namespace qvr::config {

// Group 0: main window and general.
inline constexpr const char* kKeyLanguageName = "0.4";
inline constexpr const char* kKeyShowFolderSizes = "0.9";
inline constexpr const char* kKeyAutoUpdate = "0.15";

// Group 1: burner settings.
inline constexpr const char* kKeyBurnProof = "1.0";
inline constexpr const char* kKeyJolietFileSystem = "1.1";
inline constexpr const char* kKeyDataPerformOpc = "1.3";
inline constexpr const char* kKeyDriveName = "1.4";
inline constexpr const char* kKeyCacheSizeMb = "1.5";
inline constexpr const char* kKeyVerifyAfterWrite = "1.6";
inline constexpr const char* kKeyEjectAfterWrite = "1.7";
inline constexpr const char* kKeyDataVolumeTemplate = "1.13";
inline constexpr const char* kKeyDataVolumeIncrement = "1.14";
inline constexpr const char* kKeyAudioUnderrunProtection = "1.16";
inline constexpr const char* kKeyAudioPerformOpc = "1.17";
inline constexpr const char* kKeyAudioCacheSizeMb = "1.20";
inline constexpr const char* kKeyAudioVolumeTemplate = "1.28";
inline constexpr const char* kKeyAudioVolumeIncrement = "1.29";
inline constexpr const char* kKeyAudioSongWriter = "1.30";
inline constexpr const char* kKeyAudioPerformer = "1.31";
inline constexpr const char* kKeyAudioCatalog = "1.32";
inline constexpr const char* kKeyAudioWriteMethod = "1.33";
inline constexpr const char* kKeyWavFolder = "1.34";
inline constexpr const char* kKeyBlockAutoPlay = "1.35";
inline constexpr const char* kKeyAudioTrackPauseMs = "1.36";
inline constexpr const char* kKeyUseInternalPassThrough = "1.41";

// Group 3: confirmation N (0-11) uses items 3N (don't ask), 3N+1 (box ticked), 3N+2 (last answer).
inline constexpr int kConfirmationKeyStride = 3;

// Group 4: drop window.
inline constexpr const char* kKeyDropOpacity = "4.2";

// Group 8: print settings.
inline constexpr const char* kKeyPrintItems = "8.0";
inline constexpr const char* kKeyPrintTitle = "8.1";
inline constexpr const char* kKeyPrintBorderWidth = "8.65";
inline constexpr const char* kKeyPrintCellPadding = "8.66";
inline constexpr const char* kKeyPrintCellSpacing = "8.67";
inline constexpr const char* kKeyPrintPageColor = "8.68";
inline constexpr const char* kKeyPrintBackgroundImage = "8.69";

}  // namespace qvr::config

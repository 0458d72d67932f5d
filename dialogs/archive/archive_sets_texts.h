/*
 * Holds the archive sets window's fixed English strings as constexpr char arrays, plus two helpers
 * that turn them into display text. Tx converts any of the arrays to a QString, and DataSize
 * formats byte counts for the size, free and progress cells. Strings with %1, %2 … are templates:
 * the caller fills them in order with QString::arg. For example, kDiscOf with 3 and 7 becomes "3
 * of 7".
 */
#pragma once
// The archive sets window's own texts, in English until they join the
// language files. The engine's lines (refusals, outcomes, phases) are shown
// as it words them.

#include <cstdint>

#include <QLocale>
#include <QString>

namespace archive_texts {

// Every constant below reaches the screen through Tx. fromUtf8 keeps non-ASCII text intact once
// these strings are translated. The argument must point to a null-terminated string.
inline QString Tx(const char* text) { return QString::fromUtf8(text); }
// "2.0 MB": sizes as a person reads them, in powers of 1000 like disc labels.
inline QString DataSize(uint64_t bytes) {
  // The value has one decimal place, and the separator follows the default locale. For example, 1
  // 500 000 bytes reads as "1.5 MB", and 4 700 000 000 bytes as "4.7 GB".
  return QLocale().formattedDataSize(static_cast<qint64>(bytes), 1, QLocale::DataSizeSIFormat);
}

inline constexpr char kTitle[] = "Archive sets";
inline constexpr char kTabSet[] = "Plan and burn";
inline constexpr char kTabVerify[] = "Verify a disc";
inline constexpr char kTabFind[] = "Find a file";

inline constexpr char kSetName[] = "Set name:";
// %1 is filled with QString::arg to build the suggested name of a new set.
inline constexpr char kDefaultSetName[] = "Archive %1";
inline constexpr char kOpenSet[] = "Open set";
inline constexpr char kOpenSetHint[] = "Shows a set of the catalogue with the state of each disc";
inline constexpr char kMedium[] = "Medium:";
inline constexpr char kTheDiscInTheDrive[] = "The disc in the first chosen drive";
inline constexpr char kOtherSize[] = "Another size";
inline constexpr char kOtherSizeHint[] = "4700M, 2G or 300000s (sectors)";
inline constexpr char kSources[] = "Files and folders:";
inline constexpr char kAddFolder[] = "Add folder...";
inline constexpr char kRemove[] = "Remove";
inline constexpr char kSplit[] = "Cut a file larger than a disc into numbered parts (they join again with cat)";
inline constexpr char kPlan[] = "Plan";
// The five placeholders are filled in the order they appear in the text, with the set name first
// and the file count last.
inline constexpr char kPlanSummary[] = "Set %1: %2 disc(s) of %3, %4 in %5 file(s)";
inline constexpr char kSplitHint[] = "Tick the box to cut such a file into parts.";
inline constexpr char kSkipped[] = "Skipped: %1";
inline constexpr char kDrives[] = "Drives (several burn at once; with one, it asks for each next blank disc):";
inline constexpr char kNoDriveChosen[] = "Choose at least one drive.";
inline constexpr char kNoDiscChosen[] = "Choose a disc in the list first.";

inline constexpr char kColumnDisc[] = "Disc";
inline constexpr char kColumnFiles[] = "Files";
inline constexpr char kColumnSize[] = "Size";
inline constexpr char kColumnFree[] = "Free";
inline constexpr char kColumnState[] = "State";
// %1 takes a formatted size and %2 a percentage. The space before the percent sign is part of the
// shown text.
inline constexpr char kFree[] = "%1 (%2 %)";
inline constexpr char kStateNew[] = "not in the catalogue yet";
inline constexpr char kStatePlanned[] = "not written";
inline constexpr char kStateWritten[] = "written, not verified";
inline constexpr char kStateVerified[] = "written and verified";
inline constexpr char kStateFailed[] = "failed its check";

inline constexpr char kBurnSet[] = "Burn set";
inline constexpr char kBurnDisc[] = "Burn selected disc again";
inline constexpr char kResume[] = "Resume set";
inline constexpr char kCancel[] = "Cancel";
inline constexpr char kCancelling[] = "Cancelling...";
// Shown instead of closing at once, because a job that is still stopping keeps the window open.
inline constexpr char kCancelToClose[] = "The job is being cancelled; the window closes when it has stopped.";

inline constexpr char kColumnDrive[] = "Drive";
inline constexpr char kColumnPhase[] = "Phase";
inline constexpr char kColumnProgress[] = "Progress";
// TDriveProgressList fills this with the disc number and the set's disc count, but only when the
// count is known.
inline constexpr char kDiscOf[] = "%1 of %2";
// Both placeholders take DataSize strings. The progress list also uses this text, and
// kRead/kReadOf, as the gauge's format and the cell's tool tip.
inline constexpr char kWritten[] = "%1 of %2 written";
inline constexpr char kRead[] = "%1 read";
inline constexpr char kReadOf[] = "%1 of %2 read";

inline constexpr char kVerifyDrive[] = "Drive:";
inline constexpr char kVerify[] = "Verify the disc";
inline constexpr char kVerifyHint[] =
    "Recognises the set and disc, reads every file once, compares its SHA-256 digest, records the outcome in the "
    "catalogue and names the files that no longer read back.";

inline constexpr char kFindHint[] = "A part of the path, or a pattern with * and ?";
inline constexpr char kFind[] = "Find";
inline constexpr char kColumnSet[] = "Set";
inline constexpr char kColumnPath[] = "Path";
inline constexpr char kFound[] = "%1 file(s) found";
inline constexpr char kNothingFound[] = "No catalogued file matches.";

}  // namespace archive_texts

#pragma once
// What a drive's failure means for the user: the sense code a job ended on
// turned into what happened and what to do, in the current language, and the
// drive's raw report to log beside it.

#include <QString>
#include <cstdint>

namespace qvr::lang {
class TLanguage;
}

namespace qvr::app {

// The engine's error codes below this are its own (not prepared, open or
// create file, aborted); from here on they are ASC * 256 + ASCQ.
inline constexpr uint32_t kFirstSenseCode = 5;

// The sentence for a job that ended on `code` while writing; empty when the
// code is the engine's own or no sense code at all. `medium` names the disc.
QString FailureSentence(const lang::TLanguage& texts, uint32_t code, const QString& medium);
// "Drive's report: ERROR TEXT (3A/01 MEDIUM NOT PRESENT - TRAY CLOSED)" for a sense code; empty otherwise.
QString RawSenseLine(const lang::TLanguage& texts, uint32_t code, const QString& error_text);

}  // namespace qvr::app

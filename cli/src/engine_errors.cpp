/*
 * Turns a disc burner's last error into one line for the user, and prints lists of files that had
 * problems.
 */
#include "qvr/cli/engine_errors.h"

#include <ostream>

namespace qvr::cli {

std::string EngineFailureText(data::TDiscBurner& burner, uint32_t* codeOut) {
  uint32_t code = 0;
  std::string text = burner.GetErrorText(code);
  if (codeOut) *codeOut = code;
  const std::string& file = burner.LastErrorSubject();
  const std::string& reason = burner.LastErrorReason();
  // File errors name the file and its reason, for example "cannot read /a/b: Permission denied".
  // Without a subject they fall through to the general text.
  if ((code == data::ErrorOpeningFile || code == data::ErrorCreatingFile) && !file.empty())
    return (code == data::ErrorOpeningFile ? "cannot read " : "cannot write ") + file +
           (reason.empty() ? std::string() : ": " + reason);
  if (!burner.ErrorSentence().empty()) return burner.ErrorSentence() + " (" + text + ", sense " + burner.ErrorSense() + ")";
  return text;
}

void ListFiles(std::ostream& out, const std::string& heading, const std::vector<data::SourceProblem>& files) {
  if (files.empty()) return;
  // One entry gives "1 file HEADING:" and more give "N files HEADING:", followed by one indented
  // line per file.
  out << files.size() << (files.size() == 1 ? " file " : " files ") << heading << ":\n";
  for (const data::SourceProblem& f : files) out << "  " << f.path << ": " << f.reason << "\n";
}

}  // namespace qvr::cli

#include "qvr/cli/engine_errors.h"

#include "qvr/data/sense_text.h"

namespace qvr::cli {

std::string EngineFailureText(data::TDiscBurner& burner, uint32_t* codeOut) {
  uint32_t code = 0;
  std::string text = burner.GetErrorText(code);
  if (codeOut) *codeOut = code;
  const std::string& file = burner.LastErrorSubject();
  const std::string& reason = burner.LastErrorReason();
  if ((code == data::ErrorOpeningFile || code == data::ErrorCreatingFile) && !file.empty())
    return (code == data::ErrorOpeningFile ? "cannot read " : "cannot write ") + file +
           (reason.empty() ? std::string() : ": " + reason);
  if (code > data::OperationAborted && code <= 0xFFFF)
    text += " (" + data::SenseCodeText(static_cast<uint16_t>(code)) + ")";
  return text;
}

}  // namespace qvr::cli

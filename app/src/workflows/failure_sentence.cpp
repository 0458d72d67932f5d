#include "workflows/failure_sentence.h"

#include "language/language.h"
#include "qvr/data/sense_text.h"

namespace qvr::app {

namespace {

constexpr int kLog = 11;

// The text key (section 11) for an additional sense code; 0 for none of the common ones.
int SentenceKey(uint32_t code) {
  const uint32_t asc = code >> 8;
  if (code == 0x0C09) return 124;  // loss of streaming: the data came too slowly
  switch (asc) {
    case 0x3A:  // medium not present
    case 0x28:  // medium may have changed
      return 120;
    case 0x0C:  // write error
    case 0x73:  // power calibration area or program memory area error
      return 121;
    case 0x21:  // logical block address out of range
    case 0x63:  // end of user area encountered
      return 122;
    case 0x04:  // not ready
      return 123;
    case 0x03:  // peripheral device write fault
    case 0x08:  // communication failure
    case 0x09:  // servo failure
    case 0x44:  // internal target failure
    case 0x29:  // power on, reset or bus device reset
      return 125;
    case 0x20:  // invalid command
    case 0x24:  // invalid field in the command
    case 0x26:  // invalid field in the parameter list
    case 0x30:  // incompatible medium
    case 0x64:  // illegal mode for this track
    case 0x6F:  // copy protection
      return 126;
    default:
      return 0;
  }
}

}  // namespace

QString FailureSentence(const lang::TLanguage& texts, uint32_t code, const QString& medium) {
  if (code < kFirstSenseCode || code > 0xFFFF) return {};
  const int key = SentenceKey(code);
  if (key == 0) return texts.GetLangText(kLog, 127);
  return texts.GetLangTextReplace(kLog, key, {QStringLiteral("<#medium>=") + (medium.isEmpty() ? QStringLiteral("disc") : medium)});
}

QString RawSenseLine(const lang::TLanguage& texts, uint32_t code, const QString& error_text) {
  if (code < kFirstSenseCode || code > 0xFFFF) return {};
  const QString sense = QString::fromStdString(data::SenseCodeText(static_cast<uint16_t>(code)));
  return texts.GetLangTextReplace(kLog, 128, {QStringLiteral("<#error>=") + error_text.trimmed(),
                                              QStringLiteral("<#sense>=") + sense});
}

}  // namespace qvr::app

#pragma once
// A drive's sense code turned into what happened and what to do, as plain
// English sentences for a user ("The disc was removed while it was being
// written; this CD-R is probably unusable."). The engine's texts are not
// translated. The raw code and the standard's description (SenseCodeText)
// go beside the sentence into the log, for whoever has to dig deeper.

#include <cstdint>
#include <string>

#include "qvr/data/engine_status.h"

namespace qvr::data {

// ascAscq: ASC * 256 + ASCQ. during: what the engine was doing when the drive
// refused (Writing, Closing, Erasing, Formatting, Verifying; anything else
// counts as a plain command). mediaType: the medium code of the job (0 when
// unknown: "the disc"). Empty for 0 (no sense).
std::string SenseSentence(uint16_t ascAscq, TComponentStatus during, uint8_t mediaType);

}  // namespace qvr::data

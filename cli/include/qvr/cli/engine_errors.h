#pragma once
// The data engine's failure as one line for the terminal. An error about a
// file names the path as the user wrote it and the system's reason ("cannot
// write out.iso: No space left on device"); a drive's error adds the ASC/ASCQ
// description to the engine's text.

#include <string>

#include "qvr/data/disc_burner.h"

namespace qvr::cli {

// Takes the burner's pending error (as GetErrorText does); code receives it.
std::string EngineFailureText(data::TDiscBurner& burner, uint32_t* code = nullptr);

}  // namespace qvr::cli

#pragma once
// The data engine's failure as one line for the terminal. An error about a
// file names the path as the user wrote it and the system's reason ("cannot
// write out.iso: No space left on device"); a drive's error says what
// happened and what to do, with the engine's code and the raw sense beside it.

#include <iosfwd>
#include <string>
#include <vector>

#include "qvr/data/disc_burner.h"

namespace qvr::cli {

// Exit status of qvr burn and qvr build-iso when the disc or image was
// written but some files are not on it: left out because they could not be
// read, or failed while they were being written.
constexpr int kExitFilesMissing = 3;

// Takes the burner's pending error (as GetErrorText does); code receives it.
std::string EngineFailureText(data::TDiscBurner& burner, uint32_t* code = nullptr);

// "N file(s) ...:" (heading with the count) and one "  PATH: REASON" line
// per file; nothing when files is empty.
void ListFiles(std::ostream& out, const std::string& heading, const std::vector<data::SourceProblem>& files);

}  // namespace qvr::cli

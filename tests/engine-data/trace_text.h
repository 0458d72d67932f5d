#pragma once
// The virtual recorder's command trace as readable text for golden files: one
// line per command with its name and the fields that decide what the drive
// does (addresses, block counts, write parameters, close functions, cue
// sheet entries), never sequence numbers, allocation lengths or user data.
//
//   MODE SELECT(10) page 05 write-type 1 test-write 0 bufe 1 ...
//   WRITE(10) lba 0..1023 x 64 blocks 16
//   CLOSE TRACK/SESSION immed 1 function 2 number 0
//   SYNCHRONIZE CACHE immed 0 -> CHECK 2/04/08
//
// A command the drive did not answer GOOD ends in "-> STATUS SENSE". Commands
// that differ only in their address, each starting where the one before
// ended, fold into one line "lba FIRST..LAST x COUNT"; identical commands fold
// into "x COUNT". A cue sheet lists its entries on indented lines below.

#include <string>
#include <vector>

#include "qvr/vdrive/trace.h"

namespace qvr::data::test {

std::vector<std::string> TraceText(const std::vector<vdrive::TraceEntry>& trace);

}  // namespace qvr::data::test

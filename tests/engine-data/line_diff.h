#pragma once
// A unified diff of two lists of lines, for a failure message that shows
// what changed rather than two long texts.

#include <string>
#include <vector>

namespace qvr::data::test {

// Hunks headed "@@ -A,N +B,M @@" whose lines start with "-" (expected only),
// "+" (actual only) or " " (both, `context` lines around each change); empty
// when the lists are equal.
std::string UnifiedDiff(const std::vector<std::string>& expected, const std::vector<std::string>& actual,
                        int context = 3);

}  // namespace qvr::data::test

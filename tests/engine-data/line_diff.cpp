#include "line_diff.h"

#include <algorithm>
#include <cstddef>

namespace qvr::data::test {
namespace {

struct Edit {
  char op;           // ' ', '-' or '+'
  std::size_t a, b;  // lines of expected and of actual before this one
  const std::string* line;
};

// The shortest edit script by a longest common subsequence of the lines
// between the common head and tail. Beyond a few million cell pairs (a trace
// gone wholly different) the middle is shown as removed, then added.
std::vector<Edit> EditScript(const std::vector<std::string>& x, const std::vector<std::string>& y) {
  std::size_t head = 0;
  while (head < x.size() && head < y.size() && x[head] == y[head]) ++head;
  std::size_t tail = 0;
  while (tail < x.size() - head && tail < y.size() - head && x[x.size() - 1 - tail] == y[y.size() - 1 - tail]) ++tail;
  const std::size_t n = x.size() - head - tail, m = y.size() - head - tail;

  std::vector<Edit> edits;
  for (std::size_t i = 0; i < head; ++i) edits.push_back({' ', i, i, &x[i]});
  std::size_t i = 0, j = 0;
  if (n * m <= 4'000'000) {
    // lcs[i][j]: the common subsequence length of x[head+i..] and y[head+j..].
    std::vector<std::vector<std::size_t>> lcs(n + 1, std::vector<std::size_t>(m + 1, 0));
    for (std::size_t r = n; r-- > 0;)
      for (std::size_t c = m; c-- > 0;)
        lcs[r][c] = x[head + r] == y[head + c] ? lcs[r + 1][c + 1] + 1 : std::max(lcs[r + 1][c], lcs[r][c + 1]);
    while (i < n && j < m) {
      if (x[head + i] == y[head + j]) {
        edits.push_back({' ', head + i, head + j, &x[head + i]});
        ++i, ++j;
      } else if (lcs[i + 1][j] >= lcs[i][j + 1]) {
        edits.push_back({'-', head + i, head + j, &x[head + i]});
        ++i;
      } else {
        edits.push_back({'+', head + i, head + j, &y[head + j]});
        ++j;
      }
    }
  }
  for (; i < n; ++i) edits.push_back({'-', head + i, head + j, &x[head + i]});
  for (; j < m; ++j) edits.push_back({'+', head + n, head + j, &y[head + j]});
  for (std::size_t k = 0; k < tail; ++k) edits.push_back({' ', head + n + k, head + m + k, &x[head + n + k]});
  return edits;
}

}  // namespace

std::string UnifiedDiff(const std::vector<std::string>& expected, const std::vector<std::string>& actual, int context) {
  const std::vector<Edit> edits = EditScript(expected, actual);
  const auto around = static_cast<std::size_t>(std::max(context, 0));
  std::string out;
  std::size_t k = 0;
  while (k < edits.size()) {
    if (edits[k].op == ' ') {
      ++k;
      continue;
    }
    // A hunk: from `around` lines before this change to `around` lines after
    // the last change that is no more than 2 x `around` equal lines away.
    const std::size_t first = k >= around ? k - around : 0;
    std::size_t last = k;  // the last change of the hunk
    for (std::size_t e = k + 1; e < edits.size() && e <= last + 2 * around + 1; ++e)
      if (edits[e].op != ' ') last = e;
    const std::size_t end = std::min(edits.size(), last + around + 1);
    std::size_t a_count = 0, b_count = 0;
    for (std::size_t e = first; e < end; ++e) {
      a_count += edits[e].op != '+';
      b_count += edits[e].op != '-';
    }
    out += "@@ -" + std::to_string(edits[first].a + (a_count ? 1 : 0)) + "," + std::to_string(a_count) + " +" +
           std::to_string(edits[first].b + (b_count ? 1 : 0)) + "," + std::to_string(b_count) + " @@\n";
    for (std::size_t e = first; e < end; ++e) out += std::string(1, edits[e].op) + *edits[e].line + "\n";
    k = end;
  }
  return out;
}

}  // namespace qvr::data::test

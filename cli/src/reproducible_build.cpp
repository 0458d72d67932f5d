/*
 * Reads SOURCE_DATE_EPOCH into a reproducibility setting and hands that setting to the burner.
 */
#include "reproducible_build.h"

#include <cerrno>
#include <cstdlib>

namespace qvr::cli {

bool ReadReproducibility(bool requested, Reproducibility& out, std::string& error) {
  out = {requested, 0};
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (!epoch || !*epoch) return true;
  char* end = nullptr;
  errno = 0;
  const long long seconds = std::strtoll(epoch, &end, 10);
  // Trailing text such as "12x", zero, negatives and values beyond long long are refused. out
  // already holds the requested flag at that point.
  if (*end != '\0' || seconds <= 0 || errno == ERANGE) {
    error = "SOURCE_DATE_EPOCH must be a positive number of seconds";
    return false;
  }
  out = {true, seconds};
  return true;
}

void ApplyReproducibility(const Reproducibility& r, data::TDiscBurner& burner) {
  burner.Reproducible = r.on;
  burner.SourceDateEpoch = r.epoch;
}

}  // namespace qvr::cli

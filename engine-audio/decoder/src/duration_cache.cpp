/*
 * Keeps measured durations in one process-wide table guarded by a single mutex. Callers build a
 * key with KeyOf, look it up with Find, and store a fresh measurement with Remember.
 */
#include "duration_cache.h"

#include <sys/stat.h>

#include <mutex>
#include <unordered_map>

namespace qvr::audio::decoder {

namespace {

// Enough for any compilation; the table starts over rather than grow without bound.
constexpr std::size_t kMostEntries = 8192;

std::mutex& CacheMutex() {
  static std::mutex mutex;
  return mutex;
}

std::unordered_map<std::string, double>& Table() {
  static std::unordered_map<std::string, double> table;
  return table;
}

}  // namespace

std::optional<std::string> DurationCache::KeyOf(const std::string& path) {
  struct stat st;
  // A missing file or one that is not a regular file gets no key, so nothing about it is cached.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string key = path;
  // The NUL ends the path, so a path can never run into the numbers that follow and make two files
  // share a key.
  key += '\0';
  for (const long long part : {static_cast<long long>(st.st_dev), static_cast<long long>(st.st_ino),
                               static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
                               static_cast<long long>(st.st_mtim.tv_nsec), static_cast<long long>(st.st_ctim.tv_sec),
                               static_cast<long long>(st.st_ctim.tv_nsec)}) {
    key += std::to_string(part);
    key += ':';
  }
  return key;
}

std::optional<double> DurationCache::Find(const std::string& key) {
  std::lock_guard lock(CacheMutex());
  const auto found = Table().find(key);
  if (found == Table().end()) return std::nullopt;
  return found->second;
}

void DurationCache::Remember(const std::string& key, double seconds) {
  std::lock_guard lock(CacheMutex());
  // Reaching the limit empties the whole table before the insert. A key that is already stored is
  // simply overwritten.
  if (Table().size() >= kMostEntries) Table().clear();
  Table()[key] = seconds;
}

}  // namespace qvr::audio::decoder

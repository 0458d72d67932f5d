#pragma once
// Checking a disc of an archive set against the lists it carries: the disc's
// last session is read into the burner's tree, the manifest at its root says
// which set and disc it is, and every listed file is read once and its
// SHA-256 compared. Needs no sources and no catalogue.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "qvr/archive/manifest.h"
#include "qvr/data/disc_burner.h"

namespace qvr::archive {

struct DiscCheck {
  bool recognised = false;  // the disc carries a readable manifest
  std::string error;        // why it was not recognised
  std::string label;        // the volume label as read
  Manifest manifest;
  std::vector<std::string> failed;  // listed files that are missing, unreadable or differ
  std::vector<std::string> failedReason;  // "differs", "unreadable", "missing", beside failed
  uint64_t readBytes = 0;
  bool aborted = false;
};

// burner has the drive selected. readBytes counts as the files are read, so a
// progress display can follow; abort ends the check early (aborted set).
DiscCheck CheckDisc(data::TDiscBurner& burner, const std::atomic<bool>& abort, std::atomic<uint64_t>& readBytes);

}  // namespace qvr::archive

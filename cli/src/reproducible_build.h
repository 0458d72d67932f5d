#pragma once
// SOURCE_DATE_EPOCH, read the same way by every command that lays out an
// image (build-iso and burn), so a burn of a tree is as reproducible as an
// image file of it.

#include <cstdint>
#include <string>

#include "qvr/data/disc_burner.h"

namespace qvr::cli {

struct Reproducibility {
  bool on = false;
  int64_t epoch = 0;  // 0: the newest file time of the tree
};

// From the environment; `requested` (--reproducible) turns it on without a
// fixed time. False, with `error`, when SOURCE_DATE_EPOCH is set to anything
// but a positive number of seconds.
bool ReadReproducibility(bool requested, Reproducibility& out, std::string& error);

// Before the tree is added: a reproducible build also reads folders in name order.
void ApplyReproducibility(const Reproducibility& r, data::TDiscBurner& burner);

}  // namespace qvr::cli

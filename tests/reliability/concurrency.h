// The concurrency sweep: batches of eight kolvane runs started at one moment on one catalog,
// mixing additions, replacements, deletions and directory searches, on a catalog of twenty
// entries and on none, and pruning refreshes of a tree of files and a library
// (--refresh --prune --libraries) alone and beside replacements. After each batch every run has
// exited 0 with its own effect in the catalog, no other entry is lost or added, the catalog and its
// backup read back and no temporary file is left.
#pragma once

#include <string>
#include <vector>

#include "figures.h"

namespace sweep {

struct ConcurrencySettings {
  std::string kolvane;
  int batches = 2;  // of each kind
  unsigned long seed = 1;
  int extra = 40;    // more parameters a shader: longer runs overlap more
  std::string keep;  // where to copy the directory of the first violating batch
};

// One Figures for each kind of batch.
std::vector<Figures> concurrency_sweep(const ConcurrencySettings& s);

}  // namespace sweep

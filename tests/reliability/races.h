// Runs of kolvane while another process changes what the catalog's names lead to: a link named
// shaders.txt retargeted between two catalogs while eight runs add through it, and a racer that
// replaces every temporary file of the runs by a link out of the directory. No run may report
// a success that lost its entry or another one, no file outside the catalogs may change, and no
// catalog may end as a link planted by the racer.
#pragma once

#include <string>
#include <vector>

#include "figures.h"

namespace sweep {

struct RaceSettings {
  std::string kolvane;
  int batches = 2;   // of the retargeted link
  int planted = 20;  // runs against the planting racer
  unsigned long seed = 1;
};

std::vector<Figures> race_sweep(const RaceSettings& s);

}  // namespace sweep

// The command line of `tavrek`: the dump of a replay file, its picture (--png), and the help
// and version texts.
#pragma once

#include "replay/rndout.h"

namespace tavrek {

// The program's `main`: scans the arguments and dumps or draws the named file; returns the
// exit status.
int tavrek_main(int argc, const char* const* argv, Printer& out);

}  // namespace tavrek

// Choosing between creating the catalog and updating the one that exists.
#pragma once

#include <string>

#include "dos/dos.h"
#include "kolvane/runstate.h"

// Opens the "shaders.txt" of the run's dest_dir: updates it when it exists (backup, rewrite, reopen
// for appending), else creates it and writes the -r and -a shaders into it. Answers the stream the
// directory search appends to, or nullptr when the catalog can be neither read nor created.
dos::File* open_catalog(run_state& rs);

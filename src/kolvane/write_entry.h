// The one way a run writes an entry into its new catalog.
#pragma once

#include "dos/dos.h"
#include "kolvane/runstate.h"

// Writes the current shader to `out` as one entry; a failed write ends the run (catalog_error).
void write_entry(run_state& rs, dos::File* out);

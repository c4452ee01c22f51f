// The directory search: every "*.SLO" file of the listed directories (or of the current
// directory) turned into a catalog entry and appended to the catalog.
#pragma once

#include <string>

#include "dos/dos.h"
#include "kolvane/runstate.h"

// The directory-search phase of a run, on the stream that open_catalog answered, and the commit
// of the new catalog at its end (after a refresh has written the catalog it held).
void make_catalog(run_state& rs, dos::File* catalog);

// Searches one directory (a working copy of its text) and appends its shaders.
void search_dir(run_state& rs, std::string dir, dos::File* catalog);

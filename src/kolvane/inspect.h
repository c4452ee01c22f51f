// Looking into a catalog and into shader files without changing anything: --list prints the
// catalog's entries, --info the entry that each shader file would give (or the message that
// would refuse it), --check every problem the catalog's reader meets; --list and --info also as
// JSON. They read with the catalog library and the program's conversion, as a run reads, but
// write no file, take no backup and set none of the run's flags.
#pragma once

#include "kolvane/inspect_request.h"

// Does what the request asks for on standard output (problems on standard error, those of
// --check on standard output) and answers the exit status: 0 when the catalog was read
// (--list), read back clean (--check) or every file gives an entry (--info); 1 otherwise.
int inspect(const inspect_request& request);

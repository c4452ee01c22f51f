// The files of one run on its catalog, and how the run's result is put in place.
//
// A run resolves its catalog once (a link named shaders.txt to the file it leads to, as a host
// path), opens the directories once and reaches every file through them by name (see
// runstate.h, run_files). It holds the lock of the catalog's directory from before it opens
// "shaders.txt" to its end, so that runs on one catalog follow each other. Everything a run writes
// goes to temporary files created exclusively (never through a link): the new catalog to
// "shaders.tmp" beside the file it replaces, the backup to "shaders.bak.tmp" beside "shaders.bak".
// The commit flushes the new catalog to the disk and renames both into place, the backup first;
// until then the catalog and its backup are as they were, whatever stops the run. A "shaders.txt"
// that is a symbolic link is updated through it: the new catalog replaces the file the link names.
// The backup is made in backup.h, the commit in commit.h.
#pragma once

#include <string>

#include "dos/dos.h"
#include "kolvane/runstate.h"

// Resolves the catalog once, opens its directories, takes the run's lock and opens the old
// catalog (rs.catalog_file, none when there is none or it does not open: rs.catalog_error);
// refuses (status 1) a catalog, backup or temporary file that is not a regular file, and removes
// the temporary files that a run which was killed left behind.
void prepare_catalog_files(run_state& rs);

// Creates the new catalog's temporary file for writing (text: CR LF line ends), for a creation of
// the catalog or for an update; nullptr with errno when it cannot be created. The interrupt
// handler removes it from then on.
dos::File* create_new_catalog(run_state& rs, bool creating);

// Ends the run when the old catalog has text behind its end: the catalog and the backup stay as
// they were, and the report tells where the unread text begins.
[[noreturn]] void refuse_unread_text(run_state& rs, long line);

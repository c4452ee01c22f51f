// The commit of a run that writes a catalog: the new catalog reaches the disk, then the backup
// and the new catalog are renamed into place, the backup first; a failed rename of the catalog
// puts the previous backup back. Until then the catalog and its backup are as they were.
#pragma once

#include "kolvane/runstate.h"

// The end of a run that writes a catalog: closes the new catalog and puts it and the backup in
// place. A creation whose search found nothing is removed again with its note; an update that
// left the catalog byte for byte as it was leaves both files as they were.
void commit_catalog(run_state& rs, bool searched);

// The backup of the old catalog: made under "shaders.bak.tmp" while an update runs, as another
// name of the old catalog where that gives the bytes a copy would, else as a copy; the commit
// (commit.h) puts it in place as "shaders.bak". Its state is rs.backup (see runstate.h).
#pragma once

#include "dos/dos.h"
#include "kolvane/runstate.h"

// Makes the backup's temporary file: another name of the old catalog (a hard link), which
// settle_backup keeps where a copy would give the same bytes; where the host refuses the link,
// a copy of the old catalog with the line ends a copy through text streams leaves (CR LF, the
// text ending at a Ctrl-Z byte).
void backup_catalog(run_state& rs);

// Once the update has read the old catalog (`size` bytes; what its reading showed): keeps the
// link when the catalog was read whole and a text copy leaves it as it is (CR LF line ends only,
// no Ctrl-Z), and puts a copy in its place otherwise. A backup kept as a link has the old
// catalog's modification time; the commit makes it the only name of that file.
void settle_backup(run_state& rs, const dos::TextCopyCheck& read, long long size);

// A shaders.bak that is another name of the catalog (left by a run killed between the two
// renames of its commit) would change with every later edit of the catalog in place: it is
// replaced by a copy of its own.
void separate_backup(run_state& rs);

#include "kolvane/open.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "kolvane/update.h"
#include "util/text.h"

dos::File* open_catalog(run_state& rs) {
  const std::string path = catalog_file_path(rs, "shaders.txt");
  if (dos::File* existing = dos::fopen(path, "rt")) {
    if (dos::fclose(existing) != 0) read_error(path);
    backup_catalog(rs);
    return update_catalog(rs);
  }
  // A catalog that exists but does not open for reading is not replaced by a new one: that
  // would lose every entry it holds.
  const int open_error = errno;
  if (dos::exists(path)) {
    errno = open_error;
    return nullptr;
  }
  // Everything the interrupt handler needs is in place, and the flag on, before the file is
  // created: an interrupt between the creation and the flag would leave an empty catalog.
  // There is no catalog yet, so the handler removes nothing but the new one.
  std::string host;
  if (!dos::host_path(path, host, true)) return nullptr;
  rs.catalog_host_path = host;
  std::string shown = path;
  util::to_backslashes(shown);
  rs.cancel_note = "Note: " + shown + " was not created.\n";
  std::atomic_signal_fence(std::memory_order_seq_cst);
  rs.creating_catalog = 1;
  // Written as text: CR LF line ends.
  dos::File* created = dos::fopen(path, "wt");
  if (created == nullptr) {
    rs.creating_catalog = 0;
    return nullptr;
  }
  rs.catalog_file = created;
  if (!rs.del_list.empty()) std::printf("*** Can't delete shaders from an empty file!\n");
  replace_shaders(rs, created);
  add_shaders(rs, created);
  return created;
}

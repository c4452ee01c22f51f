#include "catalog/open.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "catalog/runstate.h"
#include "catalog/update.h"

dos::File* open_catalog(const std::string& dest_dir) {
  run_state& rs = the_run();
  const std::string path = catalog_file_path("shaders.txt");
  if (dos::File* existing = dos::fopen(path, "rt")) {
    if (dos::fclose(existing) != 0) read_error(path);
    backup_catalog(dest_dir);
    return update_catalog(dest_dir);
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
  for (char& c : shown) {
    if (c == '/') c = '\\';
  }
  rs.cancel_note = "Note: " + shown + " was not created.\n";
  std::atomic_signal_fence(std::memory_order_seq_cst);
  rs.creating_catalog = 1;
  dos::File* created = dos::fopen(path, "w");
  if (created == nullptr) {
    rs.creating_catalog = 0;
    return nullptr;
  }
  rs.catalog_file = created;
  if (!rs.del_list.empty()) std::printf("*** Can't delete shaders from an empty file!\n");
  replace_shaders(created);
  add_shaders(created);
  return created;
}

#include "catalog/open.h"

#include <cerrno>
#include <cstdio>

#include "catalog/runstate.h"
#include "catalog/update.h"

dos::File* open_catalog(const std::string& dest_dir) {
  run_state& rs = the_run();
  const std::string path = catalog_file_path("shaders.txt");
  if (dos::File* existing = dos::fopen(path, "rt")) {
    if (dos::fclose(existing) != 0) disk_write_error();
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
  dos::File* created = dos::fopen(path, "w");
  if (created == nullptr) return nullptr;
  // Everything the interrupt handler needs is in place before the flag makes it count.
  rs.catalog_host_path = dos::stream_host_path(created);
  std::string shown = path;
  for (char& c : shown) {
    if (c == '/') c = '\\';
  }
  rs.cancel_note = "Note: " + shown + " was not created.\n";
  rs.catalog_file = created;
  rs.creating_catalog = 1;
  if (!rs.del_list.empty()) std::printf("*** Can't delete shaders from an empty file!\n");
  replace_shaders(created);
  add_shaders(created);
  return created;
}

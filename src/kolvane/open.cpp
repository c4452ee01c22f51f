#include "kolvane/open.h"

#include <cerrno>
#include <cstdio>

#include "kolvane/backup.h"
#include "kolvane/files.h"
#include "kolvane/refresh.h"
#include "kolvane/update.h"

dos::File* open_catalog(run_state& rs) {
  prepare_catalog_files(rs);
  if (rs.catalog_file != nullptr) {
    backup_catalog(rs);
    return update_catalog(rs);
  }
  // A catalog that exists but does not open for reading is not replaced by a new one: that
  // would lose every entry it holds.
  if (rs.catalog_error != 0 && rs.catalog_error != ENOENT) {
    errno = rs.catalog_error;
    return nullptr;
  }
  if (rs.refresh) refuse_refresh_without_catalog(rs);
  dos::File* created = create_new_catalog(rs, true);
  if (created == nullptr) return nullptr;
  if (!rs.del_list.empty()) {
    std::printf("*** Can't delete shaders from an empty file!\n");
    not_done(rs, static_cast<long>(rs.del_list.size()));  // no -x name deletes anything
  }
  replace_shaders(rs, created);
  add_shaders(rs, created);
  return created;
}

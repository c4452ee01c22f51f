// The runs that the sweeps repeat: a catalog creation, an update and a pruning refresh with
// libraries, each on a fixture of about twenty shaders, with what the untouched run gives and the
// file states a run may leave.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "catalog_read.h"
#include "kolvane/kolvane_e2e.h"

namespace sweep {

// The files of the catalog's directory that a run writes (none: absent).
struct Files {
  std::optional<std::string> catalog;      // shaders.txt
  std::optional<std::string> backup;       // shaders.bak
  std::optional<std::string> temp;         // shaders.tmp
  std::optional<std::string> backup_temp;  // shaders.bak.tmp
  bool operator==(const Files&) const = default;
};

struct Scenario {
  std::string name;
  bool update = false;                       // an old catalog is there
  std::vector<std::string> args;             // kolvane's arguments
  std::string dest;                          // host directory of the catalog in the work dir
  std::string shown;                         // dest_dir as kolvane's messages show it
  std::map<std::string, std::string> files;  // written into the work dir before a run
  std::vector<std::string> dirs;             // made empty before a run
  int again_status = 0;  // of the same command run again after its commit (2: its -x names
                         // are gone by then)

  // Before a run: the old catalog (none for a creation) and the backup an earlier run left.
  Files before;
  std::string rewrite;  // the new catalog of an update before its search appends to it
  // The untouched run and what it leaves.
  e2e::Result reference;
  Files reference_files;
  std::vector<Entry> old_entries;
  std::vector<Entry> reference_entries;

  std::string catalog_shown() const { return shown + "\\shaders.txt"; }
  std::string temp_shown() const { return shown + "\\shaders.tmp"; }
  std::size_t old_size() const { return before.catalog ? before.catalog->size() : 0; }

  // Writes the fixture into a fresh workspace.
  void set_up(const kv::Workspace& ws) const;
  Files observe(const kv::Workspace& ws) const;
  std::string host_path(const std::string& file) const;

  // "" when the files are as they were before the run: what a run that failed or was
  // cancelled before its commit leaves.
  std::string untouched(const Files& f) const;
  // "" when the files are exactly those of the untouched run.
  std::string as_reference(const Files& f) const;
};

// `extra` more scalar parameters a shader make the runs longer (for the signal sweeps).
Scenario make_create(const std::string& kolvane, int extra);
Scenario make_update(const std::string& kolvane, int extra);
// --refresh --prune --libraries of a catalog of twenty shaders from a tree of files and
// libraries that changes some, lacks some and brings new ones.
Scenario make_upkeep(const std::string& kolvane, int extra);

// What a file holds, briefly: its size, or "absent".
std::string describe(const std::optional<std::string>& bytes);

}  // namespace sweep

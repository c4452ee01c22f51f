// The runs that the sweeps repeat: a catalog creation and an update, each on a fixture of about
// twenty shaders, with what the untouched run gives and the file states a run may leave.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kolvane/kolvane_e2e.h"
#include "catalog_read.h"

namespace sweep {

// The files a run left behind in the catalog's directory (none: absent).
struct Files {
  std::optional<std::string> catalog;  // shaders.txt
  std::optional<std::string> backup;   // shaders.bak
  std::optional<std::string> temp;     // shaders.tmp
};

struct Scenario {
  std::string name;
  bool update = false;                       // an old catalog is there
  std::vector<std::string> args;             // kolvane's arguments
  std::string dest;                          // host directory of the catalog in the work dir
  std::string shown;                         // dest_dir as kolvane's messages show it
  std::map<std::string, std::string> files;  // written into the work dir before a run
  std::vector<std::string> dirs;             // made empty before a run

  // The untouched run and what it leaves.
  std::string old_catalog;  // shaders.txt before an update
  std::string rewrite;      // shaders.txt of an update before its search appends to it
  e2e::Result reference;
  Files reference_files;
  std::vector<Entry> old_entries;
  std::vector<Entry> reference_entries;

  std::string catalog_shown() const { return shown + "\\shaders.txt"; }
  std::string temp_shown() const { return shown + "\\shaders.tmp"; }

  // Writes the fixture into a fresh workspace.
  void set_up(const kv::Workspace& ws) const;
  Files observe(const kv::Workspace& ws) const;
  std::string host_path(const std::string& file) const;

  // "" when the files are those that an interrupted or failed run before the catalog is
  // replaced may leave: the old catalog byte for byte (update) or none (create).
  std::string old_kept(const Files& f) const;
  // "" when shaders.txt is the complete new catalog, possibly with fewer of the entries that
  // the search appends, each complete and read back.
  std::string new_in_place(const Files& f) const;
  // "" when the files are exactly those of the untouched run.
  std::string as_reference(const Files& f) const;
};

// `extra` more scalar parameters a shader make the runs longer (for the signal sweeps).
Scenario make_create(const std::string& kolvane, int extra);
Scenario make_update(const std::string& kolvane, int extra);

}  // namespace sweep

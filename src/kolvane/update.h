// Updating an existing catalog: the backup, the rewrite through "shaders.tmp" with the
// replacements, the surviving old entries and the additions, and the replacement of the
// catalog. The -r and -a shaders are also written straight into a new catalog.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalog/model.h"
#include "dos/dos.h"
#include "kolvane/runstate.h"

// Writes the new catalog's temporary file: the -r shaders, the old entries less the deleted,
// replaced and duplicate ones (a refresh holds them instead, see refresh.h), the -a shaders.
// Answers it, open for the directory search.
dos::File* update_catalog(run_state& rs);

void replace_shaders(run_state& rs, dos::File* out);
void add_shaders(run_state& rs, dos::File* out);

// 1: the current shader's name is in del_list and that node (the first match) is struck out;
// 0: not found.
int in_del_list(const catalog::Catalog& catalog, std::vector<std::optional<std::string>>& list);

// 1: the current shader's name is a match name of rep_list; it is struck out and the current
// shader discarded; 0: not found.
int in_rep_list(catalog::Catalog& catalog, std::vector<slo_file_entry>& list);

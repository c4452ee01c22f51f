// Refreshing a catalog (--refresh): the directory search brings the entries of an existing
// catalog up to date with the shader files it finds. The old entries are held while the search
// runs; the first file found for a name that has an old entry counts for it: an entry that
// differs from what the file now gives takes the old entry's place, with the replacement's
// progress line, and an unchanged one passes silently. A shader that the catalog lacks is added
// behind the old entries, in the order of the search. When the search is done the whole catalog
// goes to the temporary file, which the commit puts in place as in every update.
//
// With --prune, the old entries whose names no file or library member of the search met are
// removed before the catalog is written.
//
// Without --refresh, keep_old_entry and keep_found_entry write at once and the rest does
// nothing.
#pragma once

#include <string>
#include <string_view>

#include "catalog/model.h"
#include "catalog/writer.h"
#include "dos/dos.h"
#include "kolvane/runstate.h"

// The current shader, an old entry that survives the rewrite: written to `out`, or held.
void keep_old_entry(run_state& rs, dos::File* out);

// The current shader, a new entry found by the search and put into the bucket: written to
// `out`, or held.
void keep_found_entry(run_state& rs, dos::File* out);

// In a refresh, the current shader found in the file `source` whose name has an old entry that
// no earlier file has counted for: the file counts for it from now on (a later file of that name
// is a duplicate of this one), and its entry replaces the old one when they differ. The current
// shader is released. False, and nothing done, for any other shader.
bool refresh_old_entry(run_state& rs, const std::string& source);

// With --prune, `name` was met by the search: a file or member that gave a shader of that name
// (accepted or not), or one of that base name that gave no shader. Its old entry stays.
void note_found(run_state& rs, std::string_view name);

// In a refresh, room for the old catalog's `entries` entries (about), before they are held.
void reserve_held(run_state& rs, std::size_t entries);

// In a refresh, after the search: writes the held entries to `out`, the old ones in their order,
// then the new ones. With --prune, an old entry whose name the search did not meet is removed
// first, with its progress line, unless a directory or library could not be read (then none is).
void write_refreshed_catalog(run_state& rs, dos::File* out);

// A refresh without a catalog to refresh: the report, and the end of the run with status 1.
[[noreturn]] void refuse_refresh_without_catalog(const run_state& rs);

// True when two entries hold the same content: type, name, and the parameters in order with their
// types, names and default texts as the catalog holds them (a default text it cannot store is
// empty). Where each came from does not count.
bool same_entry(const catalog::catalog_shader& a, const catalog::catalog_shader& b);

// The whole shader of a held entry: its parameters read from its bytes when it is held as those.
catalog::catalog_shader held_shader(const held_entry& entry);

// same_entry of a held entry's whole shader and `found`: for an entry held as its bytes, true at
// once when they are the writer's form of `found` (`writer` formats it), otherwise decided on
// the shader read from them.
bool same_as_held(catalog::Writer& writer, const held_entry& entry,
                  const catalog::catalog_shader& found);

#include "kolvane/refresh.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "catalog/writer.h"
#include "kolvane/write_entry.h"
#include "util/text.h"

namespace {

// A default text as the writer writes it.
std::string_view stored_default(const catalog::catalog_param& p) {
  return catalog::storable_text(catalog::catalog_text::default_text, p.default_text)
             ? std::string_view(p.default_text)
             : std::string_view();
}

// The name of the held entry at a place, for the index of the old ones.
auto held_name(const run_state& rs) {
  return
      [&held = rs.held](std::size_t place) -> std::string_view { return held[place].shader.name; };
}

// Holds the current shader and releases it: an entry read in the writer's form as its bytes, its
// name and its type, so that it is written as it was read; any other as the whole shader.
void hold_current(run_state& rs) {
  catalog::Catalog& catalog = rs.catalog;
  held_entry& entry = rs.held.emplace_back();
  if (const std::string_view text = catalog.current_entry_text(); !text.empty()) {
    entry.shader.name = catalog.current_shader_name();
    entry.shader.type = catalog.current_shader_type();
    entry.text = text;
    entry.ends = catalog.current_entry_line_end();
  } else {
    entry.shader = *catalog.current_shader();
  }
  catalog.discard_current_shader();
}

// Makes a held entry the current shader again and writes it: its bytes, or the whole shader.
void write_held(run_state& rs, const held_entry& entry, dos::File* out) {
  catalog::Catalog& catalog = rs.catalog;
  const catalog::catalog_shader& shader = entry.shader;
  // Every held entry was made once by these calls, so none refuses it now.
  if (!check(rs, catalog.begin_shader(shader.type, shader.name, shader.source))) return;
  if (entry.text.empty()) {
    for (const catalog::catalog_param& p : shader.parameters) {
      check(rs, catalog.add_parameter(p.type, p.name, p.default_text));
    }
  } else {
    catalog.set_current_entry_text(entry.text, entry.ends);
  }
  write_entry(rs, out);
}

// Removes the old entries that the search did not meet, each with its progress line; none when
// something of the search could not be read, which might have held them.
void prune_unfound(run_state& rs) {
  if (!rs.prune) return;
  if (rs.search_incomplete) {
    std::printf("*** Nothing removed: not every directory or library could be read.\n");
    return;
  }
  std::erase_if(rs.held, [&rs](const held_entry& entry) {
    if (!entry.old || entry.found || entry.counted) return false;
    progress(rs, "\tRemoved `%s' (not found in the searched directories)\n",
             entry.shader.name.c_str());
    ++rs.tally.deleted;
    rs.changed = true;
    return true;
  });
}

}  // namespace

void keep_old_entry(run_state& rs, dos::File* out) {
  if (!rs.refresh) {
    write_entry(rs, out);
    return;
  }
  hold_current(rs);
  rs.held_old.insert(rs.held.size() - 1, held_name(rs));
  rs.held.back().old = true;
}

void keep_found_entry(run_state& rs, dos::File* out) {
  if (rs.refresh) {
    hold_current(rs);
    rs.changed = true;
  } else {
    write_entry(rs, out);
  }
}

bool refresh_old_entry(run_state& rs, const std::string& source) {
  catalog::Catalog& catalog = rs.catalog;
  const catalog::catalog_shader& found = *catalog.current_shader();
  const std::size_t old = rs.held_old.find(found.name, held_name(rs));
  if (old == held_index::npos || rs.held[old].counted) return false;
  held_entry& entry = rs.held[old];
  entry.counted = true;
  // The bucket's record takes this file as the shader's source, which a later duplicate names.
  check(rs, catalog.add_to_bucket(catalog::on_duplicate::replace));
  if (!same_as_held(rs.writer, entry, found)) {
    progress(rs, "\tAdding/replacing `%s' from %s\n", found.name.c_str(), source.c_str());
    ++rs.tally.replaced;
    rs.changed = true;
    entry.shader = found;
    entry.text.clear();
  }
  catalog.discard_current_shader();
  return true;
}

void note_found(run_state& rs, std::string_view name) {
  if (!rs.prune) return;
  if (const std::size_t old = rs.held_old.find(name, held_name(rs)); old != held_index::npos) {
    rs.held[old].found = true;
  }
}

void reserve_held(run_state& rs, std::size_t entries) {
  if (!rs.refresh) return;
  rs.held.reserve(entries);
  rs.held_old.reserve(entries);
}

void write_refreshed_catalog(run_state& rs, dos::File* out) {
  if (!rs.refresh) return;
  prune_unfound(rs);
  // The whole catalog is written here, as the rewrite of an update: untranslated, the writer
  // putting the CR LF line ends (the old entries' bytes are kept as they were read), and a failed
  // write is one of the temporary file's.
  rs.appending = false;
  if (dos::set_mode(out, dos::Mode::binary) != 0) disk_write_error(rs);
  rs.writer.set_line_end(catalog::line_end::crlf);
  for (const held_entry& entry : rs.held) write_held(rs, entry, out);
  rs.held.clear();
  rs.held_old.clear();
}

void refuse_refresh_without_catalog(const run_state& rs) {
  err_printf("*** Error: there is no %s to refresh.\n",
             util::with_backslashes(rs.catalog_path).c_str());
  end_run(1);
}

bool same_entry(const catalog::catalog_shader& a, const catalog::catalog_shader& b) {
  if (a.type != b.type || a.name != b.name || a.parameters.size() != b.parameters.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.parameters.size(); ++i) {
    const catalog::catalog_param& p = a.parameters[i];
    const catalog::catalog_param& q = b.parameters[i];
    if (p.type != q.type || p.name != q.name || stored_default(p) != stored_default(q)) {
      return false;
    }
  }
  return true;
}

catalog::catalog_shader held_shader(const held_entry& entry) {
  catalog::catalog_shader shader = entry.shader;
  if (!entry.text.empty()) {
    catalog::read_entry_parameters(entry.text, entry.ends, shader.parameters);
  }
  return shader;
}

bool same_as_held(catalog::Writer& writer, const held_entry& entry,
                  const catalog::catalog_shader& found) {
  if (entry.text.empty()) return same_entry(entry.shader, found);
  // Bytes that are the writer's form of the found shader give that shader when they are read,
  // so the two are the same entry; other bytes are read into the shader they hold.
  return writer.writes_as(found, entry.text, entry.ends) || same_entry(held_shader(entry), found);
}

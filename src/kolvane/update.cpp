#include "kolvane/update.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "dos/hostdir.h"
#include "kolvane/backup.h"
#include "kolvane/convert.h"
#include "kolvane/files.h"
#include "kolvane/refresh.h"
#include "kolvane/search_path.h"
#include "kolvane/write_entry.h"
#include "slo/slo.h"
#include "util/memory.h"

namespace {

void report_unreadable(const slo_file_entry& entry) {
  std::printf("*** Error: couldn't read `%s'\n", shader_file_source(entry).c_str());
}

// Opens the shader of a -r or -a entry: its directory in search path form, then its name.
bool open_entry(run_state& rs, const slo_file_entry& entry) {
  std::optional<std::string> dir = util::copy_with_room(entry.dir, 0);
  set_legal_dir(dir, false);
  if (!dir || !open_slo(*dir, *entry.name)) {
    report_unreadable(entry);
    not_done(rs);
    return false;
  }
  return true;
}

}  // namespace

int in_del_list(const catalog::Catalog& catalog, std::vector<std::optional<std::string>>& list) {
  if (!catalog.has_current_shader()) return 0;
  const std::string_view current = catalog.current_shader_name();
  for (std::optional<std::string>& node : list) {
    if (node && *node == current) {
      node.reset();
      return 1;
    }
  }
  return 0;
}

int in_rep_list(catalog::Catalog& catalog, std::vector<slo_file_entry>& list) {
  if (!catalog.has_current_shader()) return 0;
  const std::string_view current = catalog.current_shader_name();
  for (slo_file_entry& entry : list) {
    if (entry.name && *entry.name == current) {
      entry.name.reset();
      catalog.discard_current_shader();
      return 1;
    }
  }
  return 0;
}

void replace_shaders(run_state& rs, dos::File* out) {
  for (slo_file_entry& entry : rs.rep_list) {
    if (!entry.name) continue;
    // A replacement that is not written must not drop the old entry of its name.
    if (!open_entry(rs, entry)) {
      entry.name.reset();
      continue;
    }
    const std::string source = shader_file_source(entry);
    const std::string shader = Slo_GetName();
    if (!convert_shader(rs, shader.c_str(), Slo_GetType(), Slo_GetNArgs(), source,
                        convert_form::replace, *entry.name)) {
      not_done(rs);
      entry.name.reset();
      continue;
    }
    // The rule of -r: the first file of a shader name counts, a later one is a duplicate.
    if (check(rs, rs.catalog.add_to_bucket(catalog::on_duplicate::replace))) {
      std::printf("(Ignoring replacement shader `%s' from %s)\n", shader.c_str(), source.c_str());
      ++rs.tally.duplicates;
      rs.catalog.discard_current_shader();
      entry.name.reset();
      continue;
    }
    entry.name = shader;
    progress(rs, "\tAdding/replacing `%s' from %s\n", shader.c_str(), source.c_str());
    ++rs.tally.added;  // until it drops the old entry of its name
    write_entry(rs, out);
  }
}

void add_shaders(run_state& rs, dos::File* out) {
  for (const slo_file_entry& entry : rs.add_list) {
    if (!open_entry(rs, entry)) continue;
    const std::string source = shader_file_source(entry);
    const std::string shader = Slo_GetName();
    if (!convert_shader(rs, shader.c_str(), Slo_GetType(), Slo_GetNArgs(), source,
                        convert_form::add, *entry.name)) {
      not_done(rs);
      continue;
    }
    const std::string file = *entry.name + ".slo";
    if (const std::optional<std::string> earlier =
            check(rs, rs.catalog.add_to_bucket(catalog::on_duplicate::keep))) {
      report_duplicate(rs, shader, *earlier, entry.dir, '\\', file);
      rs.catalog.discard_current_shader();
      continue;
    }
    if (is_bare_drive(entry.dir)) {
      progress(rs, "\tAdded `%s' from %s%s\n", shader.c_str(), entry.dir.c_str(), file.c_str());
    } else {
      progress(rs, "\tAdded `%s' from %s%c%s\n", shader.c_str(), entry.dir.c_str(), '\\',
               file.c_str());
    }
    ++rs.tally.added;
    write_entry(rs, out);
  }
}

namespace {

// Creates the new catalog's temporary file for the rewrite. The old catalog is read and the
// rewrite written untranslated, the writer putting the CR LF line ends that the text stream would
// make: entries in the writer's form go out as the bytes read, without being translated twice.
dos::File* create_rewrite(run_state& rs) {
  dos::File* temp = create_new_catalog(rs, false);
  if (temp == nullptr) abandon_with_report(rs, "opening shaders.tmp");
  if (dos::set_mode(temp, dos::Mode::binary) != 0) disk_write_error(rs);
  rs.writer.set_line_end(catalog::line_end::crlf);
  dos::set_write_behind(temp, true);  // the commit's flush to the disk then has less to wait for
  return temp;
}

// Readies the old catalog, opened under the lock, for the rewrite, watched for whether a text copy
// would change it, and answers its size (-1 when unknown).
long long open_old_catalog(run_state& rs) {
  dos::File* old = rs.catalog_file;
  // Room in the bucket for the old entries, about one for each 200 bytes of the catalog.
  constexpr long kEntryBytes = 200;
  long long old_size = -1;
  if (dos::fseek(old, 0, SEEK_END) == 0) {
    old_size = dos::ftell(old);
    const auto entries = static_cast<std::size_t>(std::max(0LL, old_size) / kEntryBytes);
    rs.catalog.reserve_bucket(entries);
    reserve_held(rs, entries);
  }
  dos::rewind(old);
  dos::watch_text_copy(old);  // tells whether the backup may stay a link to the old catalog
  rs.parser.set_input(old, catalog::input_bytes::untranslated);
  return old_size;
}

// Reads the old catalog's entries and keeps those that survive: a deleted one, one that a -r
// shader replaced and a duplicate go.
void rewrite_old_entries(run_state& rs, dos::File* temp) {
  catalog::Catalog& catalog = rs.catalog;
  catalog::Parser& parser = rs.parser;
  while (check(rs, parser.read_catalog_entry(catalog)) == catalog::entry_read::entry) {
    if (parser.entry_status() != 0) {
      parser.set_entry_status(0);
      catalog.discard_current_shader();
      continue;
    }
    const std::string_view name = catalog.current_shader_name();  // until it is discarded
    if (in_del_list(catalog, rs.del_list)) {
      progress(rs, "\tDeleted `%.*s'\n", static_cast<int>(name.size()), name.data());
      ++rs.tally.deleted;
      catalog.discard_current_shader();
      continue;
    }
    if (in_rep_list(catalog, rs.rep_list)) {
      --rs.tally.added;  // the -r shader of this name, counted as added, replaced it
      ++rs.tally.replaced;
      continue;
    }
    if (const std::optional<std::string> earlier =
            check(rs, catalog.add_to_bucket(catalog::on_duplicate::keep))) {
      report_duplicate(rs, std::string(name), *earlier, "shaders.txt", std::nullopt, std::nullopt);
      catalog.discard_current_shader();
      continue;
    }
    keep_old_entry(rs, temp);
  }
}

void report_undeleted(run_state& rs) {
  for (const std::optional<std::string>& name : rs.del_list) {
    if (!name) continue;
    std::printf("Couldn't delete shader `%s': not found.\n", name->c_str());
    not_done(rs);
  }
}

// Closes the old catalog once it is read (`size` bytes), and settles the backup by what its
// reading showed. The catalog ends where its reader stops, or at a Ctrl-Z byte; an update never
// drops the text behind that. The new catalog takes the old one's mode.
void close_old_catalog(run_state& rs, dos::File* temp, long long size) {
  dos::File* old = rs.catalog_file;
  long line = rs.parser.catalog_unread_line();
  if (line == 0) line = dos::text_behind_ctrl_z(old);
  if (line != 0) refuse_unread_text(rs, line);
  rs.parser.set_input(nullptr);
  const dos::TextCopyCheck read = dos::text_copy_check(old);
  settle_backup(rs, read, size);
  dos::copy_permissions_of(temp, old);
  const int old_failed = dos::fclose(old);
  rs.catalog_file = nullptr;
  if (old_failed != 0) {
    const int saved = errno;
    abandon_update(rs);
    errno = saved;
    read_error(rs.catalog_path);
  }
}

// What the search adds comes behind the rewrite, which is on the disk by then: a write that
// fails from here on is one of the search's entries. They end their lines as the catalog's
// others do, CR LF; when -r or -a files were read, with a bare LF, as the catalog has always
// been written then.
void begin_appending(run_state& rs, dos::File* temp) {
  rs.writer.set_line_end(catalog::line_end::lf);
  const dos::Mode mode =
      rs.rep_list.empty() && rs.add_list.empty() ? dos::Mode::text : dos::Mode::binary;
  if (dos::set_mode(temp, mode) != 0) disk_write_error(rs);
  rs.appending = true;
}

}  // namespace

dos::File* update_catalog(run_state& rs) {
  dos::File* temp = create_rewrite(rs);
  replace_shaders(rs, temp);
  const long long old_size = open_old_catalog(rs);
  rewrite_old_entries(rs, temp);
  report_undeleted(rs);
  close_old_catalog(rs, temp, old_size);
  add_shaders(rs, temp);
  begin_appending(rs, temp);
  return temp;
}

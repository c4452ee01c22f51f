#include "kolvane/update.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "kolvane/cmdline.h"
#include "kolvane/convert.h"
#include "kolvane/search.h"
#include "slo/slo.h"

namespace {

// Source text of a -r or -a file: dir\name.slo, or D:name.slo for a drive alone.
std::string source_text(const slo_file_entry& entry) {
  std::string s = entry.dir;
  if (!is_bare_drive(entry.dir)) s += '\\';
  s += *entry.name;
  s += ".slo";
  return s;
}

void report_unreadable(const slo_file_entry& entry) {
  if (is_bare_drive(entry.dir)) {
    std::printf("*** Error: couldn't read `%s%s.slo'\n", entry.dir.c_str(), entry.name->c_str());
  } else {
    std::printf("*** Error: couldn't read `%s%c%s.slo'\n", entry.dir.c_str(), '\\',
                entry.name->c_str());
  }
}

// Opens the shader of a -r or -a entry: its directory in search path form, then its name.
bool open_entry(const slo_file_entry& entry) {
  std::optional<std::string> dir = copy_with_room(entry.dir, 0);
  set_legal_dir(dir, false);
  if (!dir || !open_slo(*dir, *entry.name)) {
    report_unreadable(entry);
    return false;
  }
  return true;
}

}  // namespace

bool open_slo(const std::string& dir, const std::string& name) {
  std::string path = search_path_buffer(dir);
  expand_dir(path);
  Slo_SetPath(path.c_str());
  Slo_SetShader(name.c_str());
  const char* shader = Slo_GetName();
  if (shader == nullptr || *shader == '\0') {
    Slo_EndShader();
    return false;
  }
  return true;
}

int in_del_list(const catalog::Catalog& catalog, std::vector<std::optional<std::string>>& list) {
  const catalog::catalog_shader* current = catalog.current_shader();
  if (current == nullptr) return 0;
  for (std::optional<std::string>& node : list) {
    if (node && *node == current->name) {
      node.reset();
      return 1;
    }
  }
  return 0;
}

int in_rep_list(catalog::Catalog& catalog, std::vector<slo_file_entry>& list) {
  const catalog::catalog_shader* current = catalog.current_shader();
  if (current == nullptr) return 0;
  for (slo_file_entry& entry : list) {
    if (entry.name && *entry.name == current->name) {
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
    if (!open_entry(entry)) {
      entry.name.reset();
      continue;
    }
    const std::string source = source_text(entry);
    const std::string shader = Slo_GetName();
    if (!convert_shader(rs, shader.c_str(), Slo_GetType(), Slo_GetNArgs(), source,
                        convert_form::replace, *entry.name)) {
      entry.name.reset();
      continue;
    }
    if (check(rs, rs.catalog.add_to_bucket(catalog::on_duplicate::replace))) {
      std::printf("(Ignoring replacement shader `%s' from %s)\n", shader.c_str(), source.c_str());
      rs.catalog.discard_current_shader();
      entry.name.reset();
      continue;
    }
    entry.name = shader;
    std::printf("\tAdding/replacing `%s' from %s\n", shader.c_str(), source.c_str());
    write_entry(rs, out);
  }
}

void add_shaders(run_state& rs, dos::File* out) {
  for (const slo_file_entry& entry : rs.add_list) {
    if (!open_entry(entry)) continue;
    const std::string source = source_text(entry);
    const std::string shader = Slo_GetName();
    if (!convert_shader(rs, shader.c_str(), Slo_GetType(), Slo_GetNArgs(), source,
                        convert_form::add, *entry.name)) {
      continue;
    }
    const std::string file = *entry.name + ".slo";
    if (const std::optional<std::string> earlier =
            check(rs, rs.catalog.add_to_bucket(catalog::on_duplicate::keep))) {
      report_duplicate(shader, *earlier, entry.dir, '\\', file);
      rs.catalog.discard_current_shader();
      continue;
    }
    if (is_bare_drive(entry.dir)) {
      std::printf("\tAdded `%s' from %s%s\n", shader.c_str(), entry.dir.c_str(), file.c_str());
    } else {
      std::printf("\tAdded `%s' from %s%c%s\n", shader.c_str(), entry.dir.c_str(), '\\',
                  file.c_str());
    }
    write_entry(rs, out);
  }
}

void backup_catalog(run_state& rs) {
  const std::string txt = catalog_file_path(rs, "shaders.txt");
  const std::string bak = catalog_file_path(rs, "shaders.bak");
  // The backup is copied as text, as the old catalog will be read.
  dos::File* in = dos::fopen(txt, "rt");
  if (in == nullptr) fatal_system_error("opening existing shaders.txt");
  dos::File* out = dos::fopen(bak, "wt");
  if (out == nullptr) {
    const int saved = errno;
    dos::fclose(in);
    errno = saved;
    fatal_system_error("creating backup file");
  }
  // A failed write, or a failed close that loses the last buffered bytes, leaves no backup.
  auto fail = [&](bool out_open) {
    const int saved = errno;
    dos::fclose(in);
    if (out_open) dos::fclose(out);
    dos::remove(bak);
    errno = saved;
    fatal_system_error("writing to backup file");
  };
  long copied = 0;
  char buf[65536];
  for (;;) {
    const std::size_t n = dos::fread(buf, sizeof buf, in);
    if (n == 0) break;
    if (dos::fwrite(buf, n, out) != n) fail(true);
    copied += static_cast<long>(n);
  }
  if (dos::fflush(out) != 0) fail(true);
  if (dos::fclose(out) != 0) fail(false);
  if (dos::fclose(in) != 0) read_error(txt);
  if (copied == 0) dos::remove(bak);
}

dos::File* update_catalog(run_state& rs) {
  const std::string txt = catalog_file_path(rs, "shaders.txt");
  const std::string tmp = catalog_file_path(rs, "shaders.tmp");
  // The flag is on before the file is created, so that an interrupt never leaves it behind.
  std::string temp_host;
  if (!dos::host_path(tmp, temp_host, true)) fatal_system_error("opening shaders.tmp");
  rs.temp_host_path = temp_host;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  rs.temp_in_use = 1;
  dos::File* temp = dos::fopen(tmp, "wt");
  if (temp == nullptr) {
    rs.temp_in_use = 0;
    fatal_system_error("opening shaders.tmp");
  }
  rs.temp_file = temp;

  replace_shaders(rs, temp);

  dos::File* old = dos::fopen(txt, "rt");
  if (old == nullptr) abandon_with_report(rs, "opening original shaders.txt");
  rs.catalog_file = old;
  catalog::Catalog& catalog = rs.catalog;
  catalog::Parser& parser = rs.parser;
  parser.set_input(old);
  while (check(rs, parser.read_catalog_entry(catalog)) == catalog::entry_read::entry) {
    if (parser.entry_status() != 0) {
      parser.set_entry_status(0);
      catalog.discard_current_shader();
      continue;
    }
    const std::string name(catalog.current_shader_name());
    if (in_del_list(catalog, rs.del_list)) {
      std::printf("\tDeleted `%s'\n", name.c_str());
      catalog.discard_current_shader();
      continue;
    }
    if (in_rep_list(catalog, rs.rep_list)) continue;
    if (const std::optional<std::string> earlier =
            check(rs, catalog.add_to_bucket(catalog::on_duplicate::keep))) {
      report_duplicate(name, *earlier, "shaders.txt", std::nullopt, std::nullopt);
      catalog.discard_current_shader();
      continue;
    }
    write_entry(rs, temp);
  }
  for (const std::optional<std::string>& name : rs.del_list) {
    if (name) std::printf("Couldn't delete shader `%s': not found.\n", name->c_str());
  }
  // The catalog ends where its reader stops; text behind that is not carried over, so say so
  // rather than let it vanish from the new catalog unnoticed.
  if (const long line = parser.catalog_unread_line()) {
    err_printf(
        "***\tText from line %ld of shaders.txt on is not part of the catalog and is "
        "not copied (shaders.bak keeps it)\n",
        line);
  }
  parser.set_input(nullptr);
  const int old_failed = dos::fclose(old);
  rs.catalog_file = nullptr;
  if (old_failed != 0) disk_write_error(rs);

  add_shaders(rs, temp);

  // The new catalog reaches the disk before it replaces the old one, which the rename does in
  // one step: a crash leaves the old catalog or the new one, never neither.
  if (dos::fsync(temp) != 0) disk_write_error(rs);
  const int temp_failed = dos::fclose(temp);
  rs.temp_file = nullptr;
  if (temp_failed != 0) disk_write_error(rs);
  if (dos::rename(tmp, txt) != 0) abandon_with_report(rs, "renaming shaders.tmp");
  rs.temp_in_use = 0;
  dos::sync_directory(rs.dest_dir.empty() ? std::string("\\") : rs.dest_dir);

  // The entries that the search appends end their lines as the catalog's others do, CR LF; when
  // -r or -a files were read, with a bare LF, as the catalog has always been written then.
  const bool read_shader_files = !rs.rep_list.empty() || !rs.add_list.empty();
  dos::File* appended = dos::fopen(txt, read_shader_files ? "ab" : "at");
  if (appended == nullptr) fatal_system_error("opening new shaders.txt");
  dos::set_write_through(appended, true);
  rs.append_file = appended;
  return appended;
}

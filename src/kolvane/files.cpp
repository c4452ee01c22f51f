#include "kolvane/files.h"

#include <cerrno>
#include <string>

#include "kolvane/backup.h"
#include "util/text.h"

namespace {

[[noreturn]] void refuse_kind(const std::string& path) {
  err_printf("*** Error: %s is not a regular file.\n", util::with_backslashes(path).c_str());
  end_run(1);
}

std::string base_of(const std::string& host_path) {
  const std::size_t slash = host_path.find_last_of('/');
  return slash == std::string::npos ? host_path : host_path.substr(slash + 1);
}

// A temporary file of the run's name that is there before the run: left by a run that was
// killed (the lock says no other run is at work). A regular file or a link is removed, never
// followed; anything else is refused.
void clear_stale(const dos::HostDir& dir, const std::string& name, const std::string& path) {
  dos::HostDir::Entry entry;
  if (!dir.is_open() || !dir.entry(name, entry)) return;
  if (!entry.is_link && !entry.regular) refuse_kind(path);
  if (dir.remove(name) != 0 && errno != ENOENT) {
    fatal_system_error("removing " + util::with_backslashes(path));
  }
}

struct wait_note {
  const run_state* rs;
  bool said = false;
};

void say_waiting(void* context) {
  wait_note& note = *static_cast<wait_note*>(context);
  if (note.said) return;
  note.said = true;
  err_printf("Note: waiting for another kolvane run with %s\n",
             util::with_backslashes(note.rs->catalog_path).c_str());
}

// The host directory that holds the file the new catalog replaces: the catalog's own, or, for a
// link, the directory of the file it leads to (its target resolved as a host path).
std::string catalog_directory(const run_state& rs, const dos::FileInfo& catalog) {
  return catalog.is_link ? dos::host_directory(catalog.target) : rs.dir.path();
}

// Opens the directory named and the catalog's directory, and takes the lock of the latter (and
// of the former, first, when they differ). The catalog is resolved again once the lock is held
// (a run that held it before may have made shaders.txt a link elsewhere); the answer is what it
// is then. A directory that does not open leaves its errno in rs.dir_error, for the run's opens
// to report.
dos::FileInfo lock_catalog(run_state& rs, const std::string& named_dir) {
  dos::FileInfo catalog = dos::file_info(rs.catalog_path);
  if (!rs.dir.open(named_dir)) {
    rs.dir_error = errno;
    return catalog;
  }
  wait_note note{&rs};
  bool named_locked = false;
  for (int attempt = 0;; ++attempt) {
    const std::string dir = catalog_directory(rs, catalog);
    if (!rs.catalog_dir.open(dir)) {
      rs.dir_error = errno;
      return catalog;
    }
    // Where the catalog's directory is not the one named, that one is locked first: runs
    // through one link share its backup's names whatever the link leads to.
    const bool apart = rs.catalog_dir.id() != rs.dir.id();
    if (apart && !named_locked) {
      if (!rs.dir.lock(say_waiting, &note)) return catalog;
      named_locked = true;
    }
    if (!rs.catalog_dir.lock(say_waiting, &note)) return catalog;
    const dos::FileInfo now = dos::file_info(rs.catalog_path);
    if (catalog_directory(rs, now) == dir) return now;
    // A link that keeps changing: the run stays with the catalog it locked.
    if (attempt == 3) return catalog;
    rs.catalog_dir.close();
    catalog = now;
  }
}

// The host name of `path`, found as DOS finds names (ignoring case) and taken as it is, also
// when it is a link that leads nowhere; a name that matches nothing keeps its spelling. False
// (errno set) when its directory has no host path.
bool host_name(const std::string& path, std::string& out) {
  const dos::FileInfo info = dos::file_info(path);
  if (info.host_path.empty()) {
    std::string ignored;
    if (dos::host_path(path, ignored, true)) errno = ENOENT;
    return false;
  }
  out = info.host_path;
  return true;
}

// The host names of the run's files in the directory named, found once; the directory is the
// one that holds them. False (errno set) when it has none.
bool resolve_names(run_state& rs, std::string& named_dir) {
  std::string host;
  if (!host_name(rs.catalog_path, host)) return false;
  named_dir = dos::host_directory(host);
  rs.catalog_name = base_of(host);
  if (host_name(rs.backup_path, host)) rs.backup_name = base_of(host);
  if (host_name(rs.backup_temp_path, host)) rs.backup_temp_name = base_of(host);
  if (host_name(rs.temp_path, host)) rs.temp_name = base_of(host);
  return true;
}

// Opens the old catalog through the catalog's directory, once, under the lock: the update reads
// this descriptor and the backup is made of it. A catalog that is not a regular file (a FIFO, a
// device, a directory) is refused; a missing one is for the run to create.
void open_old_catalog_file(run_state& rs) {
  if (!rs.catalog_dir.is_open()) return;
  dos::File* old = rs.catalog_dir.open_read(rs.catalog_name, "rb");
  if (old == nullptr) {
    if (errno == EISDIR || errno == ENXIO) refuse_kind(rs.catalog_path);
    rs.catalog_error = errno;
    return;
  }
  rs.catalog_file = old;
  rs.catalog_id = dos::file_id(old);
  rs.old_catalog_fd = dos::hold_descriptor(old);
}

}  // namespace

void prepare_catalog_files(run_state& rs) {
  rs.catalog_path = catalog_file_path(rs, "shaders.txt");
  rs.backup_path = catalog_file_path(rs, "shaders.bak");
  rs.backup_temp_path = catalog_file_path(rs, "shaders.bak.tmp");
  rs.temp_path = catalog_file_path(rs, "shaders.tmp");
  std::string named_dir;
  if (!resolve_names(rs, named_dir)) {
    rs.dir_error = errno;
    return;
  }
  const dos::FileInfo catalog = lock_catalog(rs, named_dir);
  if (catalog.is_link) {
    rs.catalog_name = base_of(catalog.target);
    rs.temp_name = "shaders.tmp";
  }
  open_old_catalog_file(rs);
  const dos::FileInfo backup = dos::file_info(rs.backup_path);
  if (backup.kind == dos::FileKind::other || backup.kind == dos::FileKind::directory) {
    refuse_kind(rs.backup_path);
  }
  clear_stale(rs.catalog_dir, rs.temp_name, rs.temp_path);
  clear_stale(rs.dir, rs.backup_temp_name, rs.backup_temp_path);
  if (rs.catalog_file != nullptr && backup.kind == dos::FileKind::regular &&
      rs.dir.holds(rs.backup_name, rs.catalog_id)) {
    separate_backup(rs);
  }
}

dos::File* create_new_catalog(run_state& rs, bool creating) {
  if (!rs.catalog_dir.is_open()) {
    errno = rs.dir_error != 0 ? rs.dir_error : ENOENT;
    return nullptr;
  }
  // Everything the interrupt handler needs is in place, and the flag on, before the file is
  // created: an interrupt between the creation and the flag would leave it behind.
  rs.cancel_note = "Note: " + util::with_backslashes(rs.catalog_path) + " was not created.\n";
  volatile std::sig_atomic_t& flag = creating ? rs.creating_catalog : rs.temp_in_use;
  arm_for_cancel([&] { flag = 1; });
  // Written as text: CR LF line ends. Created exclusively: never through a link.
  dos::File* created = rs.catalog_dir.create(rs.temp_name, "wtx");
  if (created == nullptr) {
    flag = 0;
    return nullptr;
  }
  rs.temp_file = created;
  rs.temp_id = dos::file_id(created);
  return created;
}

void refuse_unread_text(run_state& rs, long line) {
  err_printf(
      "*** Error: Text from line %ld of shaders.txt on is not part of the catalog; nothing "
      "was changed.\n"
      "\tTurn that text into catalog entries or remove it from shaders.txt, then run kolvane "
      "again.\n",
      line);
  abandon_update(rs);
  end_run(1);
}

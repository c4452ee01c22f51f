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

// A temporary file of the run's name that is there before the run: left by a run that was
// killed (the lock says no other run is at work). A regular file or a link is removed, never
// followed; anything else is refused.
void clear_stale(const std::string& path) {
  const dos::FileInfo info = dos::file_info(path);
  if (info.host_path.empty() || (!info.is_link && info.kind == dos::FileKind::missing)) return;
  if (!info.is_link && info.kind != dos::FileKind::regular) refuse_kind(path);
  if (dos::remove(info.host_path) != 0 && errno != ENOENT) {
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

// The host directory whose lock stands for the catalog: the one that holds the file the new
// catalog replaces. Empty when there is none (the run's own opens then report why).
std::string lock_directory(const run_state& rs, const dos::FileInfo& catalog) {
  if (catalog.is_link) return dos::host_directory(catalog.target);
  std::string host;
  if (!dos::host_path(rs.dest_dir.empty() ? std::string("\\") : rs.dest_dir, host, false)) {
    return std::string();
  }
  return host;
}

// Takes the lock of the catalog's directory and answers what the catalog is once it is held (a
// run that held the lock before may have replaced it, or made it a link elsewhere).
dos::FileInfo lock_catalog(run_state& rs) {
  wait_note note{&rs};
  dos::FileInfo catalog = dos::file_info(rs.catalog_path);
  for (int attempt = 0; attempt < 4; ++attempt) {
    const std::string dir = lock_directory(rs, catalog);
    if (dir.empty() || !rs.lock.lock(dir, say_waiting, &note)) return catalog;
    const dos::FileInfo now = dos::file_info(rs.catalog_path);
    if (lock_directory(rs, now) == dir) return now;
    rs.lock.unlock();
    catalog = now;
  }
  return catalog;
}

}  // namespace

void prepare_catalog_files(run_state& rs) {
  rs.catalog_path = catalog_file_path(rs, "shaders.txt");
  rs.backup_path = catalog_file_path(rs, "shaders.bak");
  rs.backup_temp_path = catalog_file_path(rs, "shaders.bak.tmp");
  const dos::FileInfo catalog = lock_catalog(rs);
  rs.target_host_path = catalog.target;
  if (catalog.is_link) {
    rs.target_path = catalog.target;
    rs.temp_path = dos::host_directory(catalog.target) + "/shaders.tmp";
  } else {
    rs.target_path = rs.catalog_path;
    rs.temp_path = catalog_file_path(rs, "shaders.tmp");
  }
  if (catalog.kind == dos::FileKind::other || catalog.kind == dos::FileKind::directory) {
    refuse_kind(rs.catalog_path);
  }
  const dos::FileInfo backup = dos::file_info(rs.backup_path);
  if (backup.kind == dos::FileKind::other || backup.kind == dos::FileKind::directory) {
    refuse_kind(rs.backup_path);
  }
  clear_stale(rs.temp_path);
  clear_stale(rs.backup_temp_path);
  if (backup.kind == dos::FileKind::regular && catalog.kind == dos::FileKind::regular &&
      dos::same_file(rs.backup_path, rs.catalog_path)) {
    separate_backup(rs);
  }
}

dos::File* create_new_catalog(run_state& rs, bool creating) {
  // Everything the interrupt handler needs is in place, and the flag on, before the file is
  // created: an interrupt between the creation and the flag would leave it behind.
  rs.cancel_note = "Note: " + util::with_backslashes(rs.catalog_path) + " was not created.\n";
  volatile std::sig_atomic_t& flag = creating ? rs.creating_catalog : rs.temp_in_use;
  if (!arm_for_cancel(
          rs.temp_path, rs.temp_host_path, [&] { flag = 1; }, true))
    return nullptr;
  // Written as text: CR LF line ends.
  dos::File* created = dos::fopen(rs.temp_path, "wtx");
  if (created == nullptr) {
    flag = 0;
    return nullptr;
  }
  rs.temp_file = created;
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

#include "kolvane/commit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dos/dos.h"

namespace {

constexpr std::size_t kBlock = 64 * 1024;

// True when the files hold the same bytes.
bool same_bytes(const std::string& a, const std::string& b) {
  dos::File* fa = dos::fopen(a, "rb");
  dos::File* fb = fa != nullptr ? dos::fopen(b, "rb") : nullptr;
  bool same = fb != nullptr;
  if (same) {
    same = dos::fseek(fa, 0, SEEK_END) == 0 && dos::fseek(fb, 0, SEEK_END) == 0 &&
           dos::ftell(fa) == dos::ftell(fb);
    if (same) {
      dos::rewind(fa);
      dos::rewind(fb);
    }
    std::vector<char> block_a(kBlock);
    std::vector<char> block_b(kBlock);
    while (same) {
      const std::size_t n = dos::fread(block_a.data(), kBlock, fa);
      if (dos::fread(block_b.data(), n == 0 ? 1 : n, fb) != n) same = false;
      if (n == 0) break;
      if (std::memcmp(block_a.data(), block_b.data(), n) != 0) same = false;
    }
  }
  if (fb != nullptr) dos::fclose(fb);
  if (fa != nullptr) dos::fclose(fa);
  return same;
}

void sync_directory_of(const std::string& host_path) {
  dos::sync_directory(dos::host_directory(host_path));
}

// Closes the new catalog, a failed close being a failed write.
void close_new_catalog(run_state& rs) {
  const int failed = dos::fclose(rs.temp_file);
  rs.temp_file = nullptr;
  if (failed != 0) disk_write_error(rs);
}

// Flushes the new catalog and closes it on the disk. False when there is nothing to put in
// place: a creation whose search found nothing (removed with its note) or an update that left
// the catalog as it was (the backup stays the one of the run that changed the catalog last).
bool close_for_commit(run_state& rs, bool creating, bool searched) {
  dos::File* out = rs.temp_file;
  if (dos::fflush(out) != 0) disk_write_error(rs);
  rs.appending = false;
  if (creating && searched && rs.writer.shader_count() == 0) {
    close_new_catalog(rs);
    std::printf("\nNote: %s was not created.\n", rs.catalog_path.c_str());
    abandon_update(rs);
    return false;
  }
  if (!creating && same_bytes(rs.temp_path, rs.catalog_path)) {
    abandon_update(rs);
    return false;
  }
  if (!creating) dos::copy_permissions(out, rs.target_host_path);
  // The new catalog reaches the disk before it replaces the old one, which the rename does in
  // one step: a crash leaves the old catalog or the new one, never neither.
  if (dos::fsync(out) != 0) disk_write_error(rs);
  close_new_catalog(rs);
  return true;
}

// Where the swap of the backups left them.
struct backup_move {
  bool aside = false;    // the previous backup is under the temporary name
  bool placed = false;   // shaders.bak is this run's backup, where there was none
  bool swapped = false;  // the two were exchanged in one step
};

// Puts the run's backup in place as shaders.bak. The previous backup is moved aside under the
// temporary name (swapped with the new one) rather than replaced, so that a failed rename of the
// catalog can put it back. An empty old catalog leaves no backup: the previous one goes aside.
backup_move swap_backup(run_state& rs) {
  backup_move move;
  if (rs.backup == backup_state::empty) {
    move.aside = dos::rename(rs.backup_path, rs.backup_temp_path) == 0;
  } else if (dos::exchange(rs.backup_temp_path, rs.backup_path) == 0) {
    move.aside = move.swapped = true;
  } else {
    // No previous backup, or a file system that cannot swap: a plain rename.
    const int why = errno;
    if ((why != ENOENT && why != EINVAL) || dos::rename(rs.backup_temp_path, rs.backup_path) != 0) {
      abandon_with_report(rs, "renaming backup file");
    }
    move.placed = why == ENOENT;
  }
  return move;
}

// The catalog could not be renamed into place: the backups go back as they were. A backup that
// is another name of the catalog is never left as shaders.bak.
void roll_back_backup(run_state& rs, const backup_move& move) {
  const bool linked = rs.backup == backup_state::linked;
  if (move.swapped) {
    if (dos::exchange(rs.backup_temp_path, rs.backup_path) != 0 &&
        dos::rename(rs.backup_temp_path, rs.backup_path) != 0 && linked) {
      dos::remove(rs.backup_path);
    }
  } else if (move.aside) {
    dos::rename(rs.backup_temp_path, rs.backup_path);
  } else if (move.placed || linked) {
    // No earlier backup, or one that the plain rename replaced: the new one goes, as it must not
    // stay another name of the catalog.
    dos::remove(rs.backup_path);
  }
}

// Renames the backup and the new catalog into place, or ends the run with everything as it was.
// The renames are not cancelled half way: a signal that comes meanwhile is handled after.
void rename_into_place(run_state& rs, bool creating) {
  const dos::CancelHold hold;
  const backup_move move = creating ? backup_move{} : swap_backup(rs);
  if (dos::rename(rs.temp_path, rs.target_path) != 0) {
    const int saved = errno;
    roll_back_backup(rs, move);
    errno = saved;
    abandon_with_report(rs, "renaming shaders.tmp");
  }
  if (move.aside) dos::remove(rs.backup_temp_path);
  rs.backup.set(backup_state::none);
  rs.creating_catalog = 0;
  rs.temp_in_use = 0;
}

}  // namespace

void commit_catalog(run_state& rs, bool searched) {
  const bool creating = rs.creating_catalog != 0;
  if (!close_for_commit(rs, creating, searched)) return;
  rename_into_place(rs, creating);
  std::string target_host;
  if (dos::host_path(rs.target_path, target_host, false)) sync_directory_of(target_host);
  if (!creating && rs.target_path != rs.catalog_path) {
    std::string backup_host;
    if (dos::host_path(rs.backup_path, backup_host, false)) sync_directory_of(backup_host);
  }
}

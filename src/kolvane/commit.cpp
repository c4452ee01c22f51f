#include "kolvane/commit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/hostdir.h"
#include "kolvane/files.h"

namespace {

constexpr std::size_t kBlock = 64 * 1024;

// True when the new catalog holds the old one's bytes: both read again through the catalog's
// directory, each only when its name still holds the file the run wrote or read.
bool same_bytes(const run_state& rs) {
  dos::File* fa = rs.catalog_dir.open_read(rs.temp_name, "rb");
  dos::File* fb = fa != nullptr ? rs.catalog_dir.open_read(rs.catalog_name, "rb") : nullptr;
  bool same = fb != nullptr && dos::file_id(fa) == rs.temp_id && dos::file_id(fb) == rs.catalog_id;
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
  // A refresh that replaced, added or removed an entry has changed the catalog: the entries
  // that the new one's bytes give are not the old one's.
  if (!creating && !rs.changed && same_bytes(rs)) {
    abandon_update(rs);
    return false;
  }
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

// The catalog could not be renamed into place: the backups go back as they were. A backup that
// is another name of the catalog is never left as shaders.bak.
void roll_back_backup(run_state& rs, const backup_move& move) {
  const bool linked = rs.backup == backup_state::linked;
  if (move.swapped) {
    if (rs.dir.exchange(rs.backup_temp_name, rs.backup_name) != 0 &&
        rs.dir.rename(rs.backup_temp_name, rs.backup_name) != 0 && linked) {
      rs.dir.remove(rs.backup_name);
    }
    // The previous backup waited under the temporary name, where another program may have put
    // a link of its own meanwhile: such a link never stays as the backup.
    dos::HostDir::Entry back;
    if (rs.dir.entry(rs.backup_name, back) && back.is_link) rs.dir.remove(rs.backup_name);
  } else if (move.aside) {
    rs.dir.rename(rs.backup_temp_name, rs.backup_name);
  } else if (move.placed || linked) {
    // No earlier backup, or one that the plain rename replaced: the new one goes, as it must not
    // stay another name of the catalog.
    rs.dir.remove(rs.backup_name);
  }
}

// Puts the run's backup in place as shaders.bak. The previous backup is moved aside under the
// temporary name (swapped with the new one) rather than replaced, so that a failed rename of the
// catalog can put it back. An empty old catalog leaves no backup: the previous one goes aside.
backup_move swap_backup(run_state& rs) {
  backup_move move;
  if (rs.backup == backup_state::empty) {
    move.aside = rs.dir.rename(rs.backup_name, rs.backup_temp_name) == 0;
  } else if (rs.dir.exchange(rs.backup_temp_name, rs.backup_name) == 0) {
    move.aside = move.swapped = true;
  } else {
    // No previous backup, or a file system that cannot swap: a plain rename.
    const int why = errno;
    if ((why != ENOENT && why != EINVAL) ||
        rs.dir.rename(rs.backup_temp_name, rs.backup_name) != 0) {
      abandon_with_report(rs, "renaming backup file");
    }
    move.placed = why == ENOENT;
  }
  // The backup's temporary name taken over between the check and the rename: as it was.
  if (!rs.dir.holds(rs.backup_name, rs.backup_id) && rs.backup != backup_state::empty) {
    roll_back_backup(rs, move);
    refuse_changed(rs, rs.backup_temp_path);
  }
  return move;
}

// The catalog's name holds another program's file that the rename took from the temporary
// name: a creation leaves no catalog, an update puts the old catalog back through the
// descriptor it kept, under a name of its own and then renamed over the catalog's.
void put_back_catalog(run_state& rs, bool creating) {
  if (creating) {
    rs.catalog_dir.remove(rs.catalog_name);
    return;
  }
  const std::string restore = rs.catalog_name + ".restore";
  rs.catalog_dir.remove(restore);
  if (rs.catalog_dir.link_descriptor(rs.old_catalog_fd, restore) == 0) {
    rs.catalog_dir.rename(restore, rs.catalog_name);
  }
}

// Just before the renames: each temporary name still holds the file this run wrote, and the
// catalog's name the file it read. Otherwise another program changed them meanwhile, and the run
// ends with nothing renamed.
void check_names(run_state& rs, bool creating) {
  if (!rs.catalog_dir.holds(rs.temp_name, rs.temp_id)) refuse_changed(rs, rs.temp_path);
  if (creating) return;
  if (!rs.catalog_dir.holds(rs.catalog_name, rs.catalog_id)) refuse_changed(rs, rs.catalog_path);
  if (rs.backup.temp_in_use() && !rs.dir.holds(rs.backup_temp_name, rs.backup_id)) {
    refuse_changed(rs, rs.backup_temp_path);
  }
}

// Renames the backup and the new catalog into place, or ends the run with everything as it was.
// The renames are not cancelled half way: a signal that comes meanwhile is handled after.
void rename_into_place(run_state& rs, bool creating) {
  const dos::CancelHold hold;
  check_names(rs, creating);
  const backup_move move = creating ? backup_move{} : swap_backup(rs);
  if (rs.catalog_dir.rename(rs.temp_name, rs.catalog_name) != 0) {
    const int saved = errno;
    roll_back_backup(rs, move);
    errno = saved;
    abandon_with_report(rs, "renaming shaders.tmp");
  }
  // The name taken over between the check and the rename: what was renamed is another
  // program's, so the catalog and the backup go back as they were.
  if (!rs.catalog_dir.holds(rs.catalog_name, rs.temp_id)) {
    put_back_catalog(rs, creating);
    roll_back_backup(rs, move);
    refuse_changed(rs, rs.catalog_path);
  }
  if (move.aside) rs.dir.remove(rs.backup_temp_name);
  rs.backup.set(backup_state::none);
  rs.creating_catalog = 0;
  rs.temp_in_use = 0;
}

}  // namespace

void commit_catalog(run_state& rs, bool searched) {
  const bool creating = rs.creating_catalog != 0;
  if (!close_for_commit(rs, creating, searched)) return;
  rename_into_place(rs, creating);
  rs.catalog_dir.sync();
  if (!creating && rs.dir.path() != rs.catalog_dir.path()) rs.dir.sync();
}

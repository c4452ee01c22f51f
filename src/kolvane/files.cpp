#include "kolvane/files.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "util/bytes.h"
#include "util/text.h"

namespace {

constexpr std::size_t kBlock = 64 * 1024;
constexpr std::size_t kCopyBlock = 128 * 1024;  // the backup copy's reads and writes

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

}  // namespace

namespace {

// Writes into the backup's temporary file what a copy of the old catalog from a text stream to a
// text stream leaves: each line feed written as CR LF (one that a CR precedes is one already),
// the text ending at a Ctrl-Z byte. The bytes between go out as they are, in writes of a whole
// block where nothing needs to change. An empty result leaves no backup (backup_empty).
void copy_backup(run_state& rs) {
  dos::File* in = dos::fopen(rs.catalog_path, "rb");
  if (in == nullptr) abandon_with_report(rs, "opening existing shaders.txt");
  std::string host;
  if (dos::host_path(rs.backup_temp_path, host, true)) rs.backup_temp_host_path = host;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  rs.backup_temp_in_use = 1;
  dos::File* out = dos::fopen(rs.backup_temp_path, "wbx");
  if (out == nullptr) {
    const int saved = errno;
    rs.backup_temp_in_use = 0;
    dos::fclose(in);
    errno = saved;
    abandon_with_report(rs, "creating backup file");
  }
  // A failed write, or a failed close that loses the last buffered bytes, leaves no backup.
  auto fail = [&](bool out_open) {
    const int saved = errno;
    dos::fclose(in);
    if (out_open) dos::fclose(out);
    dos::remove(rs.backup_temp_path);
    rs.backup_temp_in_use = 0;
    errno = saved;
    abandon_with_report(rs, "writing to backup file");
  };
  std::vector<char> block(kCopyBlock);
  char* const buf = block.data();
  long copied = 0;
  const auto put = [&](const char* data, std::size_t n) {
    if (dos::fwrite(data, n, out) != n) fail(true);
    copied += static_cast<long>(n);
  };
  bool after_cr = false;
  for (bool ended = false; !ended;) {
    std::size_t n = dos::fread(buf, kCopyBlock, in);
    if (n == 0) break;
    std::size_t from = 0;  // the first byte not yet written
    for (std::size_t scan = 0; scan < n;) {
      const bool cr_before = scan == 0 ? after_cr : buf[scan - 1] == '\r';
      const std::size_t at = scan + util::first_bare_lf_or_ctrl_z(buf + scan, n - scan, cr_before);
      if (at == n) break;
      if (buf[at] == util::kCtrlZ) {
        n = at;
        ended = true;
        break;
      }
      put(buf + from, at - from);  // a bare line feed: a CR before it, the LF with what follows
      put("\r", 1);
      from = at;
      scan = at + 1;
    }
    put(buf + from, n - from);
    if (n != 0) after_cr = buf[n - 1] == '\r';
  }
  dos::copy_permissions(out, rs.target_host_path);
  if (dos::fflush(out) != 0) fail(true);
  if (dos::fclose(out) != 0) fail(false);
  if (dos::fclose(in) != 0) {
    abandon_update(rs);
    read_error(rs.catalog_path);
  }
  if (copied == 0) {
    dos::remove(rs.backup_temp_path);
    rs.backup_temp_in_use = 0;
    rs.backup_empty = true;
  }
}

// A shaders.bak that is another name of the catalog (left by a run killed between the two
// renames of its commit) would change with every later edit of the catalog in place: it is
// replaced by a copy of its own.
void separate_backup(run_state& rs) {
  copy_backup(rs);
  if (rs.backup_empty) {
    rs.backup_empty = false;
    if (dos::remove(rs.backup_path) != 0) abandon_with_report(rs, "removing shaders.bak");
    return;
  }
  if (dos::rename(rs.backup_temp_path, rs.backup_path) != 0) {
    abandon_with_report(rs, "renaming backup file");
  }
  rs.backup_temp_in_use = 0;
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
  std::string host;
  if (!dos::host_path(rs.temp_path, host, true)) return nullptr;
  rs.temp_host_path = host;
  rs.cancel_note = "Note: " + util::with_backslashes(rs.catalog_path) + " was not created.\n";
  std::atomic_signal_fence(std::memory_order_seq_cst);
  volatile std::sig_atomic_t& flag = creating ? rs.creating_catalog : rs.temp_in_use;
  flag = 1;
  // Written as text: CR LF line ends.
  dos::File* created = dos::fopen(rs.temp_path, "wtx");
  if (created == nullptr) {
    flag = 0;
    return nullptr;
  }
  rs.temp_file = created;
  return created;
}

void backup_catalog(run_state& rs) {
  std::string host;
  if (dos::host_path(rs.backup_temp_path, host, true)) rs.backup_temp_host_path = host;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  rs.backup_temp_in_use = 1;
  if (dos::link(rs.catalog_path, rs.backup_temp_path) == 0) {
    rs.backup_linked = true;
    return;
  }
  // A host that refuses the link (another file system, no links there, not permitted): a copy.
  rs.backup_temp_in_use = 0;
  copy_backup(rs);
}

void settle_backup(run_state& rs, const dos::TextCopyCheck& read, long long size) {
  if (!rs.backup_linked) return;
  if (size > 0 && read.bytes == size && !read.changes) return;
  rs.backup_linked = false;
  if (dos::remove(rs.backup_temp_path) != 0) abandon_with_report(rs, "creating backup file");
  rs.backup_temp_in_use = 0;
  if (size == 0) {
    rs.backup_empty = true;
    return;
  }
  copy_backup(rs);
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

void commit_catalog(run_state& rs, bool searched) {
  dos::File* out = rs.temp_file;
  if (dos::fflush(out) != 0) disk_write_error(rs);
  rs.appending = false;
  const bool creating = rs.creating_catalog != 0;
  if (creating && searched && rs.writer.shader_count() == 0) {
    const int failed = dos::fclose(out);
    rs.temp_file = nullptr;
    if (failed != 0) disk_write_error(rs);
    std::printf("\nNote: %s was not created.\n", rs.catalog_path.c_str());
    abandon_update(rs);
    return;
  }
  if (!creating && same_bytes(rs.temp_path, rs.catalog_path)) {
    // Nothing changed: the backup stays the one of the run that changed the catalog last.
    abandon_update(rs);
    return;
  }
  if (!creating) dos::copy_permissions(out, rs.target_host_path);
  // The new catalog reaches the disk before it replaces the old one, which the rename does in
  // one step: a crash leaves the old catalog or the new one, never neither.
  if (dos::fsync(out) != 0) disk_write_error(rs);
  const int failed = dos::fclose(out);
  rs.temp_file = nullptr;
  if (failed != 0) disk_write_error(rs);
  {
    // The renames are not cancelled half way: a signal that comes meanwhile is handled after.
    const dos::CancelHold hold;
    // The previous backup is moved aside under the temporary name (swapped with the new one)
    // rather than replaced, so that a failed rename of the catalog can put it back.
    bool aside = false;   // the previous backup is under the temporary name
    bool placed = false;  // shaders.bak is this run's backup, where there was none
    bool swapped = false;
    if (!creating) {
      if (rs.backup_empty) {
        aside = dos::rename(rs.backup_path, rs.backup_temp_path) == 0;
      } else if (dos::exchange(rs.backup_temp_path, rs.backup_path) == 0) {
        aside = swapped = true;
      } else {
        // No previous backup, or a file system that cannot swap: a plain rename.
        const int why = errno;
        if ((why != ENOENT && why != EINVAL) ||
            dos::rename(rs.backup_temp_path, rs.backup_path) != 0) {
          abandon_with_report(rs, "renaming backup file");
        }
        placed = why == ENOENT;
      }
    }
    if (dos::rename(rs.temp_path, rs.target_path) != 0) {
      const int saved = errno;
      if (swapped) {
        if (dos::exchange(rs.backup_temp_path, rs.backup_path) != 0 &&
            dos::rename(rs.backup_temp_path, rs.backup_path) != 0 && rs.backup_linked) {
          dos::remove(rs.backup_path);  // never left as another name of the catalog
        }
      } else if (aside) {
        dos::rename(rs.backup_temp_path, rs.backup_path);
      } else if (placed || rs.backup_linked) {
        // No earlier backup, or one that the plain rename replaced: the new one goes, as it
        // must not stay another name of the catalog.
        dos::remove(rs.backup_path);
      }
      errno = saved;
      abandon_with_report(rs, "renaming shaders.tmp");
    }
    if (aside) dos::remove(rs.backup_temp_path);
    rs.backup_temp_in_use = 0;
    rs.backup_linked = false;
    rs.creating_catalog = 0;
    rs.temp_in_use = 0;
  }
  std::string target_host;
  if (dos::host_path(rs.target_path, target_host, false)) sync_directory_of(target_host);
  if (!creating && rs.target_path != rs.catalog_path) {
    std::string backup_host;
    if (dos::host_path(rs.backup_path, backup_host, false)) sync_directory_of(backup_host);
  }
}

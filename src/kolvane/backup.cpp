#include "kolvane/backup.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "util/bytes.h"
#include "util/text.h"

namespace {

constexpr std::size_t kCopyBlock = 128 * 1024;  // the backup copy's reads and writes

// Writes `buf` (n bytes read from the old catalog) as a copy through text streams leaves it:
// each line feed as CR LF (one that a CR precedes is one already), the text ending at a Ctrl-Z
// byte. The bytes between go to `put` as they are, in one piece where nothing needs to change.
// `after_cr` tells whether the block before ended with a CR, and is updated. True when the text
// ended in this block.
template <class Put>
bool copy_block(char* buf, std::size_t n, bool& after_cr, Put put) {
  bool ended = false;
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
  return ended;
}

// Writes into the backup's temporary file what a copy of the old catalog from a text stream to a
// text stream leaves (see copy_block), read from the old catalog's own descriptor, which is then
// rewound. An empty result leaves no backup (backup_state::empty).
void copy_backup(run_state& rs) {
  dos::File* in = rs.catalog_file;
  if (in == nullptr) {
    errno = EBADF;
    abandon_with_report(rs, "opening existing shaders.txt");
  }
  dos::rewind(in);
  arm_for_cancel([&] { rs.backup.set(backup_state::copied); });
  dos::File* out = rs.dir.create(rs.backup_temp_name, "wbx");
  if (out == nullptr) {
    rs.backup.set(backup_state::none);
    abandon_with_report(rs, "creating backup file");
  }
  rs.backup_id = dos::file_id(out);
  // A failed write, or a failed close that loses the last buffered bytes, leaves no backup.
  auto fail = [&](bool out_open) {
    const int saved = errno;
    if (out_open) dos::fclose(out);
    rs.dir.remove(rs.backup_temp_name);
    rs.backup.set(backup_state::none);
    errno = saved;
    abandon_with_report(rs, "writing to backup file");
  };
  std::vector<char> block(kCopyBlock);
  long copied = 0;
  const auto put = [&](const char* data, std::size_t n) {
    if (dos::fwrite(data, n, out) != n) fail(true);
    copied += static_cast<long>(n);
  };
  bool after_cr = false;
  for (bool ended = false; !ended;) {
    const std::size_t n = dos::fread(block.data(), kCopyBlock, in);
    if (n == 0) break;
    ended = copy_block(block.data(), n, after_cr, put);
  }
  const bool read_failed = dos::ferror(in);
  dos::rewind(in);
  dos::copy_permissions_of(out, in);
  if (dos::fflush(out) != 0) fail(true);
  if (dos::fclose(out) != 0) fail(false);
  if (read_failed) {
    abandon_update(rs);
    read_error(rs.catalog_path);
  }
  if (copied == 0) {
    rs.dir.remove(rs.backup_temp_name);
    rs.backup.set(backup_state::empty);
  }
}

}  // namespace

void separate_backup(run_state& rs) {
  copy_backup(rs);
  if (rs.backup == backup_state::empty) {
    rs.backup.set(backup_state::none);
    if (rs.dir.remove(rs.backup_name) != 0) abandon_with_report(rs, "removing shaders.bak");
    return;
  }
  if (!rs.dir.holds(rs.backup_temp_name, rs.backup_id)) refuse_changed(rs, rs.backup_temp_path);
  if (rs.dir.rename(rs.backup_temp_name, rs.backup_name) != 0) {
    abandon_with_report(rs, "renaming backup file");
  }
  rs.backup.set(backup_state::none);
}

void backup_catalog(run_state& rs) {
  arm_for_cancel([&] { rs.backup.set(backup_state::linked); });
  if (rs.catalog_dir.link(rs.catalog_name, rs.dir, rs.backup_temp_name) == 0) {
    // The link names what the catalog's name holds now: the backup only when that is still the
    // file this run opened.
    if (rs.dir.holds(rs.backup_temp_name, rs.catalog_id)) {
      rs.backup_id = rs.catalog_id;
      return;
    }
    if (rs.dir.remove(rs.backup_temp_name) != 0) abandon_with_report(rs, "creating backup file");
  }
  // A host that refuses the link (another file system, no links there, not permitted): a copy.
  rs.backup.set(backup_state::none);
  copy_backup(rs);
}

void settle_backup(run_state& rs, const dos::TextCopyCheck& read, long long size) {
  if (rs.backup != backup_state::linked) return;
  if (size > 0 && read.bytes == size && !read.changes) return;
  if (rs.dir.remove(rs.backup_temp_name) != 0) abandon_with_report(rs, "creating backup file");
  if (size == 0) {
    rs.backup.set(backup_state::empty);
    return;
  }
  rs.backup.set(backup_state::none);
  copy_backup(rs);
}

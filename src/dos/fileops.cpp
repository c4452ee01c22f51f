// The file operations on names: delete, rename, a second name, the swap of two names, the
// existence test and the flush of a directory's entries. Each that changes a directory tells
// the listing cache what it changed.

#include <fcntl.h>
#include <stdio.h>  // renameat2, renamex_np
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "dos/dos.h"
#include "dos/fault.h"
#include "dos/internal.h"

namespace dos {

int remove(std::string_view path) {
  if (fault::hit()) return -1;
  bool ok = detail::with_host_path(
      path, false,
      [](const std::string& p, bool) {
        const detail::Change change = detail::begin_change(p);
        if (::unlink(p.c_str()) != 0) return false;
        detail::end_change(change, {}, detail::base_name(p));
        return true;
      },
      nullptr);
  return ok ? 0 : -1;
}

namespace {

// The host path of a name that a rename replaces: a symbolic link there, also one that leads
// nowhere, is the name itself and is never followed.
bool name_path(std::string_view dos_path, std::string& out, bool for_create) {
  return detail::with_host_path(
      dos_path, for_create,
      [](const std::string& p, bool create) {
        if (create) return true;
        struct stat st;
        return ::lstat(p.c_str(), &st) == 0;
      },
      &out);
}

}  // namespace

int rename(std::string_view from, std::string_view to) {
  if (fault::hit()) return -1;
  std::string hfrom, hto;
  if (!host_path(from, hfrom, false)) return -1;
  if (!name_path(to, hto, true)) return -1;
  const detail::Change from_dir = detail::begin_change(hfrom);
  const detail::Change to_dir = detail::begin_change(hto);
  if (::rename(hfrom.c_str(), hto.c_str()) != 0) return -1;
  if (from_dir.dir == to_dir.dir) {
    detail::end_change(from_dir, detail::base_name(hto), detail::base_name(hfrom));
  } else {
    detail::end_change(from_dir, {}, detail::base_name(hfrom));
    detail::end_change(to_dir, detail::base_name(hto), {});
  }
  return 0;
}

int link(std::string_view from, std::string_view to) {
  if (fault::hit()) return -1;
  std::string hfrom, hto;
  if (!host_path(from, hfrom, false)) return -1;
  if (!name_path(to, hto, true)) return -1;
  const detail::Change change = detail::begin_change(hto);
  if (::linkat(AT_FDCWD, hfrom.c_str(), AT_FDCWD, hto.c_str(), AT_SYMLINK_FOLLOW) != 0) return -1;
  detail::end_change(change, detail::base_name(hto), {});
  return 0;
}

int exchange(std::string_view a, std::string_view b) {
  if (fault::hit()) return -1;
  std::string ha, hb;
  if (!name_path(a, ha, false) || !name_path(b, hb, false)) return -1;
  const detail::Change a_dir = detail::begin_change(ha);
  const detail::Change b_dir = detail::begin_change(hb);
#if defined(__linux__) && defined(RENAME_EXCHANGE)
  if (::renameat2(AT_FDCWD, ha.c_str(), AT_FDCWD, hb.c_str(), RENAME_EXCHANGE) != 0) return -1;
#elif defined(__APPLE__) && defined(RENAME_SWAP)
  if (::renamex_np(ha.c_str(), hb.c_str(), RENAME_SWAP) != 0) return -1;
#else
  errno = EINVAL;  // the host cannot swap two names in one step
  return -1;
#endif
  // Both names stay; only the stamps of their directories change.
  detail::end_change(a_dir, {}, {});
  if (b_dir.dir != a_dir.dir) detail::end_change(b_dir, {}, {});
  return 0;
}

bool exists(std::string_view path) {
  int saved = errno;
  bool ok = detail::with_host_path(
      path, false,
      [](const std::string& p, bool) {
        struct stat st;
        return ::stat(p.c_str(), &st) == 0;
      },
      nullptr);
  if (ok) errno = saved;
  return ok;
}

int sync_directory(std::string_view dir) {
  int fd = -1;
  bool ok = detail::with_host_path(
      dir, false,
      [&fd](const std::string& p, bool) {
        fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC
#ifdef O_DIRECTORY
                                   | O_DIRECTORY
#endif
        );
        return fd >= 0;
      },
      nullptr);
  if (!ok) return -1;
  int rc = ::fsync(fd);
  int saved = errno;
  ::close(fd);
  if (rc != 0) {
    errno = saved;
    return -1;
  }
  return 0;
}

}  // namespace dos

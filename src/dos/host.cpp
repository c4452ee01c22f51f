// What a name is on the host (kinds, links) and the directory lock.

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "dos/dos.h"
#include "dos/internal.h"

namespace dos {

namespace {

FileKind kind_of(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return FileKind::regular;
  if (S_ISDIR(st.st_mode)) return FileKind::directory;
  return FileKind::other;
}

// The contents of a symbolic link, or none.
bool read_link(const std::string& path, std::string& out) {
  std::string buf(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      out = std::move(buf);
      return true;
    }
    buf.resize(buf.size() * 2);
  }
}

// Follows the links from `path` to the name that is no link (or does not exist): at most 40
// hops, as the host does.
std::string follow_links(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::string to;
    if (!read_link(path, to)) break;
    path = !to.empty() && to[0] == '/' ? to : host_directory(path) + "/" + to;
  }
  return path;
}

}  // namespace

std::string host_directory(const std::string& host_path) {
  const std::size_t slash = host_path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host_path.substr(0, slash);
}

FileInfo file_info(std::string_view dos_path) {
  FileInfo info;
  // The name as the host has it: resolved like any other name, also when it is a link that
  // leads nowhere. A name that matches nothing keeps its spelling.
  struct stat st;
  bool found = false;
  const bool resolved = detail::with_host_path(
      dos_path, true,
      [&](const std::string& p, bool create) {
        if (create) return true;
        found = ::lstat(p.c_str(), &st) == 0;
        return found;
      },
      &info.host_path);
  if (!resolved) info.host_path.clear();
  if (!found) return info;
  info.is_link = S_ISLNK(st.st_mode);
  info.target = info.is_link ? follow_links(info.host_path) : info.host_path;
  if (::stat(info.host_path.c_str(), &st) == 0) {
    info.kind = kind_of(st);
  } else if (!info.is_link) {
    info.kind = FileKind::missing;
  }
  return info;
}

bool same_file(std::string_view a, std::string_view b) {
  std::string ha, hb;
  if (!host_path(a, ha, false) || !host_path(b, hb, false)) return false;
  struct stat sa, sb;
  return ::stat(ha.c_str(), &sa) == 0 && ::stat(hb.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

DirectoryLock::~DirectoryLock() {
  unlock();
}

bool DirectoryLock::lock(const std::string& host_dir, void (*on_wait)(void*), void* context) {
  unlock();
  const int fd = ::open(host_dir.c_str(), O_RDONLY | O_CLOEXEC
#ifdef O_DIRECTORY
                                              | O_DIRECTORY
#endif
  );
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) {
      const int saved = errno;
      ::close(fd);
      errno = saved;
      return false;
    }
    if (on_wait != nullptr) on_wait(context);
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      const int saved = errno;
      ::close(fd);
      errno = saved;
      return false;
    }
  }
  fd_ = fd;
  return true;
}

void DirectoryLock::unlock() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace dos

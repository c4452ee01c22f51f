// A directory held by its descriptor and the names in it (see hostdir.h).

#include "dos/hostdir.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "dos/fault.h"
#include "dos/file.h"
#include "dos/internal.h"

namespace dos {

namespace {

// Works on the entries of one directory through its open descriptor, while the stored path serves
// the listing cache and the name a stream shows. HostDir::open comes first, and the descriptor it
// keeps then carries the lookups, the lock and the flush. A HostDir operation that changes entries
// calls begin_change before the host call, because that notes whether the cached listing is still
// current, and end_change only after the call succeeded. The free functions use the descriptors
// inside streams to identify files, keep them open, scan their text or copy their permissions.
std::string name_of(std::string_view name) {
  return std::string(name);
}

// Every byte the descriptor reads from `offset` on, block by block, to `take` (which answers
// false to stop); false when a read failed.
template <class Take>
bool read_from(int fd, off_t offset, Take take) {
  std::vector<char> block(64 * 1024);
  for (;;) {
    // pread takes its own offset, so the descriptor's position, which the stream relies on, does
    // not move.
    const ssize_t n = ::pread(fd, block.data(), block.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    // An early stop by `take` counts as success; only a failed read gives false.
    if (!take(block.data(), static_cast<std::size_t>(n))) return true;
    offset += n;
  }
}

// The file the descriptor is open on (none when it cannot be had).
FileId id_of(int fd) {
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) return FileId{};
  return FileId{st.st_dev, st.st_ino};
}

}  // namespace

FileId file_id(const File* f) {
  return f == nullptr || f->is_mem ? FileId{} : id_of(f->fd);
}

int hold_descriptor(const File* f) {
  // The duplicate shares the open file with the stream, including its position, but has its own
  // number, so closing the stream leaves it usable.
  return f == nullptr || f->is_mem ? -1 : ::fcntl(f->fd, F_DUPFD_CLOEXEC, 0);
}

void release_descriptor(int fd) {
  if (fd >= 0) ::close(fd);
}

HostDir::~HostDir() {
  close();
}

bool HostDir::open(const std::string& host_dir) {
  // Closing first means that a failed open leaves the object closed with an empty path, not on its
  // former directory.
  close();
  const int fd = ::open(host_dir.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  if (fd < 0) return false;
  fd_ = fd;
  path_ = host_dir;
  return true;
}

void HostDir::close() {
  // The flock belongs to the open directory, so closing its last descriptor also releases the
  // lock.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
}

FileId HostDir::id() const {
  return id_of(fd_);
}

bool HostDir::lock(void (*on_wait)(void*), void* context) {
  // The attempt without blocking tells a free lock from a held one, so `on_wait` runs only when
  // there really is a wait.
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
  if (errno != EWOULDBLOCK) return false;
  if (on_wait != nullptr) on_wait(context);
  while (::flock(fd_, LOCK_EX) != 0) {
    // A signal only restarts the wait; `on_wait` is outside the loop and is not called again.
    if (errno != EINTR) return false;
  }
  return true;
}

std::string HostDir::full(std::string_view name) const {
  return path_ + "/" + name_of(name);
}

File* HostDir::open_read(std::string_view name, std::string_view mode) const {
  if (fault::hit()) return nullptr;
  const int fd =
      ::openat(fd_, name_of(name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return nullptr;
  return detail::stream_over(fd, mode, full(name));
}

File* HostDir::create(std::string_view name, std::string_view mode) const {
  if (fault::hit()) return nullptr;
  const std::string path = full(name);
  const detail::Change change = detail::begin_change(path);
  const int fd = ::openat(fd_, name_of(name).c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_TRUNC, 0666);
  if (fd < 0) return nullptr;
  // The cache is told before the stream is made, because the entry exists from here on even if
  // stream_over fails.
  detail::end_change(change, detail::base_name(path), {});
  return detail::stream_over(fd, mode, path);
}

bool HostDir::entry(std::string_view name, Entry& out) const {
  struct stat st;
  if (::fstatat(fd_, name_of(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  out.id = FileId{st.st_dev, st.st_ino};
  out.is_link = S_ISLNK(st.st_mode);
  out.regular = S_ISREG(st.st_mode);
  out.directory = S_ISDIR(st.st_mode);
  return true;
}

bool HostDir::holds(std::string_view name, const FileId& id) const {
  Entry e;
  // An unknown id matches nothing and is turned away before the disk is asked.
  return id.known() && entry(name, e) && !e.is_link && e.id == id;
}

int HostDir::remove(std::string_view name) const {
  if (fault::hit()) return -1;
  const std::string path = full(name);
  const detail::Change change = detail::begin_change(path);
  if (::unlinkat(fd_, name_of(name).c_str(), 0) != 0) return -1;
  detail::end_change(change, {}, detail::base_name(path));
  return 0;
}

int HostDir::rename(std::string_view from, std::string_view to) const {
  if (fault::hit()) return -1;
  const std::string to_path = full(to);
  // Both names lie in this directory, so one Change covers the name added and the name removed.
  const detail::Change change = detail::begin_change(to_path);
  if (::renameat(fd_, name_of(from).c_str(), fd_, name_of(to).c_str()) != 0) return -1;
  const std::string from_path = full(from);
  detail::end_change(change, detail::base_name(to_path), detail::base_name(from_path));
  return 0;
}

int HostDir::exchange(std::string_view a, std::string_view b) const {
  if (fault::hit()) return -1;
  Entry ea, eb;
  if (!entry(a, ea) || !entry(b, eb)) return -1;  // ENOENT: nothing to swap
  const detail::Change change = detail::begin_change(full(a));
#if defined(__linux__) && defined(RENAME_EXCHANGE)
  if (::renameat2(fd_, name_of(a).c_str(), fd_, name_of(b).c_str(), RENAME_EXCHANGE) != 0) {
    return -1;
  }
#else
  errno = EINVAL;  // the host cannot swap two names in one step
  return -1;
#endif
  // Both names stay, so none is added or removed; the call only lets the cache take in the
  // directory's new stamp.
  detail::end_change(change, {}, {});
  return 0;
}

int HostDir::link(std::string_view from, const HostDir& to_dir, std::string_view to) const {
  if (fault::hit()) return -1;
  const std::string to_path = to_dir.full(to);
  // Only `to_dir` gains an entry, so the listing of this directory needs no change.
  const detail::Change change = detail::begin_change(to_path);
  if (::linkat(fd_, name_of(from).c_str(), to_dir.fd_, name_of(to).c_str(), 0) != 0) return -1;
  detail::end_change(change, detail::base_name(to_path), {});
  return 0;
}

int HostDir::link_descriptor(int fd, std::string_view to) const {
  const std::string to_path = full(to);
  const std::string from = "/proc/self/fd/" + std::to_string(fd);
  const detail::Change change = detail::begin_change(to_path);
  // For descriptor 7 the source is "/proc/self/fd/7", itself a link; AT_SYMLINK_FOLLOW makes
  // linkat name the open file instead of that link.
  if (::linkat(AT_FDCWD, from.c_str(), fd_, name_of(to).c_str(), AT_SYMLINK_FOLLOW) != 0) {
    return -1;
  }
  detail::end_change(change, detail::base_name(to_path), {});
  return 0;
}

int HostDir::sync() const {
  return ::fsync(fd_);
}

void signal_safe_unlinkat(int dir_fd, const char* name) {
  // Takes a plain descriptor and C string so that nothing is allocated in the handler; the listing
  // cache is not told of the removal.
  if (dir_fd >= 0 && name != nullptr && name[0] != '\0') ::unlinkat(dir_fd, name, 0);
}

long text_behind_ctrl_z(const File* f) {
  if (f == nullptr || !f->saw_ctrl_z) return 0;
  long line = 1;
  // `line` and `behind` live outside `take`, so they carry over from one block to the next.
  bool behind = false;  // past the first Ctrl-Z
  long found = 0;
  const auto take = [&](const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      const char c = p[i];
      // Line feeds count on both sides of the Ctrl-Z: for "a", LF, Ctrl-Z, LF, "b" the line goes
      // 1, 2, 3 and the result is 3.
      if (c == '\n') {
        ++line;
      } else if (!behind) {
        behind = c == static_cast<char>(detail::kCtrlZ);
      } else if (c != ' ' && c != '\t' && c != '\r' && c != '\0' &&
                 c != static_cast<char>(detail::kCtrlZ)) {
        found = line;
        return false;
      }
    }
    return true;
  };
  if (f->is_mem) {
    take(f->mem.data(), f->mem.size());
  } else {
    read_from(f->fd, 0, take);
  }
  return found;
}

int copy_permissions_of(File* f, const File* model) {
  struct stat st;
  if (f->is_mem || model->is_mem || ::fstat(model->fd, &st) != 0) return -1;
  // The owner argument -1 leaves the owner alone. A refused group change is not a failure, so its
  // errno is cleared and the mode is still set.
  if (::fchown(f->fd, static_cast<uid_t>(-1), st.st_gid) != 0) errno = 0;
  // The mask keeps only the permission bits: a model with mode 04755 gives 0755, without
  // set-user-ID.
  return ::fchmod(f->fd, st.st_mode & 0777) == 0 ? 0 : -1;
}

}  // namespace dos

// The opening and closing of streams: the mode strings, fopen on DOS paths, memory streams, the
// registry of open streams and what the end of the program does to them.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

#include "dos/dos.h"
#include "dos/fault.h"
#include "dos/file.h"
#include "dos/internal.h"

namespace dos {
namespace {

Mode g_default_mode = Mode::text;

std::unordered_map<File*, std::unique_ptr<File>>& registry() {
  static std::unordered_map<File*, std::unique_ptr<File>> r;
  return r;
}

File* register_file(std::unique_ptr<File> f) {
  File* p = f.get();
  registry().emplace(p, std::move(f));
  return p;
}

struct ModeBits {
  bool read = false, write = false, append = false, plus = false, exclusive = false;
  Mode mode = Mode::text;
};

bool parse_mode(std::string_view m, ModeBits& b) {
  if (m.empty()) return false;
  switch (m[0]) {
    case 'r':
      b.read = true;
      break;
    case 'w':
      b.write = true;
      break;
    case 'a':
      b.append = true;
      break;
    default:
      return false;
  }
  b.mode = g_default_mode;
  for (std::size_t i = 1; i < m.size(); ++i) {
    switch (m[i]) {
      case '+':
        b.plus = true;
        break;
      case 't':
        b.mode = Mode::text;
        break;
      case 'b':
        b.mode = Mode::binary;
        break;
      case 'x':
        if (!b.write) return false;
        b.exclusive = true;
        break;
      default:
        return false;
    }
  }
  return true;
}

// The host's open flags for a mode (O_CREAT and O_EXCL aside).
int open_flags(const ModeBits& b) {
  int flags = O_CLOEXEC;
  if (b.read) {
    // A FIFO or a device must not block the opening: make_stream refuses it.
    flags |= (b.plus ? O_RDWR : O_RDONLY) | O_NONBLOCK;
  } else {
    flags |= (b.plus ? O_RDWR : O_WRONLY) | (b.write ? O_TRUNC : O_APPEND);
  }
  return flags;
}

// Opens with O_CREAT, telling the listing cache of the name it added.
int open_creating(const std::string& p, int flags) {
  const detail::Change change = detail::begin_change(p);
  const int fd = ::open(p.c_str(), flags | O_CREAT, 0666);
  if (fd >= 0) detail::end_change(change, detail::base_name(p), {});
  return fd;
}

// The exclusive creation ("wx"): under the name as spelled; only when a directory on the way is
// spelled otherwise on the host is the path resolved, and an entry that the last name already
// matches is never opened. The descriptor, or -1 with errno set.
int open_exclusive(std::string_view dos_path, int flags, std::string& used) {
  detail::Lexed lexed;
  if (dos_path.empty()) {
    errno = ENOENT;
    return -1;
  }
  if (!detail::lex(dos_path, lexed)) return -1;
  used = detail::exact_path(lexed);
  int fd = open_creating(used, flags | O_EXCL);
  if (fd < 0 && errno == ENOENT) {
    detail::Resolved r;
    if (detail::resolve(lexed, true, r)) {
      if (r.is_new) {
        used = r.path;
        fd = open_creating(used, flags | O_EXCL);
      } else {
        errno = EEXIST;
      }
    }
  }
  return fd;
}

// Any other opening: the path as spelled first, else resolved. The descriptor, or -1.
int open_found(std::string_view dos_path, bool for_create, int flags, std::string& used) {
  int fd = -1;
  const bool ok = detail::with_host_path(
      dos_path, for_create,
      [&](const std::string& p, bool create) {
        fd = create ? open_creating(p, flags) : ::open(p.c_str(), flags, 0666);
        return fd >= 0;
      },
      &used);
  return ok ? fd : -1;
}

// The stream over an opened descriptor. Reading, anything but a regular file is refused
// (EISDIR for a directory, ENXIO for a FIFO, a device or a socket): such a file could block the
// run or never end. A reading descriptor, opened without blocking, blocks again from here on.
File* make_stream(int fd, const ModeBits& b, std::string used) {
  auto f = std::make_unique<File>();
  f->fd = fd;
  f->text = b.mode == Mode::text;
  f->readable = b.read || b.plus;
  f->writable = !b.read || b.plus;
  f->append = b.append;
  f->path = std::move(used);
  if (b.read) {
    struct stat st;
    if (!detail::fstat_regular(fd, st)) {
      const int why = errno;
      ::close(fd);
      errno = why;
      return nullptr;
    }
    f->size_hint = static_cast<std::size_t>(st.st_size);
    // O_NONBLOCK is the only status flag a reading descriptor is opened with: clearing them
    // all takes one call.
    ::fcntl(fd, F_SETFL, 0);
  }
  return register_file(std::move(f));
}

}  // namespace

bool detail::fstat_regular(int fd, struct stat& st) {
  if (::fstat(fd, &st) != 0) return false;
  if (S_ISREG(st.st_mode)) return true;
  errno = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
  return false;
}

File* detail::stream_over(int fd, std::string_view mode, std::string host_path) {
  ModeBits b;
  if (!parse_mode(mode, b)) {
    ::close(fd);
    errno = EINVAL;
    return nullptr;
  }
  return make_stream(fd, b, std::move(host_path));
}

void set_default_mode(Mode mode) {
  g_default_mode = mode;
}
Mode default_mode() {
  return g_default_mode;
}

File* fopen(std::string_view dos_path, std::string_view mode) {
  ModeBits b;
  if (!parse_mode(mode, b)) {
    errno = EINVAL;
    return nullptr;
  }
  if (fault::hit()) return nullptr;
  const int flags = open_flags(b);
  std::string used;
  const int fd = b.exclusive ? open_exclusive(dos_path, flags, used)
                             : open_found(dos_path, !b.read, flags, used);
  if (fd < 0) return nullptr;
  return make_stream(fd, b, std::move(used));
}

namespace {

// A read-only memory stream of `data`, in no registry; none for a mode that is not a read.
std::unique_ptr<File> memory_stream(std::string data, std::string_view mode) {
  ModeBits b;
  if (!parse_mode(mode, b) || !b.read || b.plus) {
    errno = EINVAL;
    return nullptr;
  }
  auto f = std::make_unique<File>();
  f->is_mem = true;
  f->text = b.mode == Mode::text;
  f->readable = true;
  f->mem = std::move(data);
  f->buf = f->mem.data();
  f->cap = f->rend = f->mem.size();
  return f;
}

}  // namespace

File* memopen(std::string data, std::string_view mode) {
  std::unique_ptr<File> f = memory_stream(std::move(data), mode);
  return f ? register_file(std::move(f)) : nullptr;
}

LocalStream::LocalStream(std::string data, std::string_view mode)
    : file_(memory_stream(std::move(data), mode)) {}

LocalStream::~LocalStream() = default;

File* detail::memopen_counted(std::string data, std::string_view mode) {
  if (fault::hit()) return nullptr;
  File* f = memopen(std::move(data), mode);
  if (f != nullptr) f->counted = true;
  return f;
}

int fclose(File* f) {
  auto it = registry().find(f);
  if (f == nullptr || it == registry().end()) {
    errno = EBADF;
    return kEOF;
  }
  int rc = 0;
  int saved = 0;
  if (!f->is_mem) {
    if (!detail::flush_pending(f) || (f->error && f->write_errno != 0)) {
      rc = kEOF;
      saved = f->write_errno;
    }
    if (fault::hit()) {
      ::close(f->fd);
      if (rc == 0) {
        rc = kEOF;
        saved = EIO;
      }
    } else if (::close(f->fd) != 0 && errno != EINTR && rc == 0) {
      rc = kEOF;
      saved = errno;
    }
  } else if (f->counted && fault::hit()) {  // the close of the file the bytes stand for
    rc = kEOF;
    saved = EIO;
  }
  registry().erase(it);
  if (rc != 0) errno = saved;
  return rc;
}

int finish(int status) {
  std::vector<File*> open;
  open.reserve(registry().size());
  for (auto& e : registry()) open.push_back(e.first);
  for (File* f : open) fclose(f);
  std::fflush(nullptr);
  return status;
}

}  // namespace dos

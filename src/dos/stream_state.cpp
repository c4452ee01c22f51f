// The position and state of a stream: flush, seek, tell, the end and error flags, the flush to
// the disk, the change of mode, permissions, truncation and the host path.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "dos/dos.h"
#include "dos/file.h"

namespace dos {

int fflush(File* f) {
  if (f->is_mem) return 0;
  if (f->rend != 0) {
    detail::drop_read_window(f);
    return 0;
  }
  return detail::flush_pending(f) ? 0 : kEOF;
}

int fseek(File* f, long offset, int whence) {
  if (f->is_mem) {
    long base = whence == SEEK_SET   ? 0
                : whence == SEEK_CUR ? static_cast<long>(f->rpos)
                : whence == SEEK_END ? static_cast<long>(f->mem.size())
                                     : -1;
    long pos = base + offset;
    if (base < 0 || pos < 0 || pos > static_cast<long>(f->mem.size())) {
      errno = EINVAL;
      return -1;
    }
    f->rpos = static_cast<std::size_t>(pos);
    f->eof = false;
    return 0;
  }
  if (!detail::flush_pending(f)) return -1;
  off_t off = offset;
  if (whence == SEEK_CUR) off -= static_cast<off_t>(f->rend - f->rpos);
  f->rpos = f->rend = 0;
  if (::lseek(f->fd, off, whence) < 0) return -1;
  f->eof = false;
  return 0;
}

long ftell(File* f) {
  if (f->is_mem) return static_cast<long>(f->rpos);
  if (f->append && f->wlen > 0) {
    off_t end = ::lseek(f->fd, 0, SEEK_END);
    return end < 0 ? -1 : static_cast<long>(end + static_cast<off_t>(f->wlen));
  }
  off_t p = ::lseek(f->fd, 0, SEEK_CUR);
  if (p < 0) return -1;
  return static_cast<long>(p - static_cast<off_t>(f->rend - f->rpos) + static_cast<off_t>(f->wlen));
}

void rewind(File* f) {
  fseek(f, 0, SEEK_SET);
  clearerr(f);
}

bool feof(File* f) {
  return f->eof;
}
bool ferror(File* f) {
  return f->error;
}
void clearerr(File* f) {
  f->eof = false;
  f->error = false;
  f->write_errno = 0;
}

int fsync(File* f) {
  if (f->is_mem) return 0;
  if (fflush(f) != 0) return kEOF;
  if (::fsync(f->fd) != 0) return kEOF;
  return 0;
}

int set_mode(File* f, Mode mode) {
  if (!f->is_mem && !detail::flush_pending(f)) return kEOF;
  f->text = mode == Mode::text;
  return 0;
}

int copy_permissions(File* f, const std::string& model) {
  struct stat st;
  if (f->is_mem || ::stat(model.c_str(), &st) != 0) return -1;
  // The group first: changing it may clear bits that the mode then sets again. Only a member of
  // the group may give it; the bits stand either way.
  if (::fchown(f->fd, static_cast<uid_t>(-1), st.st_gid) != 0) errno = 0;
  return ::fchmod(f->fd, st.st_mode & 0777) == 0 ? 0 : -1;
}

int truncate(File* f, long size) {
  if (f->is_mem) {
    errno = EBADF;
    return -1;
  }
  if (fflush(f) != 0) return -1;
  if (::ftruncate(f->fd, static_cast<off_t>(size)) != 0) return -1;
  return 0;
}

const std::string& stream_host_path(const File* f) {
  return f->path;
}

}  // namespace dos

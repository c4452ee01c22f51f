// The buffering of a stream against the host: the buffer, the host writes with the fault seam
// and write-behind, the flush of pending bytes and the refill of the read window.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "dos/fault.h"
#include "dos/file.h"

namespace dos::detail {

bool ensure_buffer(File* f) {
  if (f->buf != nullptr) return true;
  std::size_t want = kBufferSize;
  if (!f->writable && f->size_hint < kBufferSize)
    want = f->size_hint + 1 < 512 ? 512 : f->size_hint + 1;
  f->buf = static_cast<char*>(std::malloc(want));
  if (f->buf == nullptr) {
    errno = ENOMEM;
    f->error = true;
    return false;
  }
  f->cap = want;
  return true;
}

namespace {

// With write-behind, each time this much has been written to the file the host is asked to
// start writing it to the disk.
constexpr std::size_t kWriteBehind = 4 * 1024 * 1024;

void start_write_behind(File* f, std::size_t written) {
#if defined(__linux__)
  f->not_behind += written;
  if (!f->write_behind || f->not_behind < kWriteBehind) return;
  f->not_behind = 0;
  const int saved = errno;
  // Not a file that has pages of its own (a pipe, a device): never again.
  if (::sync_file_range(f->fd, 0, 0, SYNC_FILE_RANGE_WRITE) != 0) f->write_behind = false;
  errno = saved;
#else
  (void)f;
  (void)written;
#endif
}

}  // namespace

// One host write of all `len` bytes, retried on EINTR and partial writes; each write() is a
// counted operation of the fault seam. Returns the bytes written (fewer: errno set).
std::size_t host_write(File* f, const char* data, std::size_t len) {
  std::size_t done = 0;
  while (done < len) {
    if (fault::hit()) break;
    ssize_t w = ::write(f->fd, data + done, len - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (w == 0) {
      errno = EIO;
      break;
    }
    done += static_cast<std::size_t>(w);
  }
  if (done == len) start_write_behind(f, done);
  return done;
}

void write_failed(File* f) {
  f->error = true;
  f->write_errno = errno;
}

// Sends the pending bytes to the host. False (error flag set, bytes dropped) on failure.
bool flush_pending(File* f) {
  if (f->wlen == 0) return true;
  std::size_t n = f->wlen;
  f->wlen = 0;
  if (host_write(f, f->buf, n) < n) {
    write_failed(f);
    return false;
  }
  return true;
}

// Gives the unread bytes of the window back to the file (the descriptor's offset goes back to
// the stream's).
void drop_read_window(File* f) {
  if (f->rend > f->rpos && !f->is_mem) {
    ::lseek(f->fd, -static_cast<off_t>(f->rend - f->rpos), SEEK_CUR);
  }
  if (!f->is_mem) f->rpos = f->rend = 0;
}

// Refills the read window (which is empty). >0 bytes, 0 at the end, -1 on error.
long fill(File* f) {
  if (f->is_mem) return 0;
  if (!f->readable) {
    errno = EBADF;
    return -1;
  }
  if (f->wlen > 0 && !flush_pending(f)) return -1;
  if (!ensure_buffer(f)) return -1;
  f->rpos = f->rend = 0;
  for (;;) {
    ssize_t r = ::read(f->fd, f->buf, f->cap);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    f->rend = static_cast<std::size_t>(r);
    return r;
  }
}

}  // namespace dos::detail

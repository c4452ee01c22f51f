// The buffered stream behind dos::File, shared by the stream's source files: its state, and the
// buffering against the host that reading and writing share (buffer.cpp): the buffer, the
// host writes (with the fault seam and write-behind), the flush of pending bytes and the refill
// of the read window.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <string>

#include "dos/dos.h"

namespace dos {

namespace detail {
inline constexpr std::size_t kBufferSize = 64 * 1024;
inline constexpr unsigned char kCtrlZ = 26;
}  // namespace detail

class File {
 public:
  int fd = -1;
  bool is_mem = false;
  bool text = true;
  bool readable = false;
  bool writable = false;
  bool append = false;
  bool eof = false;
  bool counted = false;  // a memory stream standing for a file (memopen_counted)
  bool error = false;
  bool write_through = false;
  int write_errno = 0;         // errno of the last failed write, reported again by fclose
  bool write_behind = false;   // the host is asked to start writing the data back
  std::size_t not_behind = 0;  // bytes written since it was last asked
  bool watching = false;       // fread notes what a text copy would change (watch_text_copy)
  bool watch_after_cr = false;
  bool saw_ctrl_z = false;  // a Ctrl-Z ended the text read, or a watched read passed one
  TextCopyCheck watched;

  char* buf = nullptr;  // lazily allocated (or the memory stream's bytes)
  std::size_t cap = 0;
  std::size_t rpos = 0;  // read window buf[rpos, rend)
  std::size_t rend = 0;
  std::size_t wlen = 0;  // pending (translated) bytes buf[0, wlen)
  std::size_t size_hint = 0;

  std::string mem;
  std::string path;

  ~File() {
    if (!is_mem) std::free(buf);
  }
};

namespace detail {

// Allocates the buffer on first use (small for a small file that is only read). False (errno
// ENOMEM, error flag set) when it cannot.
bool ensure_buffer(File* f);

// One host write of all `len` bytes, retried on EINTR and partial writes; each write() is a
// counted operation of the fault seam. Returns the bytes written (fewer: errno set).
std::size_t host_write(File* f, const char* data, std::size_t len);

// Notes a failed write: the error flag, and the errno that fclose reports again.
void write_failed(File* f);

// Sends the pending bytes to the host. False (error flag set, bytes dropped) on failure.
bool flush_pending(File* f);

// Gives the unread bytes of the read window back to the file (the descriptor's offset goes
// back to the stream's).
void drop_read_window(File* f);

// Refills the read window (which is empty). >0 bytes, 0 at the end, -1 on error.
long fill(File* f);

}  // namespace detail
}  // namespace dos

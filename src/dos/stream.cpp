// Buffered streams with DOS text and untranslated modes, the stream registry and finish().

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <xlocale.h>
#endif

#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "dos/dos.h"
#include "dos/fault.h"
#include "dos/internal.h"
#include "util/bytes.h"

namespace dos {

namespace {
constexpr std::size_t kBufferSize = 64 * 1024;
constexpr unsigned char kCtrlZ = 26;
Mode g_default_mode = Mode::text;
}  // namespace

class File {
 public:
  int fd = -1;
  bool is_mem = false;
  bool text = true;
  bool readable = false;
  bool writable = false;
  bool append = false;
  bool eof = false;
  bool error = false;
  bool write_through = false;
  int write_errno = 0;         // errno of the last failed write, reported again by fclose
  bool write_behind = false;   // the host is asked to start writing the data back
  std::size_t not_behind = 0;  // bytes written since it was last asked
  bool watching = false;       // fread notes what a text copy would change (watch_text_copy)
  bool watch_after_cr = false;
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

namespace {

std::unordered_map<File*, std::unique_ptr<File>>& registry() {
  static std::unordered_map<File*, std::unique_ptr<File>> r;
  return r;
}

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

// Gives the read-ahead back to the file (the descriptor's offset goes back to the stream's).
void drop_read_ahead(File* f) {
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

// Everything fgetc does when the next byte is not a plain one in the window.
int getc_slow(File* f) {
  if (f->rpos == f->rend) {
    long r = fill(f);
    if (r <= 0) {
      if (r == 0) {
        f->eof = true;
      } else {
        f->error = true;
      }
      return kEOF;
    }
  }
  unsigned char c = static_cast<unsigned char>(f->buf[f->rpos]);
  if (!f->text) {
    ++f->rpos;
    return c;
  }
  if (c == kCtrlZ) {  // the end of a text file; the byte stays unread
    f->eof = true;
    return kEOF;
  }
  ++f->rpos;
  if (c != '\r') return c;
  if (f->rpos == f->rend) {
    long r = fill(f);
    if (r < 0) f->error = true;
    if (r <= 0) return '\r';
  }
  if (f->buf[f->rpos] == '\n') {
    ++f->rpos;
    return '\n';
  }
  return '\r';
}

// The translations and fgets below go a block of bytes at a time where there is room (sixteen
// with SSE2; fgets goes eight in a 64-bit word elsewhere, util::kBlock).
using util::kBlock;

// Text-mode reading of the window [p, end) into [o, out_end): plain bytes as they are, a CR LF
// pair as LF, a CR that another byte follows as itself. Stops at a Ctrl-Z byte, at a CR that
// ends the window (its partner may be in the next block) and when either side is used up;
// those are getc_slow's.
void translate_in(const char*& p, const char* end, char*& o, const char* out_end) {
  util::crlf_to_lf(p, end, o, out_end);
}

// Text-mode writing of [s, end) into [d, buf_end): each LF as CR LF. Stops when the source is
// used up or fewer than two bytes of room are left.
void translate_out(const char*& s, const char* end, char*& d, const char* buf_end) {
  util::lf_to_crlf(s, end, d, buf_end);
}

inline int getc_fast(File* f) {
  if (f->rpos < f->rend) {
    unsigned char c = static_cast<unsigned char>(f->buf[f->rpos]);
    if (!f->text || (c != '\r' && c != kCtrlZ)) {
      ++f->rpos;
      return c;
    }
  }
  return getc_slow(f);
}

// Gets the stream ready for writing. False when it cannot be written.
bool prepare_write(File* f) {
  if (!f->writable) {
    errno = EBADF;
    f->error = true;
    return false;
  }
  if (f->rend != 0) drop_read_ahead(f);
  return ensure_buffer(f);
}

// Writes `n` bytes of the caller's data, translated in text mode. Returns how many of them
// went to the file or into the buffer; fewer than `n` means a write failed.
std::size_t put_bytes(File* f, const char* src, std::size_t n) {
  // Untranslated bytes that fit the buffer of a stream that is being written: only a copy.
  if (!f->text && !f->write_through && f->rend == 0 && f->buf != nullptr && f->writable &&
      n < f->cap - f->wlen) {
    std::memcpy(f->buf + f->wlen, src, n);
    f->wlen += n;
    return n;
  }
  if (!prepare_write(f)) return 0;
  if (f->write_through) {
    if (!flush_pending(f)) return 0;
    if (!f->text) {
      std::size_t w = host_write(f, src, n);
      if (w < n) write_failed(f);
      return w;
    }
    std::string t;
    t.reserve(n + n / 8 + 1);
    for (std::size_t i = 0; i < n; ++i) {
      if (src[i] == '\n') t += '\r';
      t += src[i];
    }
    std::size_t w = host_write(f, t.data(), t.size());
    if (w == t.size()) return n;
    write_failed(f);
    // Count the source bytes whose translation reached the file whole.
    std::size_t got = 0, out = 0;
    for (; got < n; ++got) {
      out += src[got] == '\n' ? 2 : 1;
      if (out > w) break;
    }
    return got;
  }

  std::size_t committed = 0;  // source bytes of this call written to the host
  std::size_t buffered = 0;   // source bytes of this call waiting in the buffer
  std::size_t i = 0;
  if (!f->text) {
    while (i < n) {
      if (f->wlen == 0 && n - i >= f->cap) {
        std::size_t w = host_write(f, src + i, n - i);
        if (w < n - i) {
          write_failed(f);
          return committed + w;
        }
        return n;
      }
      std::size_t room = f->cap - f->wlen;
      std::size_t k = n - i < room ? n - i : room;
      std::memcpy(f->buf + f->wlen, src + i, k);
      f->wlen += k;
      buffered += k;
      i += k;
      if (f->wlen == f->cap) {
        if (!flush_pending(f)) return committed;
        committed += buffered;
        buffered = 0;
      }
    }
    return n;
  }
  while (i < n) {
    if (f->cap - f->wlen < 2) {
      if (!flush_pending(f)) return committed;
      committed += buffered;
      buffered = 0;
    }
    const char* from = src + i;
    char* to = f->buf + f->wlen;
    translate_out(from, src + n, to, f->buf + f->cap);
    const std::size_t taken = static_cast<std::size_t>(from - (src + i));
    f->wlen = static_cast<std::size_t>(to - f->buf);
    i += taken;
    buffered += taken;
  }
  return n;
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

locale_t c_locale() {
  static locale_t loc = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

}  // namespace

// ---- Default mode ---------------------------------------------------------------------------

void set_default_mode(Mode mode) {
  g_default_mode = mode;
}
Mode default_mode() {
  return g_default_mode;
}

// ---- Opening and closing --------------------------------------------------------------------

File* fopen(std::string_view dos_path, std::string_view mode) {
  ModeBits b;
  if (!parse_mode(mode, b)) {
    errno = EINVAL;
    return nullptr;
  }
  if (fault::hit()) return nullptr;
  int flags = O_CLOEXEC;
  if (b.read) {
    flags |= b.plus ? O_RDWR : O_RDONLY;
  } else {
    flags |= (b.plus ? O_RDWR : O_WRONLY) | (b.write ? O_TRUNC : O_APPEND);
  }
  bool for_create = !b.read;
  int fd = -1;
  std::string used;
  bool ok;
  if (b.exclusive) {
    // Created under the name as spelled; only when a directory on the way is spelled otherwise
    // on the host is the path resolved, and an entry that the last name already matches is
    // never opened.
    detail::Lexed lexed;
    ok = !dos_path.empty() && detail::lex(dos_path, lexed);
    if (ok) {
      const auto create = [&](const std::string& p) {
        const detail::Change change = detail::begin_change(p);
        fd = ::open(p.c_str(), flags | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) detail::end_change(change, detail::base_name(p), {});
      };
      used = detail::exact_path(lexed);
      create(used);
      if (fd < 0 && errno == ENOENT) {
        detail::Resolved r;
        if (detail::resolve(lexed, true, r)) {
          if (r.is_new) {
            used = r.path;
            create(used);
          } else {
            errno = EEXIST;
          }
        }
      }
      ok = fd >= 0;
    } else if (dos_path.empty()) {
      errno = ENOENT;
    }
  } else {
    ok = detail::with_host_path(
        dos_path, for_create,
        [&](const std::string& p, bool create) {
          if (!create) {
            fd = ::open(p.c_str(), flags, 0666);
            return fd >= 0;
          }
          const detail::Change change = detail::begin_change(p);
          fd = ::open(p.c_str(), flags | O_CREAT, 0666);
          if (fd >= 0) detail::end_change(change, detail::base_name(p), {});
          return fd >= 0;
        },
        &used);
  }
  if (!ok) return nullptr;
  auto f = std::make_unique<File>();
  f->fd = fd;
  f->text = b.mode == Mode::text;
  f->readable = b.read || b.plus;
  f->writable = !b.read || b.plus;
  f->append = b.append;
  f->path = std::move(used);
  if (b.read) {
    struct stat st;
    if (::fstat(fd, &st) == 0) {
      if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return nullptr;
      }
      if (S_ISREG(st.st_mode))
        f->size_hint = static_cast<std::size_t>(st.st_size);
      else
        f->size_hint = kBufferSize;
    }
  }
  return register_file(std::move(f));
}

std::string spelled_host_path(std::string_view dos_path) {
  const int saved = errno;
  detail::Lexed lexed;
  std::string path;
  if (!dos_path.empty() && detail::lex(dos_path, lexed)) path = detail::exact_path(lexed);
  errno = saved;
  return path;
}

File* memopen(std::string data, std::string_view mode) {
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
  return register_file(std::move(f));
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
    if (!flush_pending(f) || (f->error && f->write_errno != 0)) {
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

// ---- Reading --------------------------------------------------------------------------------

int fgetc(File* f) {
  return getc_fast(f);
}

char* fgets(char* out, int size, File* f) {
  if (size <= 0) return nullptr;
  if (size == 1) {
    out[0] = '\0';
    return out;
  }
  std::size_t limit = static_cast<std::size_t>(size - 1);
  std::size_t n = 0;
  bool had_error = f->error;
  while (n < limit) {
    if (f->rpos < f->rend) {
      std::size_t avail = f->rend - f->rpos;
      std::size_t k = limit - n < avail ? limit - n : avail;
      const char* p = f->buf + f->rpos;
      if (!f->text) {
        // Blocks up to the one with the line feed, then (near the end of the window or of the
        // room) the rest by memchr. Nothing after the line feed is written.
        std::size_t j = 0;
        bool line_end = false;
        while (k - j >= kBlock) {
          const std::size_t at = util::first_of_two(p + j, '\n', '\n', nullptr);
          if (at < kBlock) {
            util::copy_short(out + n + j, p + j, at + 1);
            j += at + 1;
            line_end = true;
            break;
          }
          std::memcpy(out + n + j, p + j, kBlock);
          j += kBlock;
        }
        if (!line_end && j < k) {
          const char* nl = static_cast<const char*>(std::memchr(p + j, '\n', k - j));
          const std::size_t take = nl ? static_cast<std::size_t>(nl - (p + j)) + 1 : k - j;
          std::memcpy(out + n + j, p + j, take);
          j += take;
          line_end = nl != nullptr;
        }
        n += j;
        f->rpos += j;
        if (line_end) break;
        continue;
      }
      std::size_t j = 0;
      bool line_end = false;
      for (; j < k; ++j) {
        char c = p[j];
        if (c == '\r' || c == static_cast<char>(kCtrlZ)) break;
        out[n + j] = c;
        if (c == '\n') {
          ++j;
          line_end = true;
          break;
        }
      }
      n += j;
      f->rpos += j;
      if (line_end) break;
      if (j == k) continue;  // window used up (the slow path refills) or the line is full
    }
    int c = getc_slow(f);
    if (c == kEOF) break;
    out[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (n == 0 || (f->error && !had_error)) return nullptr;
  out[n] = '\0';
  return out;
}

namespace {

void watch_read(File* f, const char* data, std::size_t n) {
  if (n == 0) return;
  f->watched.bytes += static_cast<long long>(n);
  // A line feed without a CR before it, or a Ctrl-Z: what a text copy would change.
  if (!f->watched.changes && util::first_bare_lf_or_ctrl_z(data, n, f->watch_after_cr) != n) {
    f->watched.changes = true;
  }
  f->watch_after_cr = data[n - 1] == '\r';
}

}  // namespace

std::string_view read_window(const File* f) {
  if (f->text || !f->readable || f->wlen != 0 || f->rpos >= f->rend) return {};
  return {f->buf + f->rpos, f->rend - f->rpos};
}

void consume(File* f, std::size_t n) {
  f->rpos += n;
}

std::size_t fread(void* dst, std::size_t n, File* f) {
  char* out = static_cast<char*>(dst);
  std::size_t got = 0;
  if (!f->text) {
    while (got < n) {
      if (f->rpos < f->rend) {
        std::size_t avail = f->rend - f->rpos;
        std::size_t k = n - got < avail ? n - got : avail;
        std::memcpy(out + got, f->buf + f->rpos, k);
        f->rpos += k;
        got += k;
        continue;
      }
      if (!f->is_mem && f->readable && f->wlen == 0 && n - got >= kBufferSize) {
        ssize_t r = ::read(f->fd, out + got, n - got);
        if (r < 0) {
          if (errno == EINTR) continue;
          f->error = true;
          break;
        }
        if (r == 0) {
          f->eof = true;
          break;
        }
        got += static_cast<std::size_t>(r);
        continue;
      }
      int c = getc_slow(f);
      if (c == kEOF) break;
      out[got++] = static_cast<char>(c);
    }
    if (f->watching) watch_read(f, out, got);
    return got;
  }
  // Text mode: the window is translated in bulk; a CR that ends it, a Ctrl-Z byte and the
  // refills take getc_slow.
  while (got < n) {
    if (f->rpos < f->rend) {
      const char* p = f->buf + f->rpos;
      char* o = out + got;
      translate_in(p, f->buf + f->rend, o, out + n);
      f->rpos = static_cast<std::size_t>(p - f->buf);
      got = static_cast<std::size_t>(o - out);
      if (got == n) break;
    }
    int c = getc_slow(f);
    if (c == kEOF) break;
    out[got++] = static_cast<char>(c);
  }
  return got;
}

// ---- Writing --------------------------------------------------------------------------------

int fputc(int c, File* f) {
  unsigned char ch = static_cast<unsigned char>(c);
  if (!f->write_through && f->rend == 0 && f->buf != nullptr && f->writable &&
      f->wlen + 2 <= f->cap) {
    if (ch == '\n' && f->text) f->buf[f->wlen++] = '\r';
    f->buf[f->wlen++] = static_cast<char>(ch);
    if (f->wlen == f->cap && !flush_pending(f)) return kEOF;
    return ch;
  }
  char b = static_cast<char>(ch);
  return put_bytes(f, &b, 1) == 1 ? ch : kEOF;
}

int fputs(std::string_view s, File* f) {
  return put_bytes(f, s.data(), s.size()) == s.size() ? 0 : kEOF;
}

std::size_t fwrite(const void* buf, std::size_t n, File* f) {
  return put_bytes(f, static_cast<const char*>(buf), n);
}

int fprintf(File* f, const char* format, ...) {
  char stack[1024];
  va_list ap;
  va_list ap2;
  va_start(ap, format);
  va_copy(ap2, ap);
  locale_t loc = c_locale();
  locale_t old = loc != static_cast<locale_t>(0) ? ::uselocale(loc) : static_cast<locale_t>(0);
  int n = std::vsnprintf(stack, sizeof stack, format, ap);
  std::string big;
  const char* text = stack;
  if (n >= static_cast<int>(sizeof stack)) {
    big.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, ap2);
    text = big.data();
  }
  if (old != static_cast<locale_t>(0)) ::uselocale(old);
  va_end(ap2);
  va_end(ap);
  if (n < 0) {
    f->error = true;
    return -1;
  }
  std::size_t len = static_cast<std::size_t>(n);
  return put_bytes(f, text, len) == len ? n : -1;
}

// ---- Position and state ---------------------------------------------------------------------

int fflush(File* f) {
  if (f->is_mem) return 0;
  if (f->rend != 0) {
    drop_read_ahead(f);
    return 0;
  }
  return flush_pending(f) ? 0 : kEOF;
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
  if (!flush_pending(f)) return -1;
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
  if (!f->is_mem && !flush_pending(f)) return kEOF;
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

void watch_text_copy(File* f) {
  f->watching = true;
  f->watch_after_cr = false;
  f->watched = TextCopyCheck{};
}

TextCopyCheck text_copy_check(const File* f) {
  return f->watched;
}

void set_write_through(File* f, bool on) {
  f->write_through = on;
}

void set_write_behind(File* f, bool on) {
  f->write_behind = on && !f->is_mem;
  f->not_behind = 0;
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

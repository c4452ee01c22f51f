// Reading a stream: bytes, lines and blocks, translated in text mode (CR LF as LF, the end of
// the file at a Ctrl-Z byte); the in-place window of an untranslated stream; and the watch of
// what a text copy of the bytes read would change.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/dos.h"
#include "dos/file.h"
#include "util/bytes.h"

namespace dos {
namespace {

using detail::fill;
using detail::kBufferSize;
using detail::kCtrlZ;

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
    f->saw_ctrl_z = true;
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

// fgets of an untranslated stream within the window: copies up to `room` bytes of the window
// to `out`, to the line feed and no further (by blocks up to the one with the line feed, then
// near the end of the window or of the room by memchr). Returns the bytes copied; `line_end`
// tells whether the last of them was the line feed.
std::size_t binary_line_run(const char* p, std::size_t room, char* out, bool& line_end) {
  std::size_t j = 0;
  line_end = false;
  while (room - j >= kBlock) {
    const std::size_t at = util::first_of_two(p + j, '\n', '\n', nullptr);
    if (at < kBlock) {
      util::copy_short(out + j, p + j, at + 1);
      line_end = true;
      return j + at + 1;
    }
    std::memcpy(out + j, p + j, kBlock);
    j += kBlock;
  }
  if (j < room) {
    const char* nl = static_cast<const char*>(std::memchr(p + j, '\n', room - j));
    const std::size_t take = nl ? static_cast<std::size_t>(nl - (p + j)) + 1 : room - j;
    std::memcpy(out + j, p + j, take);
    j += take;
    line_end = nl != nullptr;
  }
  return j;
}

// fgets of a text stream within the window: plain bytes up to the line feed, stopping before a
// CR or a Ctrl-Z (those are getc_slow's). As binary_line_run otherwise.
std::size_t text_line_run(const char* p, std::size_t room, char* out, bool& line_end) {
  line_end = false;
  for (std::size_t j = 0; j < room; ++j) {
    const char c = p[j];
    if (c == '\r' || c == static_cast<char>(kCtrlZ)) return j;
    out[j] = c;
    if (c == '\n') {
      line_end = true;
      return j + 1;
    }
  }
  return room;
}

void watch_read(File* f, const char* data, std::size_t n) {
  if (n == 0) return;
  f->watched.bytes += static_cast<long long>(n);
  // A line feed without a CR before it, or a Ctrl-Z: what a text copy would change.
  if (!f->watched.changes && util::first_bare_lf_or_ctrl_z(data, n, f->watch_after_cr) != n) {
    f->watched.changes = true;
  }
  if (!f->saw_ctrl_z && std::memchr(data, kCtrlZ, n) != nullptr) f->saw_ctrl_z = true;
  f->watch_after_cr = data[n - 1] == '\r';
}

// fread of an untranslated stream: the window, then large reads straight from the host.
std::size_t read_binary(char* out, std::size_t n, File* f) {
  std::size_t got = 0;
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

// fread of a text stream: the window is translated in bulk; a CR that ends it, a Ctrl-Z byte
// and the refills take getc_slow.
std::size_t read_text(char* out, std::size_t n, File* f) {
  std::size_t got = 0;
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

[[noreturn]] void consume_overrun(std::size_t n, std::size_t window) {
  std::fprintf(stderr, "dos::consume: %zu bytes asked of a window of %zu\n", n, window);
  std::abort();
}

}  // namespace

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
      bool line_end;
      const std::size_t j = f->text ? text_line_run(p, k, out + n, line_end)
                                    : binary_line_run(p, k, out + n, line_end);
      n += j;
      f->rpos += j;
      if (line_end) break;
      // The window used up (the slow path refills) or the line full; in text mode else a CR
      // or a Ctrl-Z, which the slow path takes.
      if (!f->text || j == k) continue;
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

std::string_view read_window(const File* f) {
  if (f->text || !f->readable || f->wlen != 0 || f->rpos >= f->rend) return {};
  return {f->buf + f->rpos, f->rend - f->rpos};
}

void consume(File* f, std::size_t n) {
  // Never past the window: a reader that asks for more has lost count of its bytes.
  const std::string_view window = read_window(f);
  if (n > window.size()) [[unlikely]]
    consume_overrun(n, window.size());
  f->rpos += n;
}

std::size_t fread(void* dst, std::size_t n, File* f) {
  char* out = static_cast<char*>(dst);
  return f->text ? read_text(out, n, f) : read_binary(out, n, f);
}

void watch_text_copy(File* f) {
  f->watching = true;
  f->watch_after_cr = false;
  f->watched = TextCopyCheck{};
  f->saw_ctrl_z = false;
}

TextCopyCheck text_copy_check(const File* f) {
  return f->watched;
}

}  // namespace dos

// Writing a stream: bytes, strings, blocks and formatted text, LF written as CR LF in text
// mode, through the buffer or (write-through) one host write a call.

#include <locale.h>
#if defined(__APPLE__)
#include <xlocale.h>
#endif

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "dos/dos.h"
#include "dos/file.h"
#include "util/bytes.h"

namespace dos {
namespace {

using detail::flush_pending;
using detail::host_write;
using detail::write_failed;

// Text-mode writing of [s, end) into [d, buf_end): each LF as CR LF. Stops when the source is
// used up or fewer than two bytes of room are left.
void translate_out(const char*& s, const char* end, char*& d, const char* buf_end) {
  util::lf_to_crlf(s, end, d, buf_end);
}

// Gets the stream ready for writing. False when it cannot be written.
bool prepare_write(File* f) {
  if (!f->writable) {
    errno = EBADF;
    f->error = true;
    return false;
  }
  if (f->rend != 0) detail::drop_read_window(f);
  return detail::ensure_buffer(f);
}

// A write-through write: the pending bytes first, then the call's bytes (translated) in one host
// write. Returns how many source bytes reached the file whole.
std::size_t put_through(File* f, const char* src, std::size_t n) {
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

// Untranslated bytes through the buffer; a run of at least a buffer's size with nothing pending
// goes to the host at once. Returns the source bytes written or buffered.
std::size_t put_binary(File* f, const char* src, std::size_t n) {
  std::size_t committed = 0;  // source bytes of this call written to the host
  std::size_t buffered = 0;   // source bytes of this call waiting in the buffer
  std::size_t i = 0;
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

// Text-mode bytes through the buffer, each LF as CR LF. As put_binary otherwise.
std::size_t put_text(File* f, const char* src, std::size_t n) {
  std::size_t committed = 0;
  std::size_t buffered = 0;
  std::size_t i = 0;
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
  if (f->write_through) return put_through(f, src, n);
  return f->text ? put_text(f, src, n) : put_binary(f, src, n);
}

locale_t c_locale() {
  static locale_t loc = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

}  // namespace

int fputc(int c, File* f) {
  unsigned char ch = static_cast<unsigned char>(c);
  if (!f->write_through && f->rend == 0 && f->buf != nullptr && f->writable &&
      f->wlen + 2 <= f->cap) {
    if (ch == '\n' && f->text) f->buf[f->wlen++] = '\r';
    f->buf[f->wlen++] = static_cast<char>(ch);
    if (f->wlen == f->cap && !detail::flush_pending(f)) return kEOF;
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

void set_write_through(File* f, bool on) {
  f->write_through = on;
}

void set_write_behind(File* f, bool on) {
  f->write_behind = on && !f->is_mem;
  f->not_behind = 0;
}

}  // namespace dos

// Byte-level helpers of the hot loops: finding the first of two bytes in a block, copying a
// few bytes without a call, and the line ends of DOS text (CR LF read as LF, LF written as
// CR LF, what a text copy must change).
//
// first_of_two looks at a block of kBlock bytes: sixteen with SSE2, eight in a 64-bit word
// elsewhere. The line-end helpers have a byte-wise form and an SSE2 one that goes a block of
// sixteen to sixty-four bytes at a time and leaves the last few bytes to the byte-wise form. Every
// form is compiled where it can be, so that a test compares them.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace util {

// The index of the first byte of the 8 bytes at `p` that is `a` or `b`, or 8 when there is
// none; the 8 bytes are also stored at `store_to` unless that is null.
inline std::size_t first_of_two_word(const char* p, char a, char b, char* store_to) {
  // Marks the bytes of a word equal to c: the usual test for a zero byte. The mark of the least
  // significant such byte is exact; marks above it may be false.
  const auto marks_of = [](std::uint64_t w, char c) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    const std::uint64_t x = w ^ (kOnes * static_cast<unsigned char>(c));
    return (x - kOnes) & ~x & (kOnes << 7);
  };
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  if (store_to != nullptr) std::memcpy(store_to, &w, 8);
  const std::uint64_t marks = marks_of(w, a) | marks_of(w, b);
  if (marks == 0) return 8;
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
  }
  std::size_t i = 0;
  while (p[i] != a && p[i] != b) ++i;
  return i;
}

#if defined(__SSE2__)
// The same over the 16 bytes at `p`: the index of the first `a` or `b`, or 16.
inline std::size_t first_of_two_sse2(const char* p, char a, char b, char* store_to) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  if (store_to != nullptr) _mm_storeu_si128(reinterpret_cast<__m128i*>(store_to), v);
  const __m128i hits =
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(a)), _mm_cmpeq_epi8(v, _mm_set1_epi8(b)));
  const unsigned marks = static_cast<unsigned>(_mm_movemask_epi8(hits));
  return marks == 0 ? 16 : static_cast<std::size_t>(std::countr_zero(marks));
}

inline constexpr std::size_t kBlock = 16;
inline std::size_t first_of_two(const char* p, char a, char b, char* store_to) {
  return first_of_two_sse2(p, a, b, store_to);
}
#else
inline constexpr std::size_t kBlock = 8;
inline std::size_t first_of_two(const char* p, char a, char b, char* store_to) {
  return first_of_two_word(p, a, b, store_to);
}
#endif

// Copies `n` bytes and writes no byte after them. Up to 16 bytes, as good as every name and
// the rest of most lines, go as two words that overlap, without a call.
inline void copy_short(char* d, const char* s, std::size_t n) {
  if (n > 16) {
    std::memcpy(d, s, n);
  } else if (n >= 8) {
    std::uint64_t head;
    std::uint64_t tail;
    std::memcpy(&head, s, 8);
    std::memcpy(&tail, s + n - 8, 8);
    std::memcpy(d, &head, 8);
    std::memcpy(d + n - 8, &tail, 8);
  } else if (n >= 4) {
    std::uint32_t head;
    std::uint32_t tail;
    std::memcpy(&head, s, 4);
    std::memcpy(&tail, s + n - 4, 4);
    std::memcpy(d, &head, 4);
    std::memcpy(d + n - 4, &tail, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) d[i] = s[i];
  }
}

inline constexpr char kCtrlZ = 26;  // ends a DOS text file

// Text read from a DOS text file: a CR LF pair becomes LF, a CR that another byte follows stays
// as it is. Translates [in, in_end) into [out, out_end) and stops before a Ctrl-Z byte, before
// a CR that is the last byte of the input (its LF may come with the next block), and when
// either side is used up; `in` and `out` are left where it stopped.
inline void crlf_to_lf_scalar(const char*& in, const char* in_end, char*& out,
                              const char* out_end) {
  const char* p = in;
  char* o = out;
  while (p != in_end && o != out_end) {
    const char c = *p;
    if (c == kCtrlZ) break;
    if (c == '\r') {
      if (in_end - p < 2) break;
      if (p[1] == '\n') {
        *o++ = '\n';
        p += 2;
        continue;
      }
    }
    *o++ = c;
    ++p;
  }
  in = p;
  out = o;
}

// Text written to a DOS text file: each LF as CR LF. Translates [in, in_end) into
// [out, out_end) and stops when the input is used up or fewer than two bytes of room are left.
inline void lf_to_crlf_scalar(const char*& in, const char* in_end, char*& out,
                              const char* out_end) {
  const char* s = in;
  char* d = out;
  while (s != in_end && out_end - d >= 2) {
    if (*s == '\n') *d++ = '\r';
    *d++ = *s++;
  }
  in = s;
  out = d;
}

// What a copy from a text stream to a text stream changes: the index of the first byte of
// [p, p + n) that is a LF no CR precedes (`after_cr`: the byte before p is a CR), which gets a CR
// before it, or a Ctrl-Z, where the text ends; n when there is none.
inline std::size_t first_bare_lf_or_ctrl_z_scalar(const char* p, std::size_t n, bool after_cr) {
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] == kCtrlZ) return i;
    if (p[i] == '\n' && !(i == 0 ? after_cr : p[i - 1] == '\r')) return i;
  }
  return n;
}

#if defined(__SSE2__)
// crlf_to_lf sixty-four bytes at a time: the CRs, LFs and Ctrl-Z bytes of the block as bits,
// then the bytes between the CRs of the pairs copied sixteen at a time. Loads and stores may go
// up to 79 bytes past `in` and `out`, within `in_end` and `out_end`.
inline void crlf_to_lf_sse2(const char*& in, const char* in_end, char*& out, const char* out_end) {
  const char* p = in;
  char* o = out;
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
  const auto bits = [](__m128i v, __m128i c, int at) {
    return static_cast<std::uint64_t>(
               static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c))))
           << at;
  };
  const auto copy = [](char* to, const char* from, std::size_t n) {
    for (std::size_t k = 0; k < n; k += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)));
    }
  };
  while (in_end - p >= 80 && out_end - o >= 80) {
    std::uint64_t crs = 0;
    std::uint64_t lfs = 0;
    std::uint64_t zs = 0;
    for (int k = 0; k < 64; k += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
      crs |= bits(v, cr, k);
      lfs |= bits(v, lf, k);
      zs |= bits(v, ctrl_z, k);
    }
    if ((crs | zs) == 0) {
      copy(o, p, 64);
      p += 64;
      o += 64;
      continue;
    }
    std::size_t limit = 64;
    if (zs != 0) {
      limit = static_cast<std::size_t>(std::countr_zero(zs));
      crs &= (std::uint64_t{1} << limit) - 1;
    }
    // The CRs that a LF follows, the one at byte 63 by the byte after the block.
    std::uint64_t pairs = crs & ((lfs >> 1) | (p[64] == '\n' ? std::uint64_t{1} << 63 : 0));
    const char* from = p;
    for (; pairs != 0; pairs &= pairs - 1) {
      const char* const pair = p + std::countr_zero(pairs);
      copy(o, from, static_cast<std::size_t>(pair - from));
      o += pair - from;
      from = pair + 1;
    }
    copy(o, from, static_cast<std::size_t>(p + limit - from));
    o += p + limit - from;
    p += limit;
    if (zs != 0) break;
  }
  crlf_to_lf_scalar(p, in_end, o, out_end);
  in = p;
  out = o;
}

// lf_to_crlf sixteen bytes at a time: each block is stored whole, and at each LF a CR is put and
// the rest of the block stored one place to the right (a load of sixteen bytes from the LF on,
// or, where those would pass `in_end`, the few bytes left). Stores may go up to 47 bytes past
// `out`, within `out_end`.
inline void lf_to_crlf_sse2(const char*& in, const char* in_end, char*& out, const char* out_end) {
  const char* s = in;
  char* d = out;
  const __m128i lf = _mm_set1_epi8('\n');
  while (in_end - s >= 16 && out_end - d >= 48) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
    std::size_t added = 0;
    for (unsigned lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf))); lfs != 0;
         lfs &= lfs - 1) {
      const std::size_t j = static_cast<std::size_t>(std::countr_zero(lfs));
      char* const at = d + j + added;
      *at = '\r';
      if (in_end - (s + j) >= 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 1),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j)));
      } else {
        std::memmove(at + 1, s + j, 16 - j);
      }
      ++added;
    }
    s += 16;
    d += 16 + added;
  }
  lf_to_crlf_scalar(s, in_end, d, out_end);
  in = s;
  out = d;
}

// first_bare_lf_or_ctrl_z thirty-two bytes at a time; each byte is compared with the one before
// it, loaded one place to the left.
inline std::size_t first_bare_lf_or_ctrl_z_sse2(const char* p, std::size_t n, bool after_cr) {
  if (n == 0) return 0;
  if (p[0] == kCtrlZ || (p[0] == '\n' && !after_cr)) return 0;
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
  const auto stops = [&](const char* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at - 1));
    const __m128i bare = _mm_andnot_si128(_mm_cmpeq_epi8(before, cr), _mm_cmpeq_epi8(v, lf));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(bare, _mm_cmpeq_epi8(v, ctrl_z))));
  };
  std::size_t i = 1;
  for (; n - i >= 32; i += 32) {
    const unsigned found = stops(p + i) | stops(p + i + 16) << 16;
    if (found != 0) return i + static_cast<std::size_t>(std::countr_zero(found));
  }
  return i + first_bare_lf_or_ctrl_z_scalar(p + i, n - i, p[i - 1] == '\r');
}

inline void crlf_to_lf(const char*& in, const char* in_end, char*& out, const char* out_end) {
  crlf_to_lf_sse2(in, in_end, out, out_end);
}
inline void lf_to_crlf(const char*& in, const char* in_end, char*& out, const char* out_end) {
  lf_to_crlf_sse2(in, in_end, out, out_end);
}
inline std::size_t first_bare_lf_or_ctrl_z(const char* p, std::size_t n, bool after_cr) {
  return first_bare_lf_or_ctrl_z_sse2(p, n, after_cr);
}
#else
inline void crlf_to_lf(const char*& in, const char* in_end, char*& out, const char* out_end) {
  crlf_to_lf_scalar(in, in_end, out, out_end);
}
inline void lf_to_crlf(const char*& in, const char* in_end, char*& out, const char* out_end) {
  lf_to_crlf_scalar(in, in_end, out, out_end);
}
inline std::size_t first_bare_lf_or_ctrl_z(const char* p, std::size_t n, bool after_cr) {
  return first_bare_lf_or_ctrl_z_scalar(p, n, after_cr);
}
#endif

}  // namespace util

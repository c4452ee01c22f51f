// Byte-level helpers of the hot loops: finding the first of two bytes in a block, and copying a
// few bytes without a call.
//
// first_of_two looks at a block of kBlock bytes: sixteen with SSE2, eight in a 64-bit word
// elsewhere. Both forms are always compiled where they can be, so that a test compares them.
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

}  // namespace util

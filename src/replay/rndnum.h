// The number texts of the dump, written straight into a buffer: printf's %d and %u of the
// record fields, and its %.5g in the C locale, byte for byte. Each writer needs kNumberRoom
// bytes of room at `out` (it may store beyond the text it writes, never beyond that room) and
// returns the end of its text.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tavrek {

inline constexpr std::size_t kNumberRoom = 32;  // more than any %d, %u or %.5g needs

namespace numtext {

// "00" to "99".
inline constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline void put_pair(char* out, unsigned v) {
  std::memcpy(out, kPairs + 2 * v, 2);
}

// Texts are put together in the bytes of a word, the first character in the lowest byte.
inline std::uint16_t pair_word(unsigned v) {
  return static_cast<std::uint16_t>(kPairs[2 * v] | kPairs[2 * v + 1] << 8);
}
inline void store8(char* out, std::uint64_t w) {
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  std::memcpy(out, &w, 8);
}

// Exactly representable powers of ten, 10^0 to 10^22.
inline constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// floor(e2 * log10(2)) for the binary exponents of the fast path.
constexpr int floor_log10_pow2(int e2) {
  return (e2 * 78913) >> 18;
}

// Binary exponents (of a value in [2^e2, 2^(e2+1))) that the fast path of put_g5 takes: their
// decimal exponents stay within -18 to 25, so that every scale factor 10^k below is exact.
inline constexpr int kFastMinExp2 = -59;
inline constexpr int kFastMaxExp2 = 85;

char* put_g5_general(char* out, double v);
char* put_uint_general(char* out, std::uint32_t v);

}  // namespace numtext

// %u.
inline char* put_uint(char* out, std::uint32_t v) {
  using numtext::put_pair;
  if (v < 100) {
    if (v < 10) {
      *out = static_cast<char>('0' + v);
      return out + 1;
    }
    put_pair(out, v);
    return out + 2;
  }
  if (v < 10000) {
    unsigned hi = v / 100, lo = v % 100;
    if (hi < 10) {
      *out = static_cast<char>('0' + hi);
      put_pair(out + 1, lo);
      return out + 3;
    }
    put_pair(out, hi);
    put_pair(out + 2, lo);
    return out + 4;
  }
  return numtext::put_uint_general(out, v);
}

// %d.
inline char* put_int(char* out, std::int32_t v) {
  *out = '-';
  std::uint32_t magnitude = static_cast<std::uint32_t>(v);
  if (v < 0) {
    magnitude = 0u - magnitude;
    ++out;
  }
  return put_uint(out, magnitude);
}

// %.5g. The common range (about 1.7e-18 to 7.7e25) takes the exact fast path below; zero,
// subnormals, infinities, NaN, values outside that range and the rare value too close to a
// rounding tie to decide go to std::to_chars, which gives printf's text for every double.
//
// Why the fast path is exact. Let a = |v| and E its binary exponent, so 2^E <= a < 2^(E+1),
// and e = floor(E log10 2); then 10^e <= a < 10^(e+2), so the decimal exponent of a is e or
// e+1. With k = 4 - e the scaled value t = a * 10^k lies in [10^4, 2 * 10^5); 10^|k| is exact
// (|k| <= 22), so y = a * 10^k (or a / 10^-k) is t correctly rounded: |y - t| <= ulp(y) / 2.
// Rounding is monotonic and 10^5 is a double, so y > 10^5 only when t > 10^5; then the
// exponent is e+1 and y is computed again with k - 1, which puts t in [10^4, 10^5]. Now y is
// below 2^17, ulp(y) <= 2^-36, and the five digits are t rounded to an integer, ties to even:
// floor(y) and f = y - floor(y) are exact, and when |f - 1/2| > 2^-30 (far more than the
// error of y) t lies on the same side of floor(y) + 1/2 as y, so rounding y to the nearest
// integer rounds t the same way. Otherwise the value goes to the general path. A result of
// 10^5 is 1.0000 at the next exponent, which is what rounding t / 10 gives as well.
inline char* put_g5(char* out, double v) {
  using namespace numtext;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  const int e2 = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
  if (static_cast<unsigned>(e2 - kFastMinExp2) > static_cast<unsigned>(kFastMaxExp2 - kFastMinExp2))
    return put_g5_general(out, v);
  const double a = std::fabs(v);
  int e = floor_log10_pow2(e2);
  int k = 4 - e;
  double y = k >= 0 ? a * kPow10[k] : a / kPow10[-k];
  if (y > 1e5) {
    ++e;
    --k;
    y = k >= 0 ? a * kPow10[k] : a / kPow10[-k];
  }
  std::uint32_t n = static_cast<std::uint32_t>(y);
  const double f = y - static_cast<double>(n);
  if (std::fabs(f - 0.5) <= 0x1p-30) return put_g5_general(out, v);
  n += f > 0.5;
  if (n == 100000) {
    n = 10000;
    ++e;
  }

  out[0] = '-';
  out += bits >> 63;
  // The five digits in a word (built in a register: pieces stored one by one and then read
  // back whole would stall the load), and how many are left once trailing zeros
  // go: the highest byte that differs from '0', the first digit never being one.
  const unsigned hi = n / 100, lo = n % 100;
  const std::uint64_t d =
      pair_word(hi / 10) | std::uint64_t{'0' + hi % 10} << 16 | std::uint64_t{pair_word(lo)} << 24;
  const int sig = (std::bit_width((d ^ 0x3030303030) & 0xffffffffff) + 7) / 8;

  if (e < 0 && e >= -4) {  // 0.000ddddd
    std::memcpy(out, "0.000000", 8);
    char* digits = out + 1 - e;
    store8(digits, d);
    return digits + sig;
  }
  if (e >= 0 && e <= 4) {  // ddddd with a point after e + 1 digits, when digits follow it
    store8(out, d);
    if (sig <= e + 1) return out + e + 1;
    out[e + 1] = '.';
    store8(out + e + 2, d >> (8 * (e + 1)));
    return out + sig + 1;
  }
  // d.dddde+XX
  const std::uint64_t point = (d & 0xff) | ('.' << 8) | (d & 0xffffffff00) << 8;
  store8(out, point);
  out += sig > 1 ? sig + 1 : 1;
  out[0] = 'e';
  out[1] = e < 0 ? '-' : '+';
  put_pair(out + 2, static_cast<unsigned>(e < 0 ? -e : e));  // |e| <= 25 here
  return out + 4;
}

}  // namespace tavrek

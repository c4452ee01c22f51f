// The number texts of the dump, written straight into a buffer: printf's %d and %u of the
// record fields, and its %.5g in the C locale, byte for byte. Each writer needs kNumberRoom
// bytes of room at `out` (it may store beyond the text it writes, never beyond that room) and
// returns the end of its text.
#pragma once

#include <array>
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
inline void store8(char* out, std::uint64_t w) {
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  std::memcpy(out, &w, 8);
}
inline void store4(char* out, std::uint32_t w) {
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap32(w);
  std::memcpy(out, &w, 4);
}

// Exactly representable powers of ten, 10^0 to 10^22, and the factors of put_g5 made of them:
// 10^k * 2^32 to multiply by, 10^k * 2^-32 to divide by.
inline constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
template <int Exp2>
constexpr auto scaled_pow10() {
  std::array<double, std::size(kPow10)> t{};
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = kPow10[i] * (Exp2 > 0 ? 0x1p32 : 0x1p-32);
  return t;
}
inline constexpr auto kScaleUp = scaled_pow10<32>();
inline constexpr auto kScaleDown = scaled_pow10<-32>();

// The texts of 0 to 9999 as four digits with leading zeros, in the bytes of a word.
inline constexpr auto kDigits4 = [] {
  std::array<std::uint32_t, 10000> t{};
  for (std::uint32_t v = 0; v < t.size(); ++v) {
    t[v] = (0x30 + v / 1000) | (0x30 + v / 100 % 10) << 8 | (0x30 + v / 10 % 10) << 16 |
           (0x30 + v % 10) << 24;
  }
  return t;
}();

// The text of n (10000 <= n < 100000) in the bytes 0 to 4 of a word.
inline std::uint64_t five_digits(std::uint32_t n) {
  const std::uint32_t first = n / 10000;
  return (0x30 + first) | std::uint64_t{kDigits4[n - 10000 * first]} << 8;
}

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

// %u: the text of a value below 10000 from the table without its leading zeros, with no
// branch on the number of digits.
inline char* put_uint(char* out, std::uint32_t v) {
  if (v >= 10000) return numtext::put_uint_general(out, v);
  const unsigned length = 1 + (v >= 10) + (v >= 100) + (v >= 1000);
  numtext::store4(out, numtext::kDigits4[v] >> (32 - 8 * length));
  return out + length;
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
// e+1. With k = 4 - e the scaled value t = a * 10^k lies in [10^4, 2 * 10^5). 10^|k| is exact
// (|k| <= 22), and so is 10^k * 2^32 (or 10^-k * 2^-32 to divide by), so y = a * 10^k * 2^32 is
// t * 2^32 correctly rounded: |y - t * 2^32| <= ulp(y) / 2, and y * 2^-32 is within 2^-37 of t
// once t < 2^17. Rounding is monotonic and 10^5 * 2^32 is a double, so y > 10^5 * 2^32 only
// when t > 10^5; then the exponent is e+1 and y is computed again with k - 1, which puts t in
// [10^4, 10^5]. Now y < 2^49 is truncated exactly to the integer m: its high bits are floor(y *
// 2^-32) and its low 32 bits F the first 32 bits of the fraction f. The five digits are t
// rounded to an integer, ties to even. When F >= 2^31 + 16, f >= 1/2 + 2^-28 and t lies above
// floor + 1/2 (the error of y being 2^-37 at most); when F < 2^31 - 16, t lies below it; either
// way (m + 2^31) >> 32 is t rounded. The values between, which a tie of t needs, go to the
// general path. A result of 10^5 is 1.0000 at the next exponent, which is what rounding t / 10
// gives as well.
inline char* put_g5(char* out, double v) {
  using namespace numtext;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  const int e2 = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
  if (static_cast<unsigned>(e2 - kFastMinExp2) > static_cast<unsigned>(kFastMaxExp2 - kFastMinExp2))
    return put_g5_general(out, v);
  const double a = std::fabs(v);
  int e = floor_log10_pow2(e2);
  int k = 4 - e;
  double y = k >= 0 ? a * kScaleUp[k] : a / kScaleDown[-k];
  if (y > 1e5 * 0x1p32) {
    ++e;
    --k;
    y = k >= 0 ? a * kScaleUp[k] : a / kScaleDown[-k];
  }
  const std::uint64_t m = static_cast<std::uint64_t>(static_cast<std::int64_t>(y));
  if (((m - (0x80000000 - 16)) & 0xffffffff) < 32) return put_g5_general(out, v);
  std::uint32_t n = static_cast<std::uint32_t>((m + 0x80000000) >> 32);
  if (n == 100000) {
    n = 10000;
    ++e;
  }

  out[0] = '-';
  out += bits >> 63;
  // The digits as text, and how many are left once trailing zeros go (the first digit is never
  // a zero).
  const std::uint64_t d = five_digits(n);
  const int sig = (71 - __builtin_clzll(d ^ 0x3030303030)) >> 3;

  if (e < 0 && e >= -4) {  // 0.000ddddd
    std::memcpy(out, "0.000000", 8);
    char* at = out + 1 - e;
    store8(at, d);
    return at + sig;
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
  put_pair(out + 2, static_cast<unsigned>(e < 0 ? -e : e));  // |e| <= 26 here
  return out + 4;
}

}  // namespace tavrek

#include "replay/rndnum.h"

#include <charconv>
#include <cstdio>

namespace tavrek::numtext {

// The fast path's guess of the decimal exponent is floor(e2 log10 2) on all its range:
// 10^e <= 2^e2 < 10^(e+1), compared as integers (both sides times 2^-e2 and 10^-e when
// those are negative).
static_assert([] {
  using Wide = unsigned __int128;
  auto power = [](Wide base, int n) {
    Wide p = 1;
    for (int i = 0; i < n; ++i) p *= base;
    return p;
  };
  for (int e2 = kFastMinExp2; e2 <= kFastMaxExp2; ++e2) {
    int e = floor_log10_pow2(e2);
    bool ok = e2 >= 0 ? power(10, e) <= power(2, e2) && power(2, e2) < power(10, e + 1)
                      : power(2, -e2) <= power(10, -e) && power(10, -e - 1) < power(2, -e2);
    if (!ok) return false;
  }
  return true;
}());

char* put_g5_general(char* out, double v) {
#if defined(__cpp_lib_to_chars)
  return std::to_chars(out, out + kNumberRoom, v, std::chars_format::general, 5).ptr;
#else
  // No floating-point to_chars in this library: the program never changes its locale from "C".
  return out + std::snprintf(out, kNumberRoom, "%.5g", v);
#endif
}

char* put_uint_general(char* out, std::uint32_t v) {
  if (v >= 100000) return std::to_chars(out, out + kNumberRoom, v).ptr;
  store8(out, five_digits(v));
  return out + 5;
}

}  // namespace tavrek::numtext

// Doubles on which the dump's %.5g is compared with printf's, for the test (a sample) and the
// formatter benchmark (the whole): random bit patterns, random values of the ranges replay
// files hold, every power of ten and its neighbours, the doubles nearest to each rounding
// boundary of five digits and around it, exact ties, the edges of the writer's fast path and
// the special values.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>

namespace g5values {

inline double from_text(const char* text) {
  return std::strtod(text, nullptr);
}

// Calls f(v) for each value of the set; `scale` multiplies the number of random values and of
// sampled boundaries (scale 1: about 1.3 million values).
template <class F>
void for_each_value(std::uint64_t seed, std::uint64_t scale, F&& f) {
  using limits = std::numeric_limits<double>;
  std::mt19937_64 rng(seed);
  auto both_signs = [&](double v) {
    f(v);
    f(-v);
  };
  auto with_neighbours = [&](double v, int ulps) {
    double up = v, down = v;
    both_signs(v);
    for (int i = 0; i < ulps; ++i) {
      up = std::nextafter(up, limits::infinity());
      down = std::nextafter(down, 0.0);
      both_signs(up);
      both_signs(down);
    }
  };

  // The special values.
  for (double v : {0.0, limits::denorm_min(), limits::min(), limits::max(), limits::infinity(),
                   limits::quiet_NaN(), limits::signaling_NaN(),
                   std::bit_cast<double>(std::uint64_t{0x7ff0000000000001}),
                   std::bit_cast<double>(std::uint64_t{0x7ffabcdef0123456}),
                   std::nextafter(limits::min(), 0.0)}) {
    both_signs(v);
  }
  // The edges of the fast path (binary exponents -59 to 85) and of the fixed form.
  for (double v : {std::ldexp(1.0, -59), std::ldexp(1.0, -60), std::ldexp(1.0, 86),
                   std::ldexp(1.0, 85), 1e-5, 1e-4, 1e5, 1e4, 9.99996e-5, 99999.5, 999995.0}) {
    with_neighbours(v, 4);
  }
  // Every power of ten, with neighbours.
  char text[64];
  for (int x = -324; x <= 308; ++x) {
    std::snprintf(text, sizeof text, "1e%d", x);
    with_neighbours(from_text(text), 3);
  }
  // The doubles nearest to the rounding boundaries (n + 1/2) * 10^(x-4) of five digits, and
  // their neighbours: every exponent, the boundary into the next exponent, random digits.
  for (int x = -324; x <= 308; ++x) {
    auto boundary = [&](unsigned n) {
      std::snprintf(text, sizeof text, "%u5e%d", n, x - 5);
      with_neighbours(from_text(text), 2);
    };
    boundary(99999);
    boundary(10000);
    for (std::uint64_t i = 0; i < 8 * scale; ++i) boundary(10000 + rng() % 90000);
  }
  // Exact ties (n + 1/2) * 10^s: from s = 0 up while they are exact, integers such as 123455000;
  // below 0 those with 5^-s dividing 2n + 1, such as 1234.25.
  for (std::uint64_t i = 0; i < 2000 * scale; ++i) {
    const std::uint64_t odd = 2 * (10000 + rng() % 90000) + 1;  // 2n + 1
    for (double tie = static_cast<double>(odd) / 2; tie < 0x1p53; tie *= 10) both_signs(tie);
    for (int s = 1; s <= 7; ++s) {
      std::uint64_t p5 = 1;
      for (int j = 0; j < s; ++j) p5 *= 5;
      const std::uint64_t multiple = (odd / p5) | 1;  // an odd multiple of 5^s near 2n + 1
      both_signs(static_cast<double>(multiple * p5) / static_cast<double>(2 * p5 << s));
    }
  }
  // Random bit patterns: every exponent, subnormals, NaN payloads.
  for (std::uint64_t i = 0; i < 300000 * scale; ++i) f(std::bit_cast<double>(rng()));
  // Random values of the ranges replay files hold: colours and shades in [0, 1) with 53 random
  // bits, ranges in [1, 2), small and large scaled ones, short decimals whose trailing zeros go.
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (std::uint64_t i = 0; i < 150000 * scale; ++i) {
    const double u = unit(rng);
    f(u);
    f(1 + u);
    f(std::ldexp(u, static_cast<int>(rng() % 40) - 20));
    f(static_cast<double>(rng() % 2000001) / static_cast<double>(1 + rng() % 100000));
    f(static_cast<double>(static_cast<std::int64_t>(rng() % 200001) - 100000) /
      std::pow(10.0, static_cast<double>(rng() % 8)));
  }
}

}  // namespace g5values

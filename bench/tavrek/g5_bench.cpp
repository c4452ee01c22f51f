// The formatter benchmark of tavrek's dump. Checks the dump's %.5g writer against printf on the
// whole value set of the tests (random bit patterns, the ranges of replay files, powers of ten,
// rounding boundaries, exact ties, special values) and on every value a replay file makes the
// dump print, and prints the number of differences; then times each formatter on the file's
// values: the dump's writer, std::to_chars, {fmt} (when built with it) and snprintf.
//
// usage: tavrek_g5_bench [--scale N] [--threads N] [FILE.rnd]
// --scale multiplies the random part of the value set (default 80: about 100 million values);
// --threads spreads the check (default 4). Without a file the timings use values drawn as the
// benchmark file's generator draws them. Exit status 1 when any text differs.
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "g5_values.h"
#include "replay/rndformat.h"
#include "replay/rndnum.h"
#if defined(TAVREK_HAVE_FMT)
#include <fmt/format.h>
#endif

namespace {

struct Difference {
  double v;
  std::string got, want;
};

struct Check {
  std::uint64_t values = 0;
  std::vector<Difference> differences;  // the first few
  std::uint64_t different = 0;

  void compare(double v) {
    ++values;
    char got[tavrek::kNumberRoom], want[64];
    const char* end = tavrek::put_g5(got, v);
    int n = std::snprintf(want, sizeof want, "%.5g", v);
    std::size_t length = static_cast<std::size_t>(end - got);
    if (length == static_cast<std::size_t>(n) && std::memcmp(got, want, length) == 0) return;
    if (++different <= 10) differences.push_back({v, std::string(got, length), want});
  }
};

// The doubles that the dump of `bytes` prints with %.5g, in its order.
std::vector<double> dump_values(const std::vector<std::uint8_t>& bytes) {
  std::vector<double> values;
  const std::uint8_t* p = bytes.data();
  const std::uint8_t* end = p + bytes.size();
  if (bytes.size() < tavrek::kHeaderSize + tavrek::kWriterSize + 18) return values;
  p += bytes[27] == 'W' ? tavrek::kHeaderSize + tavrek::kWriterSize : 28;
  const int level = p[1];
  p += 18;
  auto f64 = [&](std::size_t offset) { values.push_back(tavrek::load_f64(p + offset)); };
  while (p < end) {
    const std::uint8_t code = *p++;
    const std::size_t left = static_cast<std::size_t>(end - p);
    auto count = [&](std::size_t offset) {
      return static_cast<std::size_t>(std::max<int>(tavrek::load_i16(p + offset), 0));
    };
    std::size_t size = 0;
    switch (code) {
      case tavrek::kCmapEntry:
        size = 8;
        break;
      case tavrek::kPoly:
        if (left < 8) return values;
        size = 8 + 4 * count(6);
        break;
      case tavrek::kCrange:
        size = level >= 4 ? 50 : 42;
        if (left < size) return values;
        if (level >= 4) {
          f64(42);
        } else {
          values.push_back(tavrek::kDefaultAmb);
        }
        for (std::size_t offset : {0, 8, 18, 26, 34}) f64(offset);
        break;
      case tavrek::kCpoly: {
        if (left < 60) return values;
        const bool shaded = (tavrek::load_u16(p) & tavrek::kShadeFlag) != 0;
        const std::size_t n = count(58);
        size = 60 + (shaded ? 12 : 4) * n;
        if (left < size) return values;
        for (std::size_t i = 0; i < 7; ++i) f64(2 + 8 * i);
        for (std::size_t i = 0; shaded && i < n; ++i) f64(60 + 4 * n + 8 * i);
        break;
      }
      case tavrek::kPacket:
        if (left < 8) return values;
        size = 8 + count(6);
        break;
      default:
        break;
    }
    if (left < size) break;
    p += size;
  }
  return values;
}

// As the benchmark file's generator draws them: colours, shades and ranges in [0, 1), the
// upper ends of ranges in [1, 2).
std::vector<double> generated_values() {
  std::mt19937_64 rng(1);
  std::vector<double> values(12'000'000);
  for (std::size_t i = 0; i < values.size(); ++i) {
    double u = static_cast<double>(rng() >> 11) * 0x1p-53;
    values[i] = i % 40 == 0 ? 1 + u : u;
  }
  return values;
}

template <class Format>
double ns_per_value(const std::vector<double>& values, Format format) {
  std::vector<char> out(values.size() * 16 + 64);
  double best = 1e300;
  for (int run = 0; run < 3; ++run) {
    auto start = std::chrono::steady_clock::now();
    char* o = out.data();
    for (double v : values) {
      o = format(o, v);
      *o++ = ' ';
    }
    std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    // Keeps the texts from being optimised away.
    if (o == out.data()) std::abort();
    best = std::min(best, took.count() / static_cast<double>(values.size()));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t scale = 80;
  unsigned threads = 4;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--scale" && i + 1 < argc) {
      scale = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--threads" && i + 1 < argc) {
      threads = static_cast<unsigned>(std::max(1L, std::strtol(argv[++i], nullptr, 10)));
    } else if (arg[0] != '-' && file == nullptr) {
      file = argv[i];
    } else {
      std::fprintf(stderr, "usage: %s [--scale N] [--threads N] [FILE.rnd]\n", argv[0]);
      return 2;
    }
  }

  std::vector<double> values;
  if (file != nullptr) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot open %s\n", file);
      return 2;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    values = dump_values(bytes);
  } else {
    values = generated_values();
  }

  // The check: the value set spread over the threads (each with its own seed and share of the
  // random values), then the file's values.
  std::vector<Check> checks(threads + 1);
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      std::uint64_t share = (scale + threads - 1 - t) / threads;
      g5values::for_each_value(19 + t, share, [&](double v) { checks[t].compare(v); });
    });
  }
  for (double v : values) checks[threads].compare(v);
  for (auto& w : workers) w.join();
  std::uint64_t checked = 0, different = 0;
  for (const Check& c : checks) {
    checked += c.values;
    different += c.different;
    for (const Difference& d : c.differences) {
      std::printf("differs: %a: \"%s\", printf \"%s\"\n", d.v, d.got.c_str(), d.want.c_str());
    }
  }
  std::printf("checked %llu values against printf(\"%%.5g\") (%zu of them %s): %llu differ\n",
              static_cast<unsigned long long>(checked), values.size(),
              file != nullptr ? "the dump's values of the file" : "generated as the file's",
              static_cast<unsigned long long>(different));

  std::printf("ns a value, on the %zu values%s:\n", values.size(),
              file != nullptr ? " of the file" : "");
  std::printf("  dump's writer  %7.1f\n", ns_per_value(values, tavrek::put_g5));
  std::printf("  std::to_chars  %7.1f\n", ns_per_value(values, [](char* o, double v) {
                return std::to_chars(o, o + 32, v, std::chars_format::general, 5).ptr;
              }));
#if defined(TAVREK_HAVE_FMT)
  std::printf("  fmt {:.5g}     %7.1f\n", ns_per_value(values, [](char* o, double v) {
                return fmt::format_to_n(o, 32, "{:.5g}", v).out;
              }));
#else
  std::printf("  fmt {:.5g}     (not built with {fmt})\n");
#endif
  std::printf("  snprintf       %7.1f\n", ns_per_value(values, [](char* o, double v) {
                return o + std::snprintf(o, 32, "%.5g", v);
              }));
  return different == 0 ? 0 : 1;
}

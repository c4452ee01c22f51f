// Tests of the dump's number writers against printf: %.5g on a sample of the formatter
// benchmark's values, %d and %u on every 16-bit value and the edges of 32 bits.
#include "replay/rndnum.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "g5_values.h"

namespace {

std::string printf_text(const char* format, auto v) {
  char text[64];
  int n = std::snprintf(text, sizeof text, format, v);
  return std::string(text, static_cast<std::size_t>(n));
}

template <class Put, class V>
std::string written(Put put, V v) {
  char text[tavrek::kNumberRoom];
  return std::string(text, put(text, v));
}

TEST(NumberText, G5IsPrintfsG5) {
  std::uint64_t values = 0, differences = 0;
  g5values::for_each_value(19, 1, [&](double v) {
    ++values;
    std::string want = printf_text("%.5g", v);
    std::string got = written(tavrek::put_g5, v);
    if (got != want && ++differences <= 20) {
      ADD_FAILURE() << "bits " << std::hex << std::bit_cast<std::uint64_t>(v) << ": \"" << got
                    << "\", printf \"" << want << "\"";
    }
  });
  EXPECT_EQ(differences, 0u) << "of " << values;
}

// Texts whose every form is known: the point, trailing zeros, the exponent forms, the carry
// into the next exponent, ties to even, the special values.
TEST(NumberText, G5Forms) {
  const struct {
    double v;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.0, "1"},
      {0.5, "0.5"},
      {0.12345, "0.12345"},
      {0.000123456, "0.00012346"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {9.99996e-5, "0.0001"},
      {12345.0, "12345"},
      {99999.5, "1e+05"},
      {123456, "1.2346e+05"},
      {1e100, "1e+100"},
      {-2.5e-300, "-2.5e-300"},
      {12345.5, "12346"},
      {12344.5, "12344"},
      {1234.25, "1234.2"},
      {123455000.0, "1.2346e+08"},
      {1e22, "1e+22"},
      {7.5e25, "7.5e+25"},
      {-1.5e-18, "-1.5e-18"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(written(tavrek::put_g5, c.v), c.text) << c.text;
  EXPECT_EQ(written(tavrek::put_g5, std::numeric_limits<double>::quiet_NaN()),
            printf_text("%.5g", std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(written(tavrek::put_g5, -std::numeric_limits<double>::quiet_NaN()),
            printf_text("%.5g", -std::numeric_limits<double>::quiet_NaN()));
}

TEST(NumberText, IntegersAsPrintf) {
  for (int v = -32768; v <= 65535; ++v) {
    ASSERT_EQ(written(tavrek::put_int, v), printf_text("%d", v));
    if (v >= 0) {
      ASSERT_EQ(written(tavrek::put_uint, static_cast<unsigned>(v)), printf_text("%u", v));
    }
  }
  for (int v : {INT_MIN, INT_MIN + 1, -100000, -99999, 99999, 100000, 999999, INT_MAX}) {
    EXPECT_EQ(written(tavrek::put_int, v), printf_text("%d", v));
  }
  for (unsigned v : {99999u, 100000u, 4294967295u}) {
    EXPECT_EQ(written(tavrek::put_uint, v), printf_text("%u", v));
  }
}

}  // namespace

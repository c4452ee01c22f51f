// Default texts of parameters: "%g" of the single-precision value widened.
#include "catalog/convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

#include "slo/slo.h"

namespace {

// The reference text. "%g" keeps six significant digits, so 3.14159265f gives "3.14159"; the 64
// bytes are ample for that form.
std::string printf_g(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

// The default is the record's own value array, so the record has to stay alive until default_text
// returns.
std::string scalar_text(float v) {
  slo_visdef record;
  record.type = SLO_TYPE_SCALAR;
  record.value[0] = v;
  record.default_value = record.value;
  return default_text(record);
}

TEST(DefaultText, FormsOfEachType) {
  slo_visdef record;
  record.type = SLO_TYPE_COLOR;
  record.value[0] = 1;
  record.value[1] = 0.5f;
  record.value[2] = 0.25f;
  EXPECT_EQ(default_text(record), "");  // no default
  record.default_value = record.value;
  EXPECT_EQ(default_text(record), "1,0.5,0.25");
  record.type = SLO_TYPE_POINT;
  EXPECT_EQ(default_text(record), "1,0.5,0.25");
  record.type = SLO_TYPE_STRING;
  record.default_value = "wood";
  EXPECT_EQ(default_text(record), "wood");
  // default_value still holds "wood" here, so the empty text comes from the type alone.
  record.type = SLO_TYPE_SURFACE;
  EXPECT_EQ(default_text(record), "");
  // The list straddles the points where "%g" changes form: 100000 stays "100000" but 1e6 becomes
  // "1e+06", 0.0001 stays but 1e-5 becomes "1e-05".
  for (float v : {0.5f, 1.0f, 0.25f, 100000.0f, 1e6f, 1e-5f, 0.0001f, -0.0f, 0.1f, 3.14159265f,
                  std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::max(),
                  std::numeric_limits<float>::denorm_min()}) {
    EXPECT_EQ(scalar_text(v), printf_g(v)) << v;
  }
}

TEST(DefaultText, ScalarTextIsPrintfsG) {
  // A fixed seed repeats the same bit patterns on each run.
  std::mt19937 rng(7);
  for (int i = 0; i < 200000; ++i) {
    const std::uint32_t bits = rng();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    ASSERT_EQ(scalar_text(v), printf_g(v)) << bits;
  }
}

}  // namespace

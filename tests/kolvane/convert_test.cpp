// The conversion of shaders into catalog entries: what read_slo makes of a file, and the default
// texts of parameters ("%g" of the single-precision value widened).
#include "kolvane/convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "slo/slo.h"
#include "slo/slo_builder.h"
#include "slo/slostate.h"
#include "support/e2e.h"

namespace {

std::string printf_g(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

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
  record.type = SLO_TYPE_SURFACE;
  EXPECT_EQ(default_text(record), "");
  for (float v : {0.5f, 1.0f, 0.25f, 100000.0f, 1e6f, 1e-5f, 0.0001f, -0.0f, 0.1f, 3.14159265f,
                  std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::max(),
                  std::numeric_limits<float>::denorm_min()}) {
    EXPECT_EQ(scalar_text(v), printf_g(v)) << v;
  }
}

TEST(DefaultText, ScalarTextIsPrintfsG) {
  std::mt19937 rng(7);
  for (int i = 0; i < 200000; ++i) {
    const std::uint32_t bits = rng();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    ASSERT_EQ(scalar_text(v), printf_g(v)) << bits;
  }
}

// Values met again, also ones that share a place among the texts kept, give their own text.
TEST(DefaultText, RepeatedValuesKeepTheirText) {
  std::mt19937 rng(9);
  std::vector<float> values = {0.0f,
                               -0.0f,
                               1.0f,
                               0.5f,
                               std::numeric_limits<float>::quiet_NaN(),
                               -std::numeric_limits<float>::infinity()};
  for (int i = 0; i < 2000; ++i) {
    const std::uint32_t bits = rng();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    values.push_back(v);
  }
  for (int round = 0; round < 3; ++round) {
    for (float v : values) ASSERT_EQ(scalar_text(v), printf_g(v)) << v;
  }
}

// Each answer of read_slo, with the current shader it leaves and what it prints: an entry
// stays current and in the bucket for the caller to write; a duplicate and a rejected shader
// leave no current shader and the bucket as it was.
TEST(ReadSlo, AnswersWhatBecameOfTheFile) {
  e2e::TempDir dir;
  dir.write("plastic.slo",
            SloBuilder("plastic", SloBuilder::surface).param_float("Ks", 0.5f).text());
  dir.write("again.slo", SloBuilder("plastic", SloBuilder::light).text());
  dir.write("vignette.slo", SloBuilder("vignette", SloBuilder::imager).text());
  dir.write("bad.slo", "not a shader\n");
  SloState reader;
  const SloState::Scope use_reader(reader);
  ASSERT_EQ(Slo_SetPath(dir.path().c_str()), TgOk);

  run_state rs;
  struct row {
    const char* base;
    read_result result;
    const char* out;
    const char* err;
  };
  const row rows[] = {
      {"plastic", read_result::entry, "", ""},
      {"again", read_result::duplicate,
       "***\tDuplicate shader `plastic' (ignored):\n\toriginally from src\\plastic.slo\n"
       "\tduplicated in src\\again.slo\n\n",
       ""},
      {"vignette", read_result::rejected, "",
       "***\tIllegal shader type `imager' from vignette.slo (ignored)\n"},
      {"bad", read_result::no_shader, "", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.base);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const read_result got = read_slo(rs, r.base, std::string("src/") + r.base + ".slo");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), r.err);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), r.out);
    EXPECT_EQ(got, r.result);
    if (r.result == read_result::entry) {
      const catalog::catalog_shader* s = rs.catalog.current_shader();
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->name, "plastic");
      EXPECT_EQ(s->type, catalog::kShaderSurface);
      ASSERT_EQ(s->parameters.size(), 1u);
      EXPECT_EQ(s->parameters[0].type, catalog::kParamScalar);
      EXPECT_EQ(s->parameters[0].default_text, "0.5");
      rs.catalog.discard_current_shader();  // as written
    } else {
      EXPECT_EQ(rs.catalog.current_shader(), nullptr);
    }
  }
  const std::vector<catalog::catalog_shader> chain = rs.catalog.bucket_chain(15);  // 'p'
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(chain[0].type, catalog::kShaderSurface);
  EXPECT_EQ(chain[0].source, "src/plastic.slo");
  EXPECT_TRUE(rs.catalog.bucket_chain(21).empty());  // 'v'
}

}  // namespace

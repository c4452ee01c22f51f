// The state of the file-access layer: the entry points work on the state in use, and there is
// none without a scope.
#include "tg/tgstate.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "dos/dos.h"
#include "tg/slolib.h"
#include "tg/tgshader.h"

namespace {

void scan(const char* text) {
  scan_defaults(dos::memopen(text, "rb"));
}

TEST(TgStateScope, EntryPointsNeedAStateInUse) {
  dos::File* f = nullptr;
  EXPECT_THROW(TgInitialize(), std::logic_error);
  EXPECT_THROW(TgCleanup(), std::logic_error);
  EXPECT_THROW(TgSafeDefault("k"), std::logic_error);
  EXPECT_THROW(TgRefDefault("/shaderlib", "x", nullptr), std::logic_error);
  EXPECT_THROW(TgGetDefault("k", nullptr), std::logic_error);
  EXPECT_THROW(MSDOSMapFile("long_file_name.slo"), std::logic_error);
  EXPECT_THROW(TgShaderInit(), std::logic_error);
  EXPECT_THROW(TgShaderPathChange("x"), std::logic_error);
  EXPECT_THROW(TgShaderOpen("x.slo", 1, &f), std::logic_error);
  EXPECT_THROW(ShaderOpen("x", &f, ".slo"), std::logic_error);
  EXPECT_EQ(f, nullptr);
  // What keeps nothing needs no state.
  EXPECT_EQ(hashpjw("a"), 97);
  EXPECT_EQ(trimname("abcdefghi.slo"), std::optional<std::string>("abcdefgh.slo"));
  EXPECT_EQ(cmpcase("a", "a"), 0);
}

TEST(TgStateScope, ScopesNestAndGiveBackTheStateBefore) {
  TgState outer;
  TgState inner;
  {
    const TgState::Scope use_outer(outer);
    scan("k outer\n");
    ASSERT_EQ(TgShaderPathChange("outer_dir"), TgOk);
    const char* outer_value = TgSafeDefault("k");
    const char* outer_name = MSDOSMapFile("outer_long_name.slo");
    {
      const TgState::Scope use_inner(inner);
      EXPECT_EQ(TgSafeDefault("k"), nullptr);
      EXPECT_EQ(TgShaderPathInForce(), nullptr);
      scan("k inner\n");
      EXPECT_STREQ(TgSafeDefault("k"), "inner");
    }
    EXPECT_EQ(TgSafeDefault("k"), outer_value);
    EXPECT_STREQ(outer_value, "outer");
    EXPECT_STREQ(TgShaderPathInForce(), "outer_dir");
    EXPECT_EQ(MSDOSMapFile("outer_long_name.slo"), outer_name);
  }
  EXPECT_THROW(TgSafeDefault("k"), std::logic_error);
  // A state keeps what it read while out of use.
  const TgState::Scope again(inner);
  EXPECT_STREQ(TgSafeDefault("k"), "inner");
}

}  // namespace

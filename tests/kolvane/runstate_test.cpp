// The run's ends on a catalog error: the report the program prints, with the position of the
// parser of the old catalog, and the clean-up that each kind of error does or leaves undone.
#include "kolvane/runstate.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "kolvane/write_entry.h"
#include "support/e2e.h"

namespace {

// How a piece of the program ended and what it wrote to standard error.
struct outcome {
  bool ended = false;  // the run ended (RunExit)
  int status = -1;
  std::string err;
};

template <class F>
outcome run_capturing(F&& f) {
  std::fflush(stdout);
  testing::internal::CaptureStderr();
  outcome o;
  try {
    f();
  } catch (const RunExit& e) {
    o.ended = true;
    o.status = e.status;
  }
  std::fflush(stderr);
  o.err = testing::internal::GetCapturedStderr();
  return o;
}

class RunStateTest : public testing::Test {
 protected:
  void SetUp() override {
    rs_.dest_dir = dir_.path();
    ASSERT_TRUE(rs_.dir.open(dir_.path()));
    ASSERT_TRUE(rs_.catalog_dir.open(dir_.path()));
  }

  void begin(const char* name) {
    const catalog::Result<bool> made = rs_.catalog.begin_shader(3, name, "src.slo");
    ASSERT_TRUE(made.ok() && *made) << made.status().ToString();
  }

  e2e::TempDir dir_;
  run_state rs_;
};

TEST_F(RunStateTest, CorruptCatalogIsReportedAtTheParsersPositionAndAbandonsTheUpdate) {
  dir_.write("shaders.tmp", "x");
  rs_.temp_in_use = 1;
  dos::File* old = dos::memopen("(1 \"a\")\n)\n", "rt");
  ASSERT_NE(old, nullptr);
  rs_.parser.set_input(old);
  const outcome o = run_capturing([&] { check(rs_, rs_.parser.read_catalog_entry(rs_.catalog)); });
  rs_.parser.set_input(nullptr);
  dos::fclose(old);
  EXPECT_TRUE(o.ended);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "*** Error: syntax error on line 2, column 2 of shaders.txt.\n");
  EXPECT_FALSE(dir_.exists("shaders.tmp"));
}

TEST_F(RunStateTest, DuplicateCurrentShaderEndsTheRunWithoutCleanUp) {
  dir_.write("shaders.tmp", "x");
  rs_.temp_in_use = 1;
  begin("a");
  const outcome o = run_capturing([&] { check(rs_, rs_.catalog.begin_shader(3, "b", "src")); });
  EXPECT_TRUE(o.ended);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "*** Error: Duplicate current shader.\n");
  EXPECT_TRUE(dir_.exists("shaders.tmp"));
  EXPECT_EQ(rs_.catalog.current_shader_name(), "a");
}

// A failed write of a new catalog closes it and removes its temporary file; the report names
// the catalog being created.
TEST_F(RunStateTest, ShortWriteIsADiskError) {
  dir_.write("shaders.tmp", "");
  dir_.write("shaders.bak.tmp", "");
  rs_.creating_catalog = 1;
  rs_.backup.set(backup_state::copied);
  rs_.temp_file = dos::fopen("/dev/full", "wb");
  ASSERT_NE(rs_.temp_file, nullptr);
  dos::set_write_through(rs_.temp_file, true);
  begin("glossy");
  const outcome o = run_capturing([&] { write_entry(rs_, rs_.temp_file); });
  EXPECT_TRUE(o.ended);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "Disk error writing to " + dir_.path() +
                       "\\shaders.txt: " + std::strerror(ENOSPC) + "\n");
  EXPECT_EQ(rs_.writer.shader_count(), 0);
  EXPECT_FALSE(dir_.exists("shaders.tmp"));
  EXPECT_FALSE(dir_.exists("shaders.bak.tmp"));
  EXPECT_EQ(rs_.temp_file, nullptr);
  if (rs_.temp_file != nullptr) dos::fclose(rs_.temp_file);
}

}  // namespace

// Code texts, the operator table and the reader's reports.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "dos/dos.h"
#include "slo/slo.h"
#include "slo/sloerr.h"
#include "slo/slomisc.h"

namespace {

TEST(SloTexts, Types) {
  const char* want[] = {"unknown type", "point",          "color", "scalar",
                        "string",       "surface",        "light", "displacement",
                        "volume",       "transformation", "imager"};
  for (int code = 0; code <= 10; ++code) {
    EXPECT_STREQ(Slo_TypetoStr(static_cast<signed char>(code)), want[code]) << code;
  }
  for (signed char code : {11, 127, -1, -128}) {
    EXPECT_STREQ(Slo_TypetoStr(code), "unknown type") << int{code};
  }
}

TEST(SloTexts, StorageAndDetail) {
  EXPECT_STREQ(Slo_StortoStr(0), "unknown storage");
  EXPECT_STREQ(Slo_StortoStr(1), "constant");
  EXPECT_STREQ(Slo_StortoStr(4), "parameter");
  EXPECT_STREQ(Slo_StortoStr(5), "graphics state");
  EXPECT_STREQ(Slo_StortoStr(6), "unknown storage");
  EXPECT_STREQ(Slo_StortoStr(-2), "unknown storage");
  EXPECT_STREQ(Slo_DetailtoStr(0), "unknown detail");
  EXPECT_STREQ(Slo_DetailtoStr(1), "varying");
  EXPECT_STREQ(Slo_DetailtoStr(2), "uniform");
  EXPECT_STREQ(Slo_DetailtoStr(3), "unknown detail");
  EXPECT_STREQ(Slo_DetailtoStr(-1), "unknown detail");
}

TEST(SloOpTable, OneEntryPerName) {
  const int before = slo_opcount();
  const slo_opentry* a = Slo_OpLookup("_optable_a", "s");
  EXPECT_EQ(Slo_OpLookup("_optable_a", nullptr), a);
  const slo_opentry* upper = Slo_OpLookup("_OPTABLE_A", "s");
  EXPECT_NE(upper, a);
  EXPECT_EQ(slo_opcount(), before + 2);
  EXPECT_EQ(a->name, "_optable_a");
  EXPECT_EQ(a->attributes, 0);
}

TEST(SloOpTable, GrowsPast256NamesKeepingEveryEntry) {
  std::vector<const slo_opentry*> entries;
  for (int i = 0; i < 600; ++i) {
    entries.push_back(Slo_OpLookup(("_grow" + std::to_string(i)).c_str(), nullptr));
  }
  for (int i = 0; i < 600; ++i) {
    const std::string name = "_grow" + std::to_string(i);
    EXPECT_EQ(Slo_OpLookup(name.c_str(), nullptr), entries[i]);
    EXPECT_EQ(entries[i]->name, name);
  }
}

TEST(SloReports, FormatErrSetsTheErrorNumberOnlyWhenClear) {
  errno = 0;
  Slo_FormatErr("slo_GetSymbol", "s", "bad symbol definition");
  EXPECT_EQ(errno, 22);
  errno = ENOENT;
  Slo_FormatErr("slo_GetSymbol", nullptr, "bad symbol definition");
  EXPECT_EQ(errno, ENOENT);
}

TEST(SloReports, OutOfMemoryEndsTheRun) {
  testing::internal::CaptureStderr();
  int status = -1;
  try {
    Slo_OutofMem("slo_GetTables", "shader symbols", 65520);
  } catch (const dos::ProgramExit& e) {
    status = e.status;
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "slo_GetTables: out of memory (65520 bytes for shader symbols)\n");
  EXPECT_EQ(status, 1);
}

}  // namespace

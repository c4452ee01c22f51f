// Code texts, the operator table and the reader's reports.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "slo/slo.h"
#include "slo/sloerr.h"
#include "slo/slomisc.h"
#include "slo_test_util.h"

namespace {

using SloOperators = slotest::SloTest;
using SloReports = slotest::SloTest;

// These codes are numbered differently from the types written in a file: 3 names a scalar here,
// while a symbol line writes 4 for one. The index into the list is the code itself.
TEST(SloTexts, Types) {
  const char* want[] = {"unknown type", "point",          "color", "scalar",
                        "string",       "surface",        "light", "displacement",
                        "volume",       "transformation", "imager"};
  for (int code = 0; code <= 10; ++code) {
    EXPECT_STREQ(Slo_TypetoStr(static_cast<signed char>(code)), want[code]) << code;
  }
  // The argument is a signed char, so values below zero need the same fallback text as values
  // above 10.
  for (signed char code : {11, 127, -1, -128}) {
    EXPECT_STREQ(Slo_TypetoStr(code), "unknown type") << int{code};
  }
}

// Both ends of each range are probed. The storage codes are a numbering of their own too: a
// parameter is 4 here and 5 in a file.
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

// The first expectation needs the fixture to start with an empty operator table. Names are matched
// by case, and the second argument plays no part in the match.
TEST_F(SloOperators, OneEntryPerName) {
  EXPECT_EQ(slo_opcount(), 0);
  const slo_opentry* a = Slo_OpLookup("_optable_a", "s");
  EXPECT_EQ(Slo_OpLookup("_optable_a", nullptr), a);
  const slo_opentry* upper = Slo_OpLookup("_OPTABLE_A", "s");
  EXPECT_NE(upper, a);
  EXPECT_EQ(slo_opcount(), 2);
  EXPECT_EQ(a->name, "_optable_a");
  EXPECT_EQ(a->attributes, 0);
}

// The second pass compares pointers taken before the table grew. Operators of loaded shaders hold
// such pointers, so growth must not move an entry.
TEST_F(SloOperators, GrowsPast256NamesKeepingEveryEntry) {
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

TEST_F(SloReports, FormatErrSetsTheErrorNumberOnlyWhenClearAndKeepsTheReport) {
  EXPECT_STREQ(Slo_LastReport(), "");
  errno = 0;
  Slo_FormatErr("slo_GetSymbol", "s", "bad symbol definition");
  EXPECT_EQ(errno, 22);
  EXPECT_STREQ(Slo_LastReport(), "slo_GetSymbol: s: bad symbol definition");
  // An error number already set survives, while the report is still replaced. A null shader name
  // drops its part of the line.
  errno = ENOENT;
  Slo_FormatErr("slo_getline", nullptr, "Unexpected EOF");
  EXPECT_EQ(errno, ENOENT);
  EXPECT_STREQ(Slo_LastReport(), "slo_getline: Unexpected EOF");
  EXPECT_EQ(state.report.routine(), "slo_getline");
  EXPECT_EQ(state.report.shader_name(), "");
  EXPECT_EQ(state.report.message(), "Unexpected EOF");
}

TEST(SloOutOfMemory, IsAnExceptionCarryingTheReportLine) {
  try {
    Slo_OutofMem("slo_GetTables", "shader symbols", 65520);
    ADD_FAILURE() << "Slo_OutofMem returned";
  } catch (const slo::OutOfMemory& e) {
    EXPECT_STREQ(e.what(), "slo_GetTables: out of memory (65520 bytes for shader symbols)\n");
  }
}

}  // namespace

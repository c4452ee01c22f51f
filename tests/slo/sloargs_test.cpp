// The query interface on the active shader, and the defaults worked out for its parameters.
#include "slo/sloargs.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include "slo/slo.h"
#include "slo/slo_builder.h"
#include "slo_test_util.h"
#include "support/e2e.h"
#include "tg/tgshader.h"

namespace {

using slotest::set_text;
using S = SloBuilder;

using SloQuery = slotest::SloTest;

// Tests count on this order and these values: Ks is parameter 1, Kd is parameter 2, and the count
// is 2. Both 0.5 and 0.75 are exact in binary, so a float read back can be compared with plain
// equality.
std::string plastic() {
  return S("plastic", S::surface).param_float("Ks", 0.5).param_float("Kd", 0.75).text();
}

// Needs a state in use, since without one the queries throw instead of returning null or 0. Id 1
// and the name "Ks" are asked for because plastic() has both, so a shader that was still active
// would show up here.
void expect_no_active_shader() {
  EXPECT_EQ(Slo_GetName(), nullptr);
  EXPECT_EQ(Slo_GetType(), 0);
  EXPECT_EQ(Slo_GetNArgs(), 0);
  EXPECT_EQ(Slo_GetArgById(1), nullptr);
  EXPECT_EQ(Slo_GetArgByName("Ks"), nullptr);
}

// gtest builds a new fixture object for each test, so the SloState is new here and no earlier test
// can have left a shader behind.
TEST_F(SloQuery, NothingIsActiveAtStart) {
  expect_no_active_shader();
}

// The file on disk is "plastic.slo" but the shader is set as "plastic": the lookup supplies the
// extension and finds the directory through Slo_SetPath.
TEST_F(SloQuery, SetByNameAlongThePath) {
  e2e::TempDir dir;
  dir.write("plastic.slo", plastic());
  ASSERT_EQ(Slo_SetPath(dir.path().c_str()), TgOk);
  ASSERT_EQ(Slo_SetShader("plastic"), 0);
  EXPECT_STREQ(Slo_GetName(), "plastic");
  EXPECT_EQ(Slo_GetType(), SLO_TYPE_SURFACE);
  EXPECT_EQ(Slo_GetNArgs(), 2);
  Slo_EndShader();
  expect_no_active_shader();
}

TEST_F(SloQuery, SameNameTwiceReadsOnce) {
  e2e::TempDir dir;
  dir.write("plastic.slo", plastic());
  ASSERT_EQ(Slo_SetPath(dir.path().c_str()), TgOk);
  ASSERT_EQ(Slo_SetShader("plastic"), 0);
  // The file is spoiled while its shader is active. Reading it again would fail, so the 0 returned
  // by the next call shows that the repeated name was answered from what is already loaded.
  dir.write("plastic.slo", "garbage\n");
  EXPECT_EQ(Slo_SetShader("plastic"), 0);
  EXPECT_STREQ(Slo_GetName(), "plastic");
  EXPECT_EQ(Slo_GetNArgs(), 2);
  // Another shader in between, and the changed file is read.
  dir.write("other.slo", S("other", S::light).text());
  ASSERT_EQ(Slo_SetShader("other"), 0);
  // Only the shader set last is spared a second read. With "other" in between, "plastic" comes
  // from disk again, meets the garbage, and the failure takes "other" down as well.
  EXPECT_EQ(Slo_SetShader("plastic"), -1);
  expect_no_active_shader();
}

TEST_F(SloQuery, FailedSetLeavesNoActiveShader) {
  e2e::TempDir dir;
  dir.write("plastic.slo", plastic());
  dir.write("bad.slo", "bad 0 0 0 0 0 0 0 0 0\n");
  ASSERT_EQ(Slo_SetPath(dir.path().c_str()), TgOk);
  // Two ways to fail: "missing" has no file, while "bad" has one whose header is rejected. Plastic
  // is set anew in each round so that there is an active shader to lose.
  for (const char* name : {"missing", "bad"}) {
    ASSERT_EQ(Slo_SetShader("plastic"), 0);
    // Fills the by-number record before the failing call, so the later null cannot be explained by
    // the lookup never having worked.
    ASSERT_NE(Slo_GetArgById(1), nullptr);
    EXPECT_EQ(Slo_SetShader(name), -1) << name;
    expect_no_active_shader();
  }
}

// The shader text sits between two foreign lines. The first is consumed here, so reading has to
// start at the current position rather than at the beginning of the stream.
TEST_F(SloQuery, SetFromStreamReadsFromItsPositionAndLeavesItOpen) {
  dos::File* f = dos::memopen("skipped\n" + plastic() + "after\n", "rb");
  char line[32];
  ASSERT_NE(dos::fgets(line, sizeof line, f), nullptr);
  ASSERT_EQ(Slo_SetShaderFile(f), 0);
  EXPECT_STREQ(Slo_GetName(), "plastic");
  // Getting "after\n" next shows two things: the reader stopped right behind the shader's last
  // line, and the stream is still open. Closing it remains the caller's job.
  ASSERT_NE(dos::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "after\n");
  dos::fclose(f);
}

TEST_F(SloQuery, ShaderTypes) {
  struct Row {
    S::Type file;
    int visible;
  };
  // The rows reuse the name "s" with differing types, so setting from a stream has to read the
  // text again even when the name repeats, unlike Slo_SetShader.
  for (const Row& r : {Row{S::surface, SLO_TYPE_SURFACE}, Row{S::light, SLO_TYPE_LIGHT},
                       Row{S::displacement, SLO_TYPE_DISPLACEMENT}, Row{S::volume, SLO_TYPE_VOLUME},
                       Row{S::imager, SLO_TYPE_IMAGER}, Row{S::untyped, SLO_TYPE_UNKNOWN}}) {
    ASSERT_EQ(set_text(S("s", r.file).text()), 0);
    EXPECT_EQ(Slo_GetType(), r.visible) << r.file;
  }
}

TEST_F(SloQuery, ParametersAreNumberedInSymbolOrder) {
  S b("s", S::surface);
  b.param_float("first", 1);
  // Takes up a place in the symbol table but gets no parameter number, so "second" is still number
  // 2 and the count stays at 2.
  b.symbol({.name = "var", .type = S::kFloat, .storage = S::kVariable});
  b.param_color("second", {1, 2, 3});
  ASSERT_EQ(set_text(b.text()), 0);
  ASSERT_EQ(Slo_GetNArgs(), 2);
  EXPECT_STREQ(Slo_GetArgById(1)->name, "first");
  EXPECT_STREQ(Slo_GetArgById(2)->name, "second");
  // Numbers below 1 are taken as 1. The last value is the lowest a 16-bit short can hold, where
  // negating or decrementing in that type would go wrong.
  for (short n : {0, -3, -32768}) {
    const slo_visdef* r = Slo_GetArgById(n);
    ASSERT_NE(r, nullptr) << n;
    EXPECT_STREQ(r->name, "first") << n;
  }
  // Beyond the last: none, and the record keeps what it held.
  const slo_visdef* last = Slo_GetArgById(2);
  EXPECT_EQ(Slo_GetArgById(3), nullptr);
  EXPECT_STREQ(last->name, "second");
}

TEST_F(SloQuery, ShaderWithoutParameters) {
  ASSERT_EQ(set_text(S("s", S::surface).text()), 0);
  EXPECT_EQ(Slo_GetNArgs(), 0);
  EXPECT_EQ(Slo_GetArgById(1), nullptr);
  // Treating 0 as 1 does not help when there is no parameter 1: the result is null, as for a
  // number past the end.
  EXPECT_EQ(Slo_GetArgById(0), nullptr);
}

TEST_F(SloQuery, ByNamePassesOverOtherStorageClasses) {
  S b("s", S::surface);
  // Stands ahead of the parameter of the same name and has another type, so a lookup that stopped
  // at the first matching name would report a color instead of a scalar.
  b.symbol({.name = "Kd", .type = S::kColor, .storage = S::kVariable});
  b.param_float("Kd", 0.25);
  ASSERT_EQ(set_text(b.text()), 0);
  const slo_visdef* r = Slo_GetArgByName("Kd");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->type, SLO_TYPE_SCALAR);
  EXPECT_EQ(r->storage, SLO_STOR_PARAMETER);
  // Names are matched with case: "Kd" exists, "kd" does not.
  EXPECT_EQ(Slo_GetArgByName("kd"), nullptr);
  EXPECT_EQ(Slo_GetArgByName("_c2"), nullptr);  // the constant
}

// Lookups by number share one record and lookups by name share another. A returned pointer stays
// the same while its contents change with the next successful lookup of that kind, so a caller who
// needs two parameters at once must copy the first.
TEST_F(SloQuery, TheTwoRecordsAreIndependent) {
  ASSERT_EQ(set_text(plastic()), 0);
  const slo_visdef* by_name = Slo_GetArgByName("Kd");
  const slo_visdef* first = Slo_GetArgById(1);
  const slo_visdef* second = Slo_GetArgById(2);
  EXPECT_EQ(first, second);
  EXPECT_NE(by_name, first);
  EXPECT_STREQ(second->name, "Kd");
  // The result is dropped on purpose: the call refills the record that `second` points to, which
  // turns from "Kd" into "Ks" while the by-name record is untouched.
  Slo_GetArgById(1);
  EXPECT_STREQ(second->name, "Ks");
  EXPECT_STREQ(by_name->name, "Kd");
  EXPECT_EQ(by_name->value[0], 0.75f);
  // A failed lookup by name returns null but does not wipe the record, so the pointer from the
  // earlier lookup still shows "Kd".
  EXPECT_EQ(Slo_GetArgByName("nothing"), nullptr);
  EXPECT_STREQ(by_name->name, "Kd");
}

TEST_F(SloQuery, RecordCodes) {
  S b("s", S::surface);
  b.param_float("f", 1);
  b.symbol({.name = "c", .type = S::kColor, .storage = S::kParameter, .detail = S::kVarying});
  // Raw numbers in place of the builder's constants. Type 9 and detail 1 have no visible
  // counterpart, so the record gets the unknown codes and the lookup itself still succeeds.
  b.symbol({.name = "odd", .type = 9, .storage = S::kParameter, .detail = 1});
  ASSERT_EQ(set_text(b.text()), 0);
  const slo_visdef* r = Slo_GetArgByName("f");
  EXPECT_EQ(r->type, SLO_TYPE_SCALAR);
  EXPECT_EQ(r->storage, SLO_STOR_PARAMETER);
  EXPECT_EQ(r->detail, SLO_DETAIL_UNIFORM);
  // Reuses the record that held "f", so the checks on one parameter have to come before the lookup
  // of the next.
  r = Slo_GetArgByName("c");
  EXPECT_EQ(r->type, SLO_TYPE_COLOR);
  EXPECT_EQ(r->detail, SLO_DETAIL_VARYING);
  r = Slo_GetArgByName("odd");
  EXPECT_EQ(r->type, SLO_TYPE_UNKNOWN);
  EXPECT_EQ(r->detail, SLO_DETAIL_UNKNOWN);
}

TEST_F(SloQuery, Spaces) {
  S b("s", S::surface);
  // The order of these two calls fixes the string indexes used below: "rgb" is 0 and "world" is 1,
  // so the valid spaces are 0 and 1, and both -1 and 2 fall outside.
  b.string("rgb");
  b.string("world");
  b.symbol({.name = "cs", .type = S::kColor, .storage = S::kParameter, .space = 0});
  b.symbol({.name = "pw", .type = S::kPoint, .storage = S::kParameter, .space = 1});
  b.symbol({.name = "neg", .type = S::kPoint, .storage = S::kParameter, .space = -1});
  b.symbol({.name = "end",
            .type = S::kPoint,
            .storage = S::kParameter,
            .space = 2});  // the string count
  // Index 0 would be a valid space here, yet floats and strings report an empty one: the
  // parameter's type decides whether the space is looked up at all.
  b.symbol({.name = "f", .type = S::kFloat, .storage = S::kParameter, .space = 0});
  b.symbol({.name = "t", .type = S::kString, .storage = S::kParameter, .space = 0});
  ASSERT_EQ(set_text(b.text()), 0);
  struct Row {
    const char* name;
    const char* space;
  };
  for (const Row& r : {Row{"cs", "rgb"}, Row{"pw", "world"}, Row{"neg", "unknown space"},
                       Row{"end", "unknown space"}, Row{"f", ""}, Row{"t", ""}}) {
    const slo_visdef* v = Slo_GetArgByName(r.name);
    ASSERT_NE(v, nullptr) << r.name;
    EXPECT_STREQ(v->space, r.space) << r.name;
  }
}

// A string default is reached through a pointer, so a record that outlived its shader could lead
// to released text. Ending the shader therefore blanks the record; `r` itself may still be read
// and shows empty names and no default.
TEST_F(SloQuery, ReleasedShaderLeavesNoPointersInTheRecords) {
  ASSERT_EQ(set_text(S("s", S::surface).param_string("tex", "wood").text()), 0);
  const slo_visdef* r = Slo_GetArgById(1);
  ASSERT_NE(Slo_DefaultOf(*r), nullptr);
  Slo_EndShader();
  EXPECT_STREQ(r->name, "");
  EXPECT_STREQ(r->space, "");
  EXPECT_EQ(Slo_DefaultOf(*r), nullptr);
  EXPECT_EQ(r->flags, 0);
}

TEST_F(SloQuery, LastReportTellsWhyAShaderWasRejected) {
  e2e::TempDir dir;
  dir.write("plastic.slo", plastic());
  dir.write("bad.slo", "bad 0 0 0 0 0 0 0 0 0\n");
  dir.write("lib.slb", "not a library\n");
  ASSERT_EQ(Slo_SetPath(dir.path().c_str()), TgOk);
  EXPECT_STREQ(Slo_LastReport(), "");
  struct Row {
    const char* name;
    const char* report;
  };
  // A report reads as function, shader name and reason. In "lib.member" the part before the dot
  // selects the library: lib.slb exists but has the wrong contents, while nolib.slb is not there,
  // hence the two different reasons.
  for (const Row& r : {Row{"bad", "Slo_GetDefFile: bad: bad shader header"},
                       Row{"missing", "Slo_OpenFile: missing: not found"},
                       Row{"lib.member", "Slo_OpenFile: lib.member: not a shader library"},
                       Row{"nolib.member", "Slo_OpenFile: nolib.member: not found"}}) {
    EXPECT_EQ(Slo_SetShader(r.name), -1) << r.name;
    // Ending the shader does not clear the report, so the reason can still be asked for after
    // cleaning up.
    Slo_EndShader();
    EXPECT_STREQ(Slo_LastReport(), r.report);
    // Setting a shader that reads cleanly clears it.
    ASSERT_EQ(Slo_SetShader("plastic"), 0);
    EXPECT_STREQ(Slo_LastReport(), "");
  }
}

TEST_F(SloQuery, LastReportOfAShaderReadWithANote) {
  e2e::TempDir dir;
  S b("odd", S::surface);
  // A global the reader does not know. It is worth a note but not a rejection, so setting this
  // shader still returns 0.
  b.symbol({.name = "Qz", .type = S::kColor, .storage = S::kGlobal});
  dir.write("odd.slo", b.text());
  dir.write("plastic.slo", plastic());
  ASSERT_EQ(Slo_SetPath(dir.path().c_str()), TgOk);
  ASSERT_EQ(Slo_SetShader("odd"), 0);
  // Kept as a std::string so that EXPECT_EQ compares the text; two char pointers would be compared
  // by address.
  const std::string note = "slo_FixGstateSymbol: odd: undefined global \"Qz\"";
  EXPECT_EQ(Slo_LastReport(), note);
  // The same name again reads nothing, so the note stays.
  ASSERT_EQ(Slo_SetShader("odd"), 0);
  EXPECT_EQ(Slo_LastReport(), note);
  ASSERT_EQ(Slo_SetShader("plastic"), 0);
  EXPECT_STREQ(Slo_LastReport(), "");
}

// Uses plain TEST because the fixture would put a state in use, and the point here is that there
// is none.
TEST(SloStateScope, EntryPointsNeedAStateInUse) {
  EXPECT_THROW(Slo_SetShader("plastic"), std::logic_error);
  EXPECT_THROW(Slo_SetPath("."), std::logic_error);
  EXPECT_THROW(Slo_InitPath(), std::logic_error);
  EXPECT_THROW(Slo_GetName(), std::logic_error);
  EXPECT_THROW(Slo_GetNArgs(), std::logic_error);
  EXPECT_THROW(Slo_GetArgById(1), std::logic_error);
  EXPECT_THROW(Slo_GetArgByName("Ks"), std::logic_error);
  EXPECT_THROW(Slo_EndShader(), std::logic_error);
  EXPECT_THROW(Slo_LastReport(), std::logic_error);
  EXPECT_THROW(Slo_OpLookup("_assign", nullptr), std::logic_error);
  EXPECT_THROW(Slo_FormatErr("slo_GetOps", nullptr, "bad op spec"), std::logic_error);
  // A real stream with a good shader, so the missing state is the only reason left for the two
  // calls to throw. The stream still belongs to the test afterwards and is closed here.
  dos::File* f = dos::memopen(plastic(), "rb");
  EXPECT_THROW(Slo_SetShaderFile(f), std::logic_error);
  EXPECT_THROW(slo_GetDefFile(f, "plastic"), std::logic_error);
  dos::fclose(f);
  // The code texts keep nothing.
  EXPECT_STREQ(Slo_TypetoStr(SLO_TYPE_SURFACE), "surface");
  EXPECT_STREQ(Slo_GetPath(), "no path available");
}

TEST(SloStateScope, EachStateKeepsItsOwnShaderTableAndFileLayer) {
  SloState a;
  SloState b;
  {
    const SloState::Scope use_a(a);
    ASSERT_EQ(set_text(plastic()), 0);
    ASSERT_EQ(Slo_SetPath("dir_a"), TgOk);
    // Must be above 0 for the later checks to mean anything: state b has to show 0 while this one
    // keeps its own count.
    const int ops = slo_opcount();
    ASSERT_GT(ops, 0);
    {
      // Scopes nest: b takes over from a until the inner block ends, and then a is in use again
      // with its shader, operator count and path unchanged.
      const SloState::Scope use_b(b);
      EXPECT_EQ(Slo_GetName(), nullptr);
      EXPECT_EQ(slo_opcount(), 0);
      EXPECT_EQ(TgShaderPathInForce(), nullptr);  // b's file-access layer is not started
      ASSERT_EQ(set_text(S("other", S::light).text()), 0);
    }
    EXPECT_STREQ(Slo_GetName(), "plastic");
    EXPECT_EQ(slo_opcount(), ops);
    EXPECT_STREQ(TgShaderPathInForce(), "dir_a");
  }
  // With the outer scope gone no state is in use, although both objects still exist, so the entry
  // points throw again.
  EXPECT_THROW(Slo_GetName(), std::logic_error);
  EXPECT_THROW(TgShaderPathInForce(), std::logic_error);
  // A scope only selects a state. The shader set in b during the inner block is still there when b
  // is put in use a second time.
  const SloState::Scope use_b(b);
  EXPECT_STREQ(Slo_GetName(), "other");
}

TEST_F(SloQuery, GetPathNeverReportsThePath) {
  EXPECT_STREQ(Slo_GetPath(), "no path available");
  ASSERT_EQ(Slo_SetPath("."), TgOk);
  EXPECT_STREQ(Slo_GetPath(), "no path available");
}

// ---- Defaults ------------------------------------------------------------------------------

// A parameter "p" of `type` declared in space "shader", initialised by `op` from `sources`.
int param(S& b, int type, const std::string& op, std::vector<int> sources) {
  // The symbol comes first because the operator needs its index. Source symbols made in the
  // caller's argument list are older still: with one constant as source, the constant is symbol 0
  // and "p" is symbol 1.
  const int p = b.symbol({.name = "p",
                          .type = type,
                          .storage = S::kParameter,
                          .space = b.string("shader"),
                          .detail = S::kUniform});
  // The operator's arguments start with the symbol it writes to, followed by the sources. With the
  // constant at 0 and "p" at 1 the list becomes {1, 0}.
  sources.insert(sources.begin(), p);
  b.symbol_at(p).init_op = b.op(op, sources);
  return p;
}

// `build` must declare a parameter named "p". `space` is checked even when no default is expected,
// whereas `value` and `text` count only with a default, and then the parameter's type picks which
// of them is compared.
struct DefaultCase {
  const char* what;
  std::function<void(S&)> build;
  bool has_default;
  S::Triple value;    // the components looked at: 1 for a scalar, 3 for point and color
  const char* text;   // a string default
  const char* space;  // the record's space
};

using SloDefaults = slotest::SloTestWithParam<DefaultCase>;

TEST_P(SloDefaults, Record) {
  const DefaultCase& c = GetParam();
  S b("s", S::surface);
  c.build(b);
  ASSERT_EQ(set_text(b.text()), 0);
  const slo_visdef* r = Slo_GetArgByName("p");
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->space, c.space);
  if (!c.has_default) {
    EXPECT_EQ(Slo_DefaultOf(*r), nullptr);
    EXPECT_EQ(r->flags & SLO_VISDEF_HAS_DEFAULT, 0);
    return;
  }
  // Compares the whole flag word, so a further flag on the record would fail here too.
  EXPECT_EQ(r->flags, SLO_VISDEF_HAS_DEFAULT);
  ASSERT_NE(Slo_DefaultOf(*r), nullptr);
  switch (r->type) {
    case SLO_TYPE_STRING:
      EXPECT_STREQ(static_cast<const char*>(Slo_DefaultOf(*r)), c.text);
      break;
    case SLO_TYPE_SCALAR:
      // Numeric defaults lie inside the record, so Slo_DefaultOf returns the address of `value`; a
      // string default is returned as a pointer to its characters.
      EXPECT_EQ(Slo_DefaultOf(*r), r->value);
      EXPECT_EQ(r->value[0], c.value[0]);
      break;
    default:
      EXPECT_EQ(Slo_DefaultOf(*r), r->value);
      // The extra parentheses keep the commas within the braces from splitting the macro's
      // arguments.
      EXPECT_EQ((S::Triple{r->value[0], r->value[1], r->value[2]}), c.value);
  }
}

const DefaultCase kDefaultCases[] = {
    {"scalar by assign", [](S& b) { b.param_float("p", 0.5); }, true, {0.5f}, "", ""},
    {"color by color",
     [](S& b) {
       // Checked for exact equality later, so these values must come through the shader text as
       // the very same floats.
       b.param_color("p", {0.1f, 0.2f, 0.3f});
     },
     true,
     {0.1f, 0.2f, 0.3f},
     "",
     "rgb"},
    {"color by assign",
     [](S& b) { param(b, S::kColor, "_assign", {b.const_float(0.25f)}); },
     true,
     {0.25f, 0.25f, 0.25f},
     "",
     "shader"},
    {"point by point from one source",
     [](S& b) { param(b, S::kPoint, "_point", {b.const_float(2)}); },
     true,
     {2, 2, 2},
     "",
     "shader"},
    {"point by pointtransform",
     [](S& b) {
       // The first source names a space, which replaces the declared "shader" in the record. The
       // three numbers are handed on as written, with no transformation applied.
       param(b, S::kPoint, "_pointtransform",
             {b.const_string("world"), b.const_float(1), b.const_float(2), b.const_float(3)});
     },
     true,
     {1, 2, 3},
     "",
     "world"},
    {"point by pointtransform from a variable space",
     [](S& b) {
       // A variable has no text to read from the file, so the declared space stays. The
       // coordinates are constants and still give a default.
       const int space = b.symbol({.name = "sp", .type = S::kString, .storage = S::kVariable});
       param(b, S::kPoint, "_pointtransform",
             {space, b.const_float(1), b.const_float(2), b.const_float(3)});
     },
     true,
     {1, 2, 3},
     "",
     "shader"},
    {"point by builder",
     [](S& b) {
       b.param_point("p", {4, 5, 6}, "object");
     },
     true,
     {4, 5, 6},
     "",
     "object"},
    {"string by assign", [](S& b) { b.param_string("p", "wood"); }, true, {}, "wood", ""},
    {"empty string", [](S& b) { b.param_string("p", ""); }, true, {}, "", ""},
    {"no initialiser", [](S& b) { b.param_float("p"); }, false, {}, "", ""},
    {"variable source",
     [](S& b) {
       param(b, S::kFloat, "_assign",
             {b.symbol({.name = "v", .type = S::kFloat, .storage = S::kVariable})});
     },
     false,
     {},
     "",
     ""},
    {"one of three sources a variable",
     [](S& b) {
       // One source without a known value is enough to drop the default; the two constants around
       // it are not reported as a partial color.
       const int v = b.symbol({.name = "v", .type = S::kFloat, .storage = S::kVariable});
       param(b, S::kColor, "_color", {b.const_float(1), v, b.const_float(1)});
     },
     false,
     {},
     "",
     "shader"},
    {"operator outside the table",
     [](S& b) {
       param(b, S::kFloat, "_add", {b.const_float(1), b.const_float(2)});
     },
     false,
     {},
     "",
     ""},
    {"colortransform",
     [](S& b) {
       // Not handled like _pointtransform: there is no default, and the space stays "shader"
       // instead of turning into "hsv".
       param(b, S::kColor, "_colortransform",
             {b.const_string("hsv"), b.const_float(1), b.const_float(2), b.const_float(3)});
     },
     false,
     {},
     "",
     "shader"},
    {"field 7 zero",
     [](S& b) {
       b.param_float("p", 0.5);
       // The initialiser is left intact, so this field alone decides the outcome. Index 0 is "p"
       // because param_float adds the parameter ahead of its constant.
       b.symbol_at(0).field7 = 0;
     },
     false,
     {},
     "",
     ""},
    {"type 1", [](S& b) { param(b, 1, "_assign", {b.const_float(1)}); }, false, {}, "", ""},
    {"type 9", [](S& b) { param(b, 9, "_assign", {b.const_float(1)}); }, false, {}, "", ""},
    {"type 10", [](S& b) { param(b, 10, "_assign", {b.const_float(1)}); }, false, {}, "", ""},
    {"type 11", [](S& b) { param(b, 11, "_assign", {b.const_float(1)}); }, false, {}, "", ""},
    {"operator number beyond the operators",
     [](S& b) {
       b.param_float("p", 0.5);
       b.symbol_at(0).init_op = 2;
     },
     false,
     {},
     "",
     ""},
    {"negative operator number",
     [](S& b) {
       b.param_float("p", 0.5);
       b.symbol_at(0).init_op = -1;
     },
     false,
     {},
     "",
     ""},
    {"source beyond the arguments",
     [](S& b) {
       b.param_float("p", 0.5);
       // Swaps in hand-written text for the operators, leaving the argument list as the builder
       // made it, so the two no longer agree.
       b.replace(S::operators, "_assign\t2 1\n");
     },
     false,
     {},
     "",
     ""},
    {"source names no symbol",
     [](S& b) { param(b, S::kFloat, "_assign", {99}); },
     false,
     {},
     "",
     ""},
    {"negative symbol index",
     [](S& b) { param(b, S::kFloat, "_assign", {-1}); },
     false,
     {},
     "",
     ""},
    {"constant index beyond the constants",
     [](S& b) {
       // No float constant is ever added in this case, so index 5 points past an empty table.
       param(b, S::kFloat, "_assign",
             {b.symbol({.name = "c", .type = S::kFloat, .storage = S::kConstant, .constant = 5})});
     },
     false,
     {},
     "",
     ""},
    {"string constant beyond the strings",
     [](S& b) {
       param(b, S::kString, "_assign",
             {b.symbol({.name = "c", .type = S::kString, .storage = S::kConstant, .constant = 9})});
     },
     false,
     {},
     "",
     ""},
    {"space constant beyond the strings",
     [](S& b) {
       const int space =
           b.symbol({.name = "c", .type = S::kString, .storage = S::kConstant, .constant = 9});
       // Index 9 is out of range, as only "shader" is in the strings. A bad space costs just the
       // space: the record keeps the declared one and the coordinates still form the default.
       param(b, S::kPoint, "_pointtransform",
             {space, b.const_float(1), b.const_float(2), b.const_float(3)});
     },
     true,
     {1, 2, 3},
     "",
     "shader"},
    // The table read is the one of the parameter's type: a float constant's index into the
    // strings gives the string default.
    {"string from a float constant's index",
     [](S& b) {
       b.string("zero");
       // The 7 is the first float constant and so has index 0. As "p" is a string, that 0 is
       // looked up among the strings and finds "zero"; the number 7 plays no part.
       param(b, S::kString, "_assign", {b.const_float(7)});
     },
     true,
     {},
     "zero",
     ""},
};

// gtest accepts only letters, digits and underscores in these names and requires them to be
// unique. "field 7 zero" becomes "field_7_zero", so two descriptions that differ only in
// punctuation would clash.
INSTANTIATE_TEST_SUITE_P(Cases, SloDefaults, testing::ValuesIn(kDefaultCases),
                         [](const testing::TestParamInfo<DefaultCase>& info) {
                           std::string name = info.param.what;
                           for (char& ch : name) {
                             // The cast matters where char is signed: std::isalnum is undefined
                             // for negative values other than EOF.
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// Refilling the record clears the flag but not the numbers, so `value` means something only when
// the flag is set or Slo_DefaultOf returns non-null.
TEST_F(SloQuery, RecordRefilledWithoutDefault) {
  ASSERT_EQ(set_text(S("s", S::surface).param_float("a", 0.5).param_float("b").text()), 0);
  const slo_visdef* r = Slo_GetArgById(1);
  ASSERT_EQ(r->flags, SLO_VISDEF_HAS_DEFAULT);
  ASSERT_EQ(Slo_GetArgById(2), r);
  EXPECT_STREQ(r->name, "b");
  EXPECT_EQ(Slo_DefaultOf(*r), nullptr);
  EXPECT_EQ(r->flags, 0);
  EXPECT_EQ(r->value[0], 0.5f);  // left from the first parameter
}

TEST_F(SloQuery, LookupsOnAnyDefinition) {
  S b("s", S::surface);
  b.param_float("a", 1);
  b.symbol({.name = "v", .type = S::kFloat, .storage = S::kVariable});
  b.param_float("b", 2);
  // Reading a definition this way does not make it active. The lookups take the definition as an
  // argument and follow the same numbering: "v" is skipped, 0 counts as 1, and 3 is past the end.
  const slo_defptr def = slotest::read_text(b.text());
  ASSERT_NE(def, nullptr);
  EXPECT_STREQ(Slo_FindArgById(def.get(), 2)->name, "b");
  EXPECT_STREQ(Slo_FindArgById(def.get(), 0)->name, "a");
  EXPECT_EQ(Slo_FindArgById(def.get(), 3), nullptr);
  EXPECT_STREQ(Slo_FindArgByName(def.get(), "b")->name, "b");
  EXPECT_EQ(Slo_FindArgByName(def.get(), "v"), nullptr);
  // A null definition is accepted and simply has no parameters.
  EXPECT_EQ(Slo_FindArgById(nullptr, 1), nullptr);
  // Without an active shader no default is worked out.
  EXPECT_EQ(Slo_GetArgById(1), nullptr);
  EXPECT_EQ(slo_isassign("_pointtransform"), 2);
  // The result is -1 for an operator that gives no default, which agrees with the colortransform
  // case in the table. Operator names are matched with case, so "_Assign" is not "_assign".
  EXPECT_EQ(slo_isassign("_colortransform"), -1);
  EXPECT_EQ(slo_isassign("_Assign"), -1);
}

}  // namespace

// The reader of ".slo" files: what each line means, and which files fail.
#include "slo/sloread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "slo/slo_builder.h"
#include "slo/slomisc.h"
#include "slo_test_util.h"

namespace {

using slotest::read_text;
using S = SloBuilder;
using SloRead = slotest::SloTest;

// An empty surface shader "s" with one section replaced.
std::string with(S::Section section, const std::string& text) {
  // The other sections keep their empty-shader text, so a test controls one section at a time. An
  // empty `text` drops the section, and the line after it is then read in its place.
  return S("s", S::surface).replace(section, text).text();
}

// Copies the characters, so that expectations compare contents; the pool itself holds pointers.
std::vector<std::string> strings_of(const slo_shaderdef& def) {
  return {def.strings.begin(), def.strings.end()};
}

// Reads `text`; reports whether a format error was noted (the error number was set), and the
// last report.
struct Read {
  // Null when the read failed.
  slo_defptr def;
  // Can be true for a file that still reads: a bad operator line is noted but gives a definition.
  bool reported;
  // A copy, since the next read starts with an empty report.
  std::string report;
};

// Test names from the cases' descriptions.
template <typename Case>
std::string case_name(const testing::TestParamInfo<Case>& info) {
  std::string name = info.param.what;
  // GoogleTest accepts only letters, digits and underscores in a parameterized test's name:
  // "version 3.0" becomes "version_3_0". Two descriptions in one suite must still differ after
  // this, as duplicate names are refused.
  for (char& ch : name) {
    // The cast is needed because isalnum is undefined for negative values other than EOF, and char
    // may be signed.
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

Read read_noting(const std::string& text) {
  // Library calls leave the error number alone when they succeed, so an EINVAL from an earlier
  // read would otherwise count against this one.
  errno = 0;
  slo_defptr def = read_text(text);
  // The members of a braced list are evaluated from left to right, so the error number is looked
  // at before Slo_LastReport is called.
  return {std::move(def), errno == EINVAL, Slo_LastReport()};
}

// Fixes the least a file needs: the definition line, then one count line each for strings,
// constants, textures, symbols and arguments. With an operator count of 0 nothing follows.
TEST_F(SloRead, SmallestFile) {
  const std::string text = "s 0 0 0 0 0 0 0 0 0 0 13\n0 0\n0\n0\n0\n0\n";
  // Ties the builder's empty shader to this exact text. The tests that replace one section rely on
  // it, for instance when they count which later line is read in place of a missing one.
  ASSERT_EQ(S("s", S::surface).text(), text);
  const Read r = read_noting(text);
  ASSERT_NE(r.def, nullptr);
  EXPECT_FALSE(r.reported);
  EXPECT_EQ(r.report, "");
  EXPECT_STREQ(r.def->name, "s");
  EXPECT_EQ(r.def->type, SLO_FT_SURFACE);
  // Without a header line the version is taken as 3.0.
  EXPECT_EQ(r.def->major, 3);
  EXPECT_EQ(r.def->minor, 0);
  EXPECT_TRUE(r.def->strings.empty());
  EXPECT_TRUE(r.def->symbols.empty());
  EXPECT_TRUE(r.def->ops.empty());
  EXPECT_EQ(r.def->param_count, 0);
}

// Comment lines are skipped in the search for the definition line, so a file of comments ends just
// as an empty one does.
TEST_F(SloRead, EmptyFileFails) {
  EXPECT_EQ(read_text(""), nullptr);
  EXPECT_EQ(read_text("# only a comment\n"), nullptr);
}

// `major` and `minor` are compared only when `ok` is true; the failing rows fill them with 0.
struct HeaderCase {
  const char* what;
  std::string before;  // lines before the definition line
  bool ok;
  short major;
  short minor;
  const char* report = "";
};

using SloReadHeader = slotest::SloTestWithParam<HeaderCase>;

TEST_P(SloReadHeader, Versions) {
  const HeaderCase& c = GetParam();
  const Read r = read_noting(with(S::header_line, c.before));
  // Checked ahead of the branch, so that a file that reads is also held to its report, which is
  // the default "".
  EXPECT_EQ(r.report, c.report);
  if (!c.ok) {
    EXPECT_EQ(r.def, nullptr);
    EXPECT_TRUE(r.reported);
    return;
  }
  ASSERT_NE(r.def, nullptr);
  EXPECT_FALSE(r.reported);
  EXPECT_STREQ(r.def->name, "s");
  EXPECT_EQ(r.def->major, c.major);
  EXPECT_EQ(r.def->minor, c.minor);
}

// The third number of a header counts the header line itself: 1 goes straight on to the
// definition, 2 passes over one more line, and 9 would pass over eight more where only the six
// lines of the empty shader are left. The number after it may be absent, as in the 2.5 row. For
// version 3.1 it decides: 1 is accepted and 2 is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, SloReadHeader,
    testing::Values(HeaderCase{"version 3.0", "shader_obj 3.0 1 0\n", true, 3, 0},
                    HeaderCase{"no header", "", true, 3, 0},
                    HeaderCase{"version 4.0", "shader_obj 4.0 1 0\n", false, 0, 0,
                               "Slo_GetDefFile: unrecognized shader format"},
                    HeaderCase{"version 3.1 with flag 2", "shader_obj 3.1 1 2\n", false, 0, 0,
                               "Slo_GetDefFile: unrecognized shader format"},
                    HeaderCase{"version 3.1 with flag 1", "shader_obj 3.1 1 1\n", true, 3, 1},
                    HeaderCase{"three numbers", "shader_obj 2.5 1\n", true, 2, 5},
                    // The header line itself is then read as the definition line; the report names
                    // the shader as the reader was given it.
                    HeaderCase{"line count 0", "shader_obj 3.0 0 0\n", false, 0, 0,
                               "Slo_GetDefFile: test: bad shader header"},
                    HeaderCase{"line count 2", "shader_obj 3.0 2 0\nnot read\n", true, 3, 0},
                    HeaderCase{"comments around it", "# a\nshader_obj 3.0 1 0\n# b\n", true, 3, 0},
                    HeaderCase{"ends before the definition", "shader_obj 3.0 9 0\n", false, 0, 0,
                               "slo_getline: Unexpected EOF"}),
    case_name<HeaderCase>);

// Nearly every field has its own value, so that two swapped fields would show. The third, 99, is
// not checked here. The operator count has to stay 0, because no operator lines follow and the
// read would run into the end of the file.
TEST_F(SloRead, DefinitionLineFields) {
  const auto def = read_text(with(S::definition, "wood 4 99 5 6 0 7 8 9 10 11 14\n"));
  ASSERT_NE(def, nullptr);
  EXPECT_STREQ(def->name, "wood");
  EXPECT_EQ(def->storage_count, 4);
  EXPECT_EQ(def->raw_field4, 5);
  EXPECT_EQ(def->raw_field5, 6);
  EXPECT_EQ(def->op_count, 0);
  EXPECT_EQ(def->raw_field7, 7);
  EXPECT_EQ(def->raw_field8, 8);
  EXPECT_EQ(def->raw_field9, 9);
  EXPECT_EQ(def->raw_field10, 10);
  EXPECT_EQ(def->raw_field11, 11);
  EXPECT_EQ(def->type, SLO_FT_LIGHT);
}

// Eleven fields are the least a definition line may have; the type is the twelfth, and text after
// it is ignored. A type out of range, such as 25 or -4, is read as 0 without a report, while 19 is
// kept. A count or number that cannot be used fails the whole file.
TEST_F(SloRead, DefinitionLineType) {
  struct Row {
    const char* line;
    bool ok;
    int type;
  };
  for (const Row& r : {
           Row{"s 0 0 0 0 0 0 0 0 0 0\n", true, SLO_FT_SHADER},  // eleven fields: no type
           Row{"s 0 0 0 0 0 0 0 0 0\n", false, 0},               // ten fields
           Row{"s 0 0 0 0 0 0 0 0 0 0 25\n", true, 0}, Row{"s 0 0 0 0 0 0 0 0 0 0 -4\n", true, 0},
           Row{"s 0 0 0 0 0 0 0 0 0 0 19\n", true, 19},
           Row{"s 0 0 0 0 0 0 0 0 0 0 13 extra\n", true, SLO_FT_SURFACE},
           Row{"s 0 0 0 0 -1 0 0 0 0 0 13\n", false, 0},     // negative operator count
           Row{"s 0 0 0 0 0 0 0 0 0 70000 13\n", false, 0},  // not a 16-bit number
       }) {
    errno = 0;
    const auto def = read_text(with(S::definition, r.line));
    EXPECT_EQ(def != nullptr, r.ok) << r.line;
    // Ties the two results together: each failing row must note a format error, and each row that
    // reads must not.
    EXPECT_EQ(errno == EINVAL, !r.ok) << r.line;
    if (def) {
      EXPECT_EQ(def->type, r.type) << r.line;
    }
  }
}

TEST_F(SloRead, DefinitionLineLongerThanItsBufferFails) {
  // The line arrives in pieces of 99 characters; the first holds too few fields.
  const std::string name(90, 'n');
  // The first 99 characters hold the 90 of the name and " 0 0 0 0 ", which makes five fields where
  // eleven are needed.
  EXPECT_EQ(read_text(with(S::definition, name + " 0 0 0 0 0 0 0 0 0 0 13\n")), nullptr);
  // The longest name that fits with this tail: 75 for the name, 20 for the ten zeros with their
  // spaces, 3 for " 13" and 1 for the newline make exactly 99.
  const std::string fits(75, 'n');
  const auto def = read_text(with(S::definition, fits + " 0 0 0 0 0 0 0 0 0 0 13\n"));
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->name, fits);
}

struct StringsCase {
  const char* what;
  std::string section;  // strings section, and what follows it up to the textures line
  bool ok;
  std::vector<std::string> strings;
};

using SloReadStrings = slotest::SloTestWithParam<StringsCase>;

TEST_P(SloReadStrings, Pool) {
  const StringsCase& c = GetParam();
  // The constants section is emptied because each case brings its own constants line at the end of
  // `section`. That lets a case show where the reader stands after the strings: a wrong position
  // would spoil the sections that follow.
  const std::string text =
      S("s", S::surface).replace(S::strings, c.section).replace(S::constants, "").text();
  const auto def = read_text(text);
  // Must stop the test on a mismatch, as the strings are compared only when there is a definition.
  ASSERT_EQ(def != nullptr, c.ok);
  if (def) {
    EXPECT_EQ(strings_of(*def), c.strings);
  }
}

// The count line gives the number of strings and the characters they may fill. Each string uses
// its length plus one: in "packed", "world" takes 6 of 9 and leaves 3, just enough for "abc". In
// "budget spent", "abcd" takes 5 of 4, so there is no room for the next string. With no strings
// the character count does not matter. Neither number may be negative. Comment lines are skipped
// before the count line but are data after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SloReadStrings,
    testing::Values(
        StringsCase{"packed", "2 9\nworld\nabc\n0\n", true, {"world", "abc"}},
        // With 8 characters only "ab" fits; the rest of the line ("0") is the next line read.
        StringsCase{"cut", "2 8\nworld\nabc0\n", true, {"world", "ab"}},
        StringsCase{"hash is a string", "1 13\n# not skipped\n0\n", true, {"# not skipped"}},
        StringsCase{"carriage return kept", "1 5\nabc\r\n0\n", true, {"abc\r"}},
        StringsCase{"empty string", "1 0\n\n0\n", true, {""}},
        StringsCase{"no strings", "0 7\n0\n", true, {}},
        StringsCase{"comment before the count", "# c\n1 3\nab\n0\n", true, {"ab"}},
        StringsCase{"budget spent", "2 4\nabcd\nx\n0\n", false, {}},
        StringsCase{"one number", "2\nworld\nabc\n0\n", false, {}},
        StringsCase{"negative count", "-1 5\n0\n", false, {}},
        StringsCase{"negative characters", "1 -3\nab\n0\n", false, {}}),
    case_name<StringsCase>);

// The texts are written out in full because the file has to stop inside the section. The first
// ends after one of its two strings, the second before its only one.
TEST_F(SloRead, EndOfFileInsideStringsFails) {
  EXPECT_EQ(read_text("s 0 0 0 0 0 0 0 0 0 0 13\n2 9\nworld\n"), nullptr);
  EXPECT_EQ(read_text("s 0 0 0 0 0 0 0 0 0 0 13\n1 9\n"), nullptr);
}

TEST_F(SloRead, StringsLieInOnePoolInOrder) {
  const auto def = read_text(with(S::strings, "3 11\nab\ncde\nf\n"));
  ASSERT_NE(def, nullptr);
  ASSERT_EQ(def->strings.size(), 3u);
  // The strings lie back to back, each followed by its terminator: "ab" takes 3 characters and
  // "cde" takes 4.
  EXPECT_EQ(def->strings[1], def->strings[0] + 3);
  EXPECT_EQ(def->strings[2], def->strings[1] + 4);
}

TEST_F(SloRead, Constants) {
  // One number is taken from each line. The comment line does not count towards the three, and
  // what follows a number is ignored.
  const auto def = read_text(with(S::constants, "3\n1\n# skipped\n2.5\n-1e3 trailing\n"));
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->constants, (std::vector<float>{1.0f, 2.5f, -1000.0f}));

  // A missing count, a section one constant short and an empty line. In the second, the textures
  // line "0" is taken as the missing constant, so each later section reads one line too far and
  // the arguments meet the end of the file.
  for (const char* section : {"x\n", "2\n1\n", "1\n\n"}) {
    EXPECT_EQ(read_text(with(S::constants, section)), nullptr) << section;
  }
  // A negative count means no constants, whereas a negative string count fails the file.
  for (const char* section : {"0\n", "-2\n"}) {
    const auto none = read_text(with(S::constants, section));
    ASSERT_NE(none, nullptr) << section;
    EXPECT_TRUE(none->constants.empty());
  }
}

// The textures line is "5" here in place of the usual "0", so that the line left in the stream can
// be told from the other counts.
TEST_F(SloRead, BadConstantConsumesItsSectionFirst) {
  const std::string text =
      S("s", S::surface).replace(S::constants, "3\n0.5\nx\n7\n").replace(S::textures, "5\n").text();
  // Opened by hand, not through read_text, because the stream has to stay open after the read to
  // see where it stopped.
  dos::File* f = dos::memopen(text, "rb");
  errno = 0;
  EXPECT_EQ(slo_GetDefFile(f, "s"), nullptr);
  EXPECT_EQ(errno, EINVAL);
  // All three values were read, and nothing after them.
  char line[32];
  ASSERT_NE(dos::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "5\n");
  dos::fclose(f);
}

TEST_F(SloRead, Textures) {
  ASSERT_NE(read_text(with(S::textures, "3\n")), nullptr);  // no texture lines follow
  EXPECT_EQ(read_text(with(S::textures, "x\n")), nullptr);
  // With the line gone, the symbols count is read as the textures count and the arguments count as
  // the symbols count, so the arguments meet the end of the file.
  EXPECT_EQ(read_text(with(S::textures, "")), nullptr);
}

// A shader with the given strings, constants and symbol lines.
std::string with_symbols(const std::string& strings, const std::string& constants,
                         const std::string& symbols, int storage_count = 0) {
  // `storage_count` is the second field of the definition line, so that line is rebuilt whole. The
  // operator count in it stays 0.
  return S("s", S::surface)
      .replace(S::definition, "s " + std::to_string(storage_count) + " 0 0 0 0 0 0 0 0 0 13\n")
      .replace(S::strings, strings)
      .replace(S::constants, constants)
      .replace(S::symbols, symbols)
      .text();
}

// After the name, a symbol line gives type, storage, space index, constant index, detail, whether
// a default is allowed, and five more numbers. The values 1 to 6 at the end of Kd differ so that a
// shift by one field would show.
TEST_F(SloRead, SymbolFields) {
  const auto def = read_text(with_symbols("0 0\n", "0\n",
                                          "2\n"
                                          "Kd 4 5 -1 0 3 1 2 3 4 5 6\n"
                                          "# skipped\n"
                                          "tmp 2 4 -1 0 2 0 0 0 0 0 0\n"));
  ASSERT_NE(def, nullptr);
  ASSERT_EQ(def->symbols.size(), 2u);
  const slo_symbol& kd = def->symbols[0];
  EXPECT_STREQ(kd.name, "Kd");
  EXPECT_EQ(kd.type, SLO_FT_SCALAR);
  EXPECT_EQ(kd.storage, SLO_FS_PARAMETER);
  EXPECT_EQ(kd.detail, SLO_FD_UNIFORM);
  EXPECT_EQ(kd.default_allowed, 1);
  EXPECT_EQ(kd.raw_field8, 2);
  EXPECT_EQ(kd.init_op, 3);
  EXPECT_EQ(kd.raw_field10, 4);
  EXPECT_EQ(kd.raw_field11, 5);
  EXPECT_EQ(kd.raw_field12, 6);
  // A symbol's index is its position in the table; comment lines between the symbols do not count.
  EXPECT_EQ(kd.index, 0);
  EXPECT_EQ(kd.size, 1);
  EXPECT_EQ(def->symbols[1].index, 1);
  // Sizes are counted in floats: 3 for a point, 1 for a scalar.
  EXPECT_EQ(def->symbols[1].size, 3);
  EXPECT_EQ(def->param_count, 1);
  EXPECT_EQ(def->uniform_size, 1);  // the parameter
  EXPECT_EQ(def->varying_size, 3);  // the varying temporary point
}

// Only some storages count towards the two totals. The uniform 4 comes from "u" alone, as the
// constant "c" and the symbol "x" add nothing. The varying 6 is 3 for "v", 0 for the string "w"
// and 3 for "y", whose out-of-range storage 13 and detail 7 are both read as 0 and so count as
// varying.
TEST_F(SloRead, SymbolSizesByStorage) {
  const auto def = read_text(with_symbols("0 0\n", "1\n0\n",
                                          "6\n"
                                          "c 4 2 -1 0 3 0 0 0 0 0 0\n"      // constant: not counted
                                          "u 10 3 -1 0 3 0 0 0 0 0 0\n"     // uniform variable
                                          "v 3 4 -1 0 2 0 0 0 0 0 0\n"      // varying temporary
                                          "w 6 3 -1 0 2 0 0 0 0 0 0\n"      // a string has no size
                                          "x 4 8 -1 0 3 0 0 0 0 0 0\n"      // storage 8: nothing
                                          "y 1 13 -1 0 7 0 0 0 0 0 0\n"));  // storage 0, detail 0
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->uniform_size, 4);
  EXPECT_EQ(def->varying_size, 3 + 0 + 3);
  EXPECT_EQ(def->symbols[5].storage, 0);
  EXPECT_EQ(def->symbols[5].detail, 0);
}

// The fourth field of a symbol line is an index into the strings, and the string it picks decides
// the code. The symbols pick "eye", "world", "rgb" and "camera" in turn; the last has index 4, one
// past the four strings, and gets 0.
TEST_F(SloRead, SpaceCodes) {
  const auto def = read_text(with_symbols("4 21\neye\nworld\nrgb\ncamera\n", "0\n",
                                          "5\n"
                                          "a 2 3 0 0 2 0 0 0 0 0 0\n"
                                          "b 2 3 1 0 2 0 0 0 0 0 0\n"
                                          "c 3 3 2 0 2 0 0 0 0 0 0\n"
                                          "d 2 3 3 0 2 0 0 0 0 0 0\n"
                                          "e 2 3 4 0 2 0 0 0 0 0 0\n"));
  ASSERT_NE(def, nullptr);
  std::vector<int> codes;
  for (const slo_symbol& s : def->symbols) codes.push_back(s.space_code);
  EXPECT_EQ(codes, (std::vector<int>{1, 3, 5, 4, 0}));
}

// The fifth field picks a constant or, for a string symbol, an entry of the string pool. The
// limits are tried on both sides: with three constants, a point fits at index 0 but not at 1,
// where it would need a fourth float. A file with such indices still reads.
TEST_F(SloRead, ConstantBinding) {
  const auto def = read_text(with_symbols("1 4\nwood\n", "3\n1\n2\n3\n",
                                          "7\n"
                                          "f 4 2 -1 2 3 0 0 0 0 0 0\n"
                                          "p 2 2 -1 0 3 0 0 0 0 0 0\n"
                                          "s 6 2 -1 0 3 0 0 0 0 0 0\n"
                                          "far 4 2 -1 3 3 0 0 0 0 0 0\n"
                                          "pfar 2 2 -1 1 3 0 0 0 0 0 0\n"
                                          "sfar 6 2 -1 1 3 0 0 0 0 0 0\n"
                                          "neg 4 2 -1 -1 3 0 0 0 0 0 0\n"));
  ASSERT_NE(def, nullptr);
  const auto& sym = def->symbols;
  // Addresses are compared, not values: a bound symbol points into the tables of its own
  // definition and must not be used after that definition is gone.
  EXPECT_EQ(sym[0].value, &def->constants[2]);
  EXPECT_EQ(sym[1].value, &def->constants[0]);
  EXPECT_EQ(sym[2].value, def->strings[0]);
  // Indices that leave their table bind nothing.
  EXPECT_EQ(sym[3].value, nullptr);
  EXPECT_EQ(sym[4].value, nullptr);  // a point needs three floats
  EXPECT_EQ(sym[5].value, nullptr);
  EXPECT_EQ(sym[6].value, nullptr);
}

// `report` also says whether the error number must be set, so a case cannot expect one without the
// other.
struct SymbolCase {
  const char* what;
  std::string line;
  // Goes into the definition line. It decides whether a non-storage symbol at a given position is
  // reported.
  int storage_count;
  bool ok;
  std::string report;  // "": nothing reported
};

using SloReadSymbol = slotest::SloTestWithParam<SymbolCase>;

TEST_P(SloReadSymbol, Reports) {
  const SymbolCase& c = GetParam();
  // One string, one constant and one symbol line. An empty `line` leaves the symbol count at 1
  // with nothing behind it.
  const Read r = read_noting(with_symbols("1 4\nrgb\n", "1\n0\n", "1\n" + c.line, c.storage_count));
  EXPECT_EQ(r.def != nullptr, c.ok);
  EXPECT_EQ(r.reported, !c.report.empty());
  EXPECT_EQ(r.report, c.report);
}

// Most of these reports do not fail the file; only a line that cannot be taken apart does, with
// fewer than twelve fields or a name longer than 31 characters. Type 13 is reported when the
// symbol's position lies below the storage count: position 0 is below 1, but not below 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, SloReadSymbol,
    testing::Values(
        SymbolCase{"plain", "Ks 4 5 -1 0 3 1 0 0 0 0 0\n", 1, true, ""},
        SymbolCase{"undefined global", "Qz 3 10 -1 0 2 0 0 0 0 0 0\n", 0, true,
                   "slo_FixGstateSymbol: s: undefined global \"Qz\""},
        SymbolCase{"illegal non storage", "n 13 3 -1 0 2 0 0 0 0 0 0\n", 1, true,
                   "slo_GetSymbol: s: illegal non-storage symbol \"n\""},
        SymbolCase{"non storage beyond the storage count", "n 13 3 -1 0 2 0 0 0 0 0 0\n", 0, true,
                   ""},
        SymbolCase{"unknown type", "x 7 3 -1 0 2 0 0 0 0 0 0\n", 0, true,
                   "slo_GetSymbol: s: unknown shader variable type 7 for symbol \"x\""},
        // The type as written, not as read (0).
        SymbolCase{"type out of range", "x 25 3 -1 0 2 0 0 0 0 0 0\n", 0, true,
                   "slo_GetSymbol: s: unknown shader variable type 25 for symbol \"x\""},
        SymbolCase{"unimplemented constant", "c 3 2 0 0 3 0 0 0 0 0 0\n", 0, true,
                   "slo_FixConstantSymbol: s: unimplemented constant type 3"},
        SymbolCase{"eleven fields", "Ks 4 5 -1 0 3 1 0 0 0 0\n", 0, false,
                   "slo_GetSymbol: s: bad symbol definition"},
        SymbolCase{"name of 31", std::string(31, 'n') + " 4 3 -1 0 2 0 0 0 0 0 0\n", 0, true, ""},
        SymbolCase{"name of 32", std::string(32, 'n') + " 4 3 -1 0 2 0 0 0 0 0 0\n", 0, false,
                   "slo_GetSymbol: s: bad symbol definition"},
        // The arguments count line "0" is read as the symbol line.
        SymbolCase{"line missing", "", 0, false, "slo_GetSymbol: s: bad symbol definition"}),
    case_name<SymbolCase>);

TEST_F(SloRead, GraphicsStateRegistersAndFlags) {
  const auto def = read_text(with_symbols("0 0\n", "0\n",
                                          "4\n"
                                          "Ng 2 10 -1 0 2 0 0 0 0 0 0\n"
                                          "Qz 2 10 -1 0 2 0 0 0 0 0 0\n"
                                          "P 2 10 -1 0 2 0 0 4 0 0 0\n"
                                          "N 2 10 -1 0 2 0 0 0 0 0 0\n"));
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->symbols[0].reg, 13);
  // Qz is no known global and gets 31, the same number slo_GetGlobalReg gives for any unknown name
  // in these tests. The undefined global is reported, yet the file reads.
  EXPECT_EQ(def->symbols[1].reg, 31);
  EXPECT_EQ(def->symbols[2].reg, 2);
  EXPECT_EQ(def->symbols[3].reg, 1);
  // Only P has a non-zero field 9.
  EXPECT_EQ(def->flags, SLO_DEF_EYE);
  // All four are varying points, but graphics state symbols add nothing to the sizes.
  EXPECT_EQ(def->uniform_size + def->varying_size, 0);
}

// 31 is the answer for a name that is not in the table. The lookup is exact, including case: "Ci"
// is 0 and "ci" is 31.
TEST_F(SloRead, GlobalRegisterTable) {
  EXPECT_EQ(slo_GetGlobalReg("Ci"), 0);
  EXPECT_EQ(slo_GetGlobalReg("Oi"), 17);
  EXPECT_EQ(slo_GetGlobalReg("I"), 2);
  EXPECT_EQ(slo_GetGlobalReg("time"), 28);
  EXPECT_EQ(slo_GetGlobalReg("ci"), 31);
  EXPECT_EQ(slo_GetGlobalReg(""), 31);
  // Names that share their first byte, and near misses of them.
  const std::pair<const char*, short> same_start[] = {
      {"defaultcolor", 3}, {"defaultopacity", 16},
      {"dPdu", 4},         {"dPdv", 5},
      {"du", 20},          {"dv", 21},
      {"d", 31},           {"dP", 31},
      {"dPduu", 31},       {"defaultcolorx", 31},
      {"_proc", 14},       {"_nproc", 15},
      {"_", 31},           {"\xe9", 31},
  };
  // The table above pairs each real name with shorter and longer ones, so a lookup that stopped at
  // the first byte or at a prefix would fail. "\xe9" is a byte that is negative where char is
  // signed.
  for (const auto& [name, reg] : same_start) EXPECT_EQ(slo_GetGlobalReg(name), reg) << name;
}

// Arguments, read as the arguments section of a shader without symbols.
struct ArgsCase {
  const char* what;
  std::string section;
  bool ok;
  std::vector<short> args;
};

using SloReadArgs = slotest::SloTestWithParam<ArgsCase>;

TEST_P(SloReadArgs, Table) {
  const ArgsCase& c = GetParam();
  const auto def = read_text(with(S::arguments, c.section));
  // Stops here on a mismatch, so a failing case never compares its empty `args`.
  ASSERT_EQ(def != nullptr, c.ok);
  if (def) {
    EXPECT_EQ(def->args, c.args);
  }
}

// Numbers may be spread over several lines, split by spaces, tabs or carriage returns. In
// "separators", "7x" gives 7, "+5" gives 5, and the 9 is left alone because three numbers are
// already read. A word without digits counts as 0. An empty or blank line fails the file even if
// more numbers follow, while a comment line is skipped. 70000 does not fit a short and is refused,
// not cut down.
INSTANTIATE_TEST_SUITE_P(
    Cases, SloReadArgs,
    testing::Values(ArgsCase{"one line", "3\n1 2 3\n", true, {1, 2, 3}},
                    ArgsCase{"two lines", "3\n1 2\n3\n", true, {1, 2, 3}},
                    ArgsCase{"separators", "3\n\t 7x\r-2\t+5 9 ignored\n", true, {7, -2, 5}},
                    ArgsCase{"no digits", "2\nabc 4\n", true, {0, 4}},
                    ArgsCase{"comment between", "2\n1\n# c\n2\n", true, {1, 2}},
                    ArgsCase{"empty line", "3\n1 2\n\n3\n", false, {}},
                    ArgsCase{"blank line", "1\n \t\r\n", false, {}},
                    ArgsCase{"end of file", "3\n1 2\n", false, {}},
                    ArgsCase{"no count", "x\n", false, {}},
                    ArgsCase{"beyond 16 bits", "1\n70000\n", false, {}},
                    ArgsCase{"no arguments", "-1\n", true, {}}),
    case_name<ArgsCase>);

// Operator lines come last in the file, so they are simply appended. `count` goes into the sixth
// field of the definition line and is independent of `lines`, which lets a test announce more
// operators than it supplies.
std::string with_ops(int count, const std::string& lines) {
  return S("s", S::surface)
             .replace(S::definition, "s 0 0 0 0 " + std::to_string(count) + " 0 0 0 0 0 13\n")
             .text() +
         lines;
}

// An operator by its name in place of its entry pointer, so that expected lists can be written as
// literals and compared whole.
struct OpView {
  std::string name;
  short nargs;
  short first;
  bool operator==(const OpView&) const = default;
};

std::vector<OpView> ops_of(const slo_shaderdef& def) {
  std::vector<OpView> out;
  // Relies on each operator having an entry; a line that could not be read has the one of "_nil".
  for (const slo_op& op : def.ops) out.push_back({op.entry->name, op.nargs, op.first_arg});
  return out;
}

TEST_F(SloRead, Operators) {
  // Spaces and tabs both separate the fields, the comment line does not count as one of the three
  // operators, and text after the third field is ignored.
  const Read r = read_noting(with_ops(3, "_assign\t2 0\n# c\n_color 4 2\n_point\t3\t6 x\n"));
  ASSERT_NE(r.def, nullptr);
  EXPECT_FALSE(r.reported);
  EXPECT_EQ(ops_of(*r.def),
            (std::vector<OpView>{{"_assign", 2, 0}, {"_color", 4, 2}, {"_point", 3, 6}}));
}

// A bad line keeps its place as "_nil" with no arguments, so the operators after it keep their
// positions: "_mul" is still the fourth. The line with the 100-character name also makes just one
// "_nil"; were its remainder read as another operator, "_mul" would be pushed past the count of 4.
TEST_F(SloRead, BadOperatorLinesBecomeNil) {
  const std::string long_name(100, 'o');
  const Read r = read_noting(with_ops(4, "_assign\n_add 2\n" + long_name + " 1 1\n_mul 3 1\n"));
  ASSERT_NE(r.def, nullptr);
  EXPECT_TRUE(r.reported);
  EXPECT_EQ(ops_of(*r.def),
            (std::vector<OpView>{{"_nil", 0, 0}, {"_nil", 0, 0}, {"_nil", 0, 0}, {"_mul", 3, 1}}));
}

// Unlike a bad line, a missing one is not replaced by "_nil": two of the three operators are
// absent and the whole definition is refused.
TEST_F(SloRead, FileEndingInsideOperatorsIsRefused) {
  const Read r = read_noting(with_ops(3, "_assign 2 0\n"));
  EXPECT_EQ(r.def, nullptr);
  EXPECT_TRUE(r.reported);
  EXPECT_EQ(r.report, "slo_getline: Unexpected EOF");
}

TEST_F(SloRead, ShadersShareOperatorEntries) {
  const auto a = read_text(with_ops(2, "_shared_op 1 0\n_shared_op 1 1\n"));
  // Taken after the first shader is read, when "_shared_op" is already known; the second shader
  // must not add to it.
  const int count = slo_opcount();
  auto b = read_text(with_ops(1, "_shared_op 2 0\n"));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(slo_opcount(), count);
  EXPECT_EQ(a->ops[0].entry, a->ops[1].entry);
  EXPECT_EQ(a->ops[0].entry, b->ops[0].entry);
  // Fetched before `b` is given away, since `b` must not be used after the move.
  const slo_opentry* entry = b->ops[0].entry;
  Slo_FreeShader(std::move(b));
  // Freeing one shader must leave the shared entry in place, as `a` still points to it.
  EXPECT_EQ(Slo_OpLookup("_shared_op", nullptr), entry);
  EXPECT_EQ(entry->name, "_shared_op");
}

// What the last report says about a file that fails in one of its sections, or reads with a
// note.
TEST_F(SloRead, SectionReports) {
  struct Row {
    std::string text;
    bool ok;
    const char* report;
  };
  // Reports made before the definition line is understood carry the name given to the reader,
  // "test"; later ones carry the shader's own, "s". The row with a NUL in its string passes the
  // length 8, because the text would otherwise end at the NUL. The last row is the only one that
  // reads.
  const Row rows[] = {
      {"", false, "slo_getline: Unexpected EOF"},
      {with(S::definition, "s 0 0 0 0 0 0 0 0 0\n"), false,
       "Slo_GetDefFile: test: bad shader header"},
      {with(S::strings, "2\n"), false, "slo_GetStrings: s: bad string spec"},
      {with(S::strings, "2 4\nabcd\nx\n"), false, "slo_GetStrings: s: bad string spec"},
      {with(S::strings, std::string("1 3\n\0ab\n", 8)), false,
       "slo_GetStrings: s: bad string definition"},
      {"s 0 0 0 0 0 0 0 0 0 0 13\n2 9\nworld\n", false, "slo_GetStrings: s: Unexpected EOF"},
      {with(S::constants, "x\n"), false, "slo_GetFcons: s: bad constant spec"},
      {with(S::constants, "2\n1\ny\n"), false, "slo_GetFcons: s: bad constant definition"},
      {with(S::constants, "2\n-Infinit\ninf\n"), false, "slo_GetFcons: s: bad constant definition"},
      {with(S::textures, "x\n"), false, "slo_GetTextures: s: bad texture spec"},
      {with(S::symbols, "-x\n"), false, "slo_GetTables: s: bad symbol table spec"},
      {with(S::arguments, "x\n"), false, "GetArgs: s: bad arg spec"},
      {with(S::arguments, "1\n\n"), false, "GetArgs: s: bad arg definition"},
      {with(S::arguments, "1\n70000\n"), false, "GetArgs: s: bad arg definition"},
      {with_ops(1, "_assign\n"), true, "slo_GetOps: s: bad op spec"},
  };
  for (const Row& r : rows) {
    const Read read = read_noting(r.text);
    EXPECT_EQ(read.def != nullptr, r.ok) << r.report;
    // Holds for the row that reads too: its bad operator line is noted.
    EXPECT_TRUE(read.reported) << r.report;
    EXPECT_EQ(read.report, r.report);
  }
  // A new read starts without a report.
  ASSERT_NE(read_text(S("s", S::surface).text()), nullptr);
  // Without this an old message could be taken for one about the current file.
  EXPECT_STREQ(Slo_LastReport(), "");
}

TEST_F(SloRead, BuiltShaderReadsCleanly) {
  const Read r = read_noting(S("plastic", S::surface)
                                 .header()
                                 .param_float("Ks", 0.5)
                                 .param_color("specularcolor", {1, 1, 1})
                                 .param_point("from", {0, 0, 1}, "world")
                                 .param_string("texname", "")
                                 .param_float("roughness")
                                 .text());
  ASSERT_NE(r.def, nullptr);
  EXPECT_FALSE(r.reported);
  // Five parameters, four of them given a value; "roughness" has none. The empty texture name
  // counts as a value.
  EXPECT_EQ(r.def->param_count, 5);
  EXPECT_EQ(r.def->ops.size(), 4u);
}

// Everything a read gives, as text: the definition's fields, tables and operators, the report
// and whether one was noted.
std::string outcome_of(dos::File* f) {
  // Takes over the stream: it is closed here, so callers must not use or close it afterwards.
  errno = 0;
  const slo_defptr def = slo_GetDefFile(f, "test");
  dos::fclose(f);
  std::string out = std::string(errno == EINVAL ? "noted " : "") + Slo_LastReport() + "\n";
  // A failed read is still told apart by its report and by whether an error was noted.
  if (def == nullptr) return out + "none";
  const slo_shaderdef& d = *def;
  // The space after each number keeps neighbours apart: 1 and 12 must not look like 11 and 2.
  const auto add = [&out](long v) { out += std::to_string(v) + " "; };
  out += std::string(d.name) + ": ";
  for (long v : {long{d.type},         long{d.major},        long{d.minor},
                 long{d.flags},        long{d.op_count},     long{d.storage_count},
                 long{d.raw_field4},   long{d.raw_field5},   long{d.symbol_count},
                 long{d.const_count},  long{d.raw_field7},   long{d.raw_field8},
                 long{d.raw_field9},   long{d.raw_field10},  long{d.raw_field11},
                 long{d.uniform_size}, long{d.varying_size}, static_cast<long>(d.string_block_size),
                 long{d.string_count}, long{d.arg_count},    long{d.param_count}}) {
    add(v);
  }
  for (const char* str : d.strings) out += std::string("\n\"") + str + "\"";
  // Compared as text, a NaN equals itself, which it would not do as a float. The damaged files can
  // contain one.
  for (float c : d.constants) out += "\nconstant " + testing::PrintToString(c);
  for (const slo_symbol& y : d.symbols) {
    out += "\nsymbol " + std::string(y.name) + " ";
    for (long v : {long{y.default_allowed}, long{y.raw_field8}, long{y.init_op},
                   long{y.raw_field10}, long{y.raw_field11}, long{y.raw_field12}, long{y.type},
                   long{y.storage}, long{y.space_index}, long{y.reg}, long{y.index}, long{y.detail},
                   long{y.size}, long{y.const_index}, long{y.space_code}}) {
      add(v);
    }
    // Only whether a value is bound is written: the address differs between two reads of the same
    // file.
    out += y.value == nullptr ? "unbound" : "bound";
  }
  out += "\nargs ";
  for (short a : d.args) add(a);
  for (const slo_op& o : d.ops) {
    out += "\nop " + o.entry->name + " ";
    add(o.nargs);
    add(o.first_arg);
  }
  return out;
}

std::string outcome_of(const std::string& text, std::string_view mode) {
  return outcome_of(dos::memopen(text, mode));
}

// The same file damaged at random: a byte replaced, a line removed, doubled or joined, a
// number replaced, the file cut.
std::string damaged(std::string text, std::mt19937& rng) {
  // The NUL in the middle is one of the choices; the "- 1" where the array is used leaves out only
  // the terminator. Carriage return and Ctrl-Z must stay out of this list, because a text-mode
  // stream treats them specially and the two readings would then differ for that reason alone.
  static const char bytes[] = " \t\n\0#-+.0123456789x_\x7f";
  // Values on and just past the 16-bit limits, forms only a float reader takes in full, and "",
  // which removes the number.
  static const char* const numbers[] = {"0",   "-1",   "32767", "32768", "-32769", "99999", "+5",
                                        "0x1", "1e40", "inf",   "nan",   "",       "00012", ".5"};
  const auto pick = [&rng](std::size_t n) {
    // Both bounds are included, so `n` must be at least 1. The loop below keeps to this by
    // stopping once the text is empty.
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  // One to three changes, each made to the result of the one before.
  for (int k = 1 + static_cast<int>(pick(3)); k > 0 && !text.empty(); --k) {
    const std::size_t at = pick(text.size());
    // The newline before the chosen byte, or 0 in the first line. In "ab\ncd\n" with `at` on "d",
    // `line` is 2 and `next` is 5, so the piece handled is "\ncd".
    const std::size_t line = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at);
    // Kept inside the text when no newline follows, as find then gives npos.
    const std::size_t next = std::min(text.find('\n', at), text.size() - 1);
    switch (pick(6)) {
      case 0:
        text[at] = bytes[pick(sizeof bytes - 1)];
        break;
      case 1:
        // Takes the newline in front along with the line. The first line has none in front, so its
        // own newline stays and leaves an empty line.
        text.erase(line, next - line);
        break;
      case 2:
        // Doubles the line together with the newline in front of it. In the first line there is
        // none, so "ab" becomes "abab" on one line.
        text.insert(line, text.substr(line, next - line));
        break;
      case 3:
        // The test is needed because `next` may be the last byte of a text that has no newline
        // there.
        if (text[next] == '\n') text[next] = pick(2) == 0 ? ' ' : '\t';
        break;
      case 4: {
        const std::size_t digits = text.find_first_of("0123456789", at);
        // Leaves the switch with the text unchanged, as no number follows the chosen place.
        if (digits == std::string::npos) break;
        const std::size_t stop =
            std::min(text.find_first_not_of("0123456789", digits), text.size());
        // Only the run of digits is replaced. A sign or decimal point beside it stays, which gives
        // forms like "--1" as well.
        text.replace(digits, stop - digits, numbers[pick(std::size(numbers))]);
        break;
      }
      default:
        // Cuts in front of the chosen byte; at 0 the text is empty and the loop ends.
        text.resize(at);
        break;
    }
  }
  return text;
}

// Lines taken in place from an untranslated stream give what their copies give: a text-mode
// stream over the same bytes (no CR, no Ctrl-Z) hands the reader copies only.
TEST_F(SloRead, LinesInPlaceReadAsTheirCopies) {
  const std::string text = S("plastic", S::surface)
                               .header()
                               .param_float("Ks", 0.5)
                               .param_color("specularcolor", {1, 0.25f, -3})
                               .param_point("from", {0, 0, 1}, "world")
                               .param_string("texname", "grid.tx")
                               .param_float("roughness", 1e-3f)
                               .param_float("count", 32767)
                               .text();
  // A fixed seed repeats the same damage on each run with the same standard library.
  std::mt19937 rng(5);
  for (int i = 0; i < 5000; ++i) {
    // The first round checks the intact file. Later rounds each damage a fresh copy of it, so
    // changes do not pile up from round to round.
    const std::string t = i == 0 ? text : damaged(text, rng);
    // Prints the text with its control characters escaped, so that a failing file can be rebuilt
    // from the test's output.
    SCOPED_TRACE(testing::PrintToString(t));
    ASSERT_EQ(outcome_of(t, "rb"), outcome_of(t, "rt"));
  }
}

// A file larger than the stream's buffer has lines cut by its end: they are read as copies.
TEST_F(SloRead, LinesAcrossTheStreamBufferReadAsTheirCopies) {
  S big("big", S::surface);
  for (int i = 0; i < 3000; ++i)
    big.param_float(std::string("p").append(std::to_string(i)), static_cast<float>(i));
  const std::string text = big.text();
  // Guards the test's premise: at 192 KiB or less the file might no longer reach past the buffer
  // often enough to have lines cut.
  ASSERT_GT(text.size(), 3u * 64 * 1024);
  const std::string path = testing::TempDir() + "big.slo";
  {
    // Written in binary so that no newline is translated and the file holds exactly the bytes of
    // `text`.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    // Closed before it is opened for reading, so that everything buffered has reached the file.
    std::fclose(f);
  }
  std::string read[2];
  for (int mode = 0; mode < 2; ++mode) {
    dos::File* f = dos::fopen(path, mode == 0 ? "rb" : "rt");
    ASSERT_NE(f, nullptr);
    // Closes `f` as well, so the file is free before it is opened again and before it is removed.
    read[mode] = outcome_of(f);
  }
  EXPECT_EQ(read[0], read[1]);
  // The memory stream gives a third reading of the same bytes, which does not depend on the file.
  EXPECT_EQ(read[0], outcome_of(text, "rb"));
  // Two failed reads would also be equal; finding an operator shows that the reader got through to
  // the last section.
  EXPECT_NE(read[0].find("\nop _assign"), std::string::npos);
  std::remove(path.c_str());
}

}  // namespace

// The catalog parser: entries, texts and their blanks, the end of the catalog, skipped entries,
// and every error with its exact message and position.
#include <optional>
#include <string>
#include <vector>

#include "model_test_support.h"
#include "support/e2e.h"

namespace {

using catalog::entry_read;
using catalog_testing::catalog_shader;
using catalog_testing::error_at;
using catalog_testing::every_way_of_reading;
using catalog_testing::IsCorrupt;
using catalog_testing::IsOk;
using catalog_testing::read_all;
using catalog_testing::read_catalog;
using catalog_testing::read_options;
using catalog_testing::read_stream;
using catalog_testing::reading;
using catalog_testing::SameReading;
using catalog_testing::Stream;
using catalog_testing::Warnings;

// Reads `bytes` to the end, expecting an error; gives its message and position.
error_at error_of(std::string bytes) {
  // A reading that ends without a corrupt status fails the test inside error(), which still
  // returns the message and position, so the caller's comparison normally fails as well and shows
  // where the reading stopped.
  return read_all(std::move(bytes)).error();
}

// Reads `bytes` to the end, expecting neither an error nor a warning; gives the entries kept.
std::vector<catalog_shader> entries(std::string bytes) {
  // The warnings are checked too because a shader of an unknown type is skipped with an OK status.
  // Without that check a dropped entry would show only as a missing element in the result.
  const reading r = read_all(std::move(bytes));
  EXPECT_TRUE(IsOk(r.status));
  EXPECT_EQ(r.warnings, "");
  return r.entries;
}

// The default text of the single parameter of the single entry with this parameter line.
std::string default_of(const std::string& param_line) {
  // The parameter line is put under a plain type 3 header. The first line end after it closes the
  // line and the second makes the empty line that ends the entry. If the line does not give
  // exactly one parameter, the marker text comes back and matches none of the texts the tests
  // expect.
  const auto e = entries("(3 \"s\")\n" + param_line + "\n\n");
  if (e.size() != 1 || e[0].parameters.size() != 1) return "<no single parameter>";
  return e[0].parameters[0].default_text;
}

// A parser reading entry by entry from bytes of its own, into a catalog of its own.
class ParserTest : public testing::Test {
 protected:
  // The bytes go into a stream owned by the fixture, since the parser reads from it on later calls
  // to next(). A second scan would close the earlier stream before the parser is given the new
  // one.
  void scan(std::string bytes) {
    input_.emplace(Stream::text(std::move(bytes)));
    parser_.set_input(input_->get());
  }

  // Reads the next entry; gives what it was, or fails the test on an error.
  entry_read next() {
    // An error fails the test and is answered as the end of the catalog, so a caller waiting for
    // an entry fails too and a loop can stop. The current shader and entry_status are left as the
    // parser set them: a kept entry has to be discarded before the next call. Tests that expect an
    // error call the parser directly instead.
    catalog::Result<entry_read> r = parser_.read_catalog_entry(catalog_);
    EXPECT_TRUE(IsOk(r.status()));
    return r.ok() ? *r : entry_read::end;
  }

  // The order of the members matters: they are destroyed from the last to the first, so the parser
  // goes before the stream it reads, and the catalog goes before the Warnings object whose address
  // it was given.
  std::optional<Stream> input_;
  Warnings warnings_;
  catalog::Catalog catalog_{&warnings_};
  catalog::Parser parser_;
};

TEST_F(ParserTest, EmptyFile) {
  scan("");
  EXPECT_EQ(next(), entry_read::end);
  EXPECT_EQ(catalog_.current_shader(), nullptr);
}

TEST_F(ParserTest, OneEntry) {
  scan("(3 \"glossy\")\n(11 \"Ks\" \"0.5\")\n\n");
  EXPECT_EQ(next(), entry_read::entry);
  EXPECT_EQ(parser_.entry_status(), 0);
  const catalog_shader* s = catalog_.current_shader();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->name, "glossy");
  EXPECT_EQ(s->type, 3);
  EXPECT_EQ(s->source, "shaders.txt");
  ASSERT_EQ(s->parameters.size(), 1u);
  EXPECT_EQ(s->parameters[0].type, 11);
  EXPECT_EQ(s->parameters[0].name, "Ks");
  EXPECT_EQ(s->parameters[0].default_text, "0.5");
  // The entry stays the catalog's current shader after the call, and reading on without discarding
  // it would give a duplicate_current status instead of the end.
  catalog_.discard_current_shader();
  EXPECT_EQ(next(), entry_read::end);
}

TEST_F(ParserTest, WorkedExampleOfTheFormat) {
  const auto e = entries(
      "(3 \"glossy\")\n(11 \"Ks\" \"0.5\")\n(12 \"specularcolor\" \"1,1,1\")\n"
      "(14 \"texname\" \"\")\n\n(4 \"fog\")\n\n");
  // The empty default text of "texname" is kept as a parameter in its own right, and an entry that
  // is only a header is complete with no parameters.
  ASSERT_EQ(e.size(), 2u);
  ASSERT_EQ(e[0].parameters.size(), 3u);
  EXPECT_EQ(e[0].parameters[1].name, "specularcolor");
  EXPECT_EQ(e[0].parameters[1].default_text, "1,1,1");
  EXPECT_EQ(e[0].parameters[2].type, 14);
  EXPECT_EQ(e[0].parameters[2].default_text, "");
  EXPECT_EQ(e[1].name, "fog");
  EXPECT_EQ(e[1].type, 4);
  EXPECT_TRUE(e[1].parameters.empty());
}

TEST_F(ParserTest, CrLfCatalogFromDisk) {
  e2e::TempDir dir;
  dir.write("shaders.txt",
            "(1 \"spot\")\r\n(12 \"lightcolor\" \"1,1,1\")\r\n\r\n(2 \"b\")\r\n\r\n");
  Stream in(dos::fopen(dir / "shaders.txt", "rt"));
  const reading r = read_stream(in.get());
  ASSERT_TRUE(IsOk(r.status));
  ASSERT_EQ(r.entries.size(), 2u);
  EXPECT_EQ(r.entries[0].name, "spot");
  EXPECT_EQ(r.entries[0].parameters.at(0).default_text, "1,1,1");
  EXPECT_EQ(r.entries[1].name, "b");
  EXPECT_EQ(r.line, 6);
}

TEST_F(ParserTest, NextCallStartsRightAfterTheEndMark) {
  scan("(1 \"a\")\n\n(2 \"b\")\n\n");
  EXPECT_EQ(next(), entry_read::entry);
  EXPECT_EQ(parser_.line(), 3);
  EXPECT_EQ(parser_.column(), 1);
  catalog_.discard_current_shader();
  EXPECT_EQ(next(), entry_read::entry);
  EXPECT_EQ(catalog_.current_shader_name(), "b");
  catalog_.discard_current_shader();
  EXPECT_EQ(next(), entry_read::end);
}

TEST_F(ParserTest, ParameterCode16AtColumn14) {
  // The line has 13 characters and the column is the one after its closing parenthesis: the type
  // code is judged only when the whole parameter line has been read, not at the code itself.
  EXPECT_EQ(error_of("(3 \"s\")\n(16 \"Ka\" \"1\")\n\n"),
            (error_at{"Nonexistant parameter type \"16\"", 2, 14}));
}

TEST_F(ParserTest, OtherParameterCodes) {
  EXPECT_EQ(error_of("(3 \"s\")\n(10 \"Ka\" \"1\")\n\n"),
            (error_at{"Nonexistant parameter type \"10\"", 2, 14}));
  // The message prints the code as a number, so the leading zero of 05 is lost.
  EXPECT_EQ(error_of("(3 \"s\")\n(05 \"Ka\" \"1\")\n\n"),
            (error_at{"Nonexistant parameter type \"5\"", 2, 14}));
  // The two digits of a code are read separately and may have a blank or a tab between them: "1 1"
  // is 11 and "1<tab>5" is 15.
  const auto e = entries("(3 \"s\")\n(1 1 \"Ka\" \"1\")\n(1\t5 \"Kb\" \"\")\n\n");
  ASSERT_EQ(e.size(), 1u);
  ASSERT_EQ(e[0].parameters.size(), 2u);
  EXPECT_EQ(e[0].parameters[0].type, 11);
  EXPECT_EQ(e[0].parameters[1].type, 15);
}

TEST_F(ParserTest, ParameterLineWithOneTextOnLineTwo) {
  // The closing parenthesis is the eighth character and comes where the second text has to start,
  // so the error is given just after it, at column 9.
  EXPECT_EQ(error_of("(3 \"s\")\n(11 \"a\")\n\n"), (error_at{"syntax error", 2, 9}));
}

TEST_F(ParserTest, HeaderDigitOutOfRangeSkipsTheEntry) {
  // In a skipped entry neither the unknown code 99 nor the empty parameter name is an error. The
  // lines are read only to find the end of the entry, and the one warning is about the header.
  scan(
      "(7 \"old\")\n(99 \"\" \"x\")\n(11 \"Ka\" \"1\")\n\n"
      "(3 \"new\")\n(11 \"Kd\" \"0.5\")\n\n");
  EXPECT_EQ(next(), entry_read::entry);
  // Taking the warning also clears it, so the check at the end of the test sees only what the
  // second entry might have added.
  EXPECT_EQ(warnings_.take(),
            "***\tShader type \"7\" from `shaders.txt' is out of range (ignored).\n");
  EXPECT_EQ(parser_.entry_status(), -1);
  EXPECT_EQ(catalog_.current_shader(), nullptr);
  parser_.set_entry_status(0);
  EXPECT_EQ(next(), entry_read::entry);
  EXPECT_EQ(parser_.entry_status(), 0);
  ASSERT_NE(catalog_.current_shader(), nullptr);
  EXPECT_EQ(catalog_.current_shader_name(), "new");
  ASSERT_EQ(catalog_.current_shader()->parameters.size(), 1u);
  EXPECT_EQ(catalog_.current_shader()->parameters[0].name, "Kd");
  catalog_.discard_current_shader();
  EXPECT_EQ(next(), entry_read::end);
  EXPECT_EQ(warnings_.text(), "");
}

TEST_F(ParserTest, EveryHeaderDigit) {
  for (int digit = 0; digit <= 9; ++digit) {
    SCOPED_TRACE(digit);
    Warnings warnings;
    catalog::Catalog catalog(&warnings);
    catalog::Parser parser;
    Stream in = Stream::text(std::string("(").append(std::to_string(digit)) +
                             " \"x\")\n(11 \"K\" \"1\")\n\n");
    parser.set_input(in.get());
    const catalog::Result<entry_read> r = parser.read_catalog_entry(catalog);
    ASSERT_TRUE(IsOk(r.status()));
    EXPECT_EQ(*r, entry_read::entry);
    // Types 1 to 5 make a shader. 0 and 6 to 9 still count as an entry read, but with status -1, a
    // warning and no current shader, so a caller has to look at entry_status before using the
    // shader.
    if (digit >= 1 && digit <= 5) {
      EXPECT_EQ(parser.entry_status(), 0);
      ASSERT_NE(catalog.current_shader(), nullptr);
      EXPECT_EQ(catalog.current_shader()->type, digit);
      EXPECT_EQ(warnings.text(), "");
    } else {
      EXPECT_EQ(parser.entry_status(), -1);
      EXPECT_EQ(warnings.text(), "***\tShader type \"" + std::to_string(digit) +
                                     "\" from `shaders.txt' is out of range (ignored).\n");
      EXPECT_EQ(catalog.current_shader(), nullptr);
    }
  }
}

TEST_F(ParserTest, SkippedEntryDoesNotNeedTheCallerToClearTheStatus) {
  // Production 4 sets entry_status for every header.
  scan("(8 \"x\")\n\n(1 \"y\")\n(11 \"K\" \"\")\n\n");
  EXPECT_EQ(next(), entry_read::entry);
  // Nothing is reset or discarded here before the next call. The skipped entry left no current
  // shader, and the next header sets the status to 0 by itself, so its parameters are kept again.
  EXPECT_EQ(parser_.entry_status(), -1);
  EXPECT_EQ(next(), entry_read::entry);
  EXPECT_EQ(parser_.entry_status(), 0);
  ASSERT_NE(catalog_.current_shader(), nullptr);
  EXPECT_EQ(catalog_.current_shader()->parameters.size(), 1u);
}

TEST_F(ParserTest, NamesKeepDigitsAndParenthesesAndLoseBlanks) {
  // In a name, blanks are dropped wherever they stand, tabs and single line breaks included, so a
  // name broken over two lines is joined. Digits and parentheses between quotes are ordinary
  // characters of the text, not tokens.
  const auto e =
      entries("(3 \"a(1)\")\n\n(3 \" a b \")\n(11 \"my\tpa\nram\" \"x\")\n\n(3 \"0123\")\n\n");
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].name, "a(1)");
  EXPECT_EQ(e[1].name, "ab");
  EXPECT_EQ(e[1].parameters.at(0).name, "myparam");
  EXPECT_EQ(e[2].name, "0123");
}

TEST_F(ParserTest, BlanksInDefaultTexts) {
  // Unlike names, default texts keep the number of their blanks. Each tab or line break inside the
  // quotes becomes one space, and a CR LF counts as one break.
  EXPECT_EQ(default_of("(14 \"t\" \"a  b\")"), "a  b");
  EXPECT_EQ(default_of("(14 \"t\" \" x \")"), " x ");   // right after the opening quote too
  EXPECT_EQ(default_of("(14 \"t\" \"a\tb\")"), "a b");  // a tab is one space
  EXPECT_EQ(default_of("(14 \"t\" \"a\nb\")"), "a b");  // so is a line break
  EXPECT_EQ(default_of("(14 \"t\" \"a\r\nb\")"), "a b");
  EXPECT_EQ(default_of("(14   \"t\"  \t  \" x \"   )"), " x ");  // outside: skipped
  EXPECT_EQ(default_of("(14 \"t\"\n\"d\"\n)"), "d");
  EXPECT_EQ(default_of("(14 \"t\" \"(1) 2,3\")"), "(1) 2,3");
  EXPECT_EQ(default_of("(14 \"t\" \"   \")"), "   ");
}

TEST_F(ParserTest, EmptyLineInsideADefaultText) {
  EXPECT_EQ(error_of("(3 \"s\")\n(14 \"t\" \"a\n\nb\")\n\n"), (error_at{"syntax error", 4, 1}));
}

TEST_F(ParserTest, TwoLineHeader) {
  const auto e = entries("(3\n\"glossy\")\n(11 \"Ks\" \"0.5\")\n\n");
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].name, "glossy");
  EXPECT_EQ(e[0].type, 3);
  EXPECT_EQ(e[0].parameters.size(), 1u);
}

TEST_F(ParserTest, ParameterLineOverThreeLines) {
  // A single line break is a blank between tokens, even between the two digits of a code, so 1 and
  // 2 on separate lines still make 12.
  const auto e = entries("(3 \"s\")\n(1\n2 \"Kd\"\n\"1,1,1\"\n)\n\n");
  ASSERT_EQ(e.size(), 1u);
  ASSERT_EQ(e[0].parameters.size(), 1u);
  EXPECT_EQ(e[0].parameters[0].type, 12);
  EXPECT_EQ(e[0].parameters[0].default_text, "1,1,1");
}

TEST_F(ParserTest, TextLengths) {
  const std::string t256(256, 'x');
  EXPECT_EQ(default_of("(14 \"t\" \"" + t256 + "\")"), t256);

  // A text holds at most 256 characters. Nine characters stand before this one, so its 257th is at
  // column 266 and the error comes right after it, at 267, without waiting for the closing quote.
  EXPECT_EQ(error_of("(3 \"s\")\n(14 \"t\" \"" + t256 + "x\")\n\n"),
            (error_at{"too many characters in string", 2, 267}));
  EXPECT_EQ(error_of("(3 \"" + t256 + "x\")\n\n"),
            (error_at{"too many characters in string", 1, 262}));
  // 200 characters fit in a text but not in a name, whose limit is 128. That limit is checked when
  // the header is complete: 4 + 200 + 2 characters put the position at 207, after the closing
  // parenthesis.
  EXPECT_EQ(error_of("(3 \"" + std::string(200, 'n') + "\")\n\n"),
            (error_at{"the shader name has too many characters (200)", 1, 207}));
  const auto e = entries("(3 \"" + std::string(128, 'n') + "\")\n\n");
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].name.size(), 128u);
}

TEST_F(ParserTest, EmptyNames) {
  EXPECT_EQ(error_of("(3 \"\")\n\n"), (error_at{"\"\" is an illegal shader name", 1, 7}));
  EXPECT_EQ(error_of("(3 \"s\")\n(11 \"\" \"1\")\n\n"),
            (error_at{"\"\" is an illegal parameter name", 2, 12}));
}

TEST_F(ParserTest, TwoEmptyLinesEndTheCatalog) {
  scan("(1 \"a\")\n\n\n(2 \"b\")\n\n(3 \"c\")\n\n");
  // The first two line ends finish the entry. The third is an empty line where an entry would
  // start, which ends the catalog without an error, and the entries behind it are not read.
  EXPECT_EQ(next(), entry_read::entry);
  catalog_.discard_current_shader();
  EXPECT_EQ(next(), entry_read::end);
}

TEST_F(ParserTest, TwoEmptyLinesAfterTheThirdEntry) {
  const auto e = entries("(1 \"a\")\n\n(2 \"b\")\n\n(3 \"c\")\n\n\n(4 \"d\")\n\n");
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[2].name, "c");
}

TEST_F(ParserTest, WhatEndsTheCatalog) {
  // Between entries, anything here that cannot start one ends the catalog quietly. Only its
  // beginning counts: the colons of the last tail would be invalid characters inside an entry, but
  // the reading stops before them.
  for (const char* tail : {"\n(2 \"b\")\n\n", "x", "5", "\"", ")", "garbage here ::"}) {
    SCOPED_TRACE(tail);
    const auto e = entries(std::string("(1 \"a\")\n\n") + tail);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].name, "a");
  }
  EXPECT_TRUE(entries("\n(1 \"a\")\n\n").empty());  // an empty first line
}

TEST_F(ParserTest, BlanksBeforeAnEntry) {
  // A line that holds blanks is not an empty line: it is skipped with the other blanks before an
  // entry and does not end the catalog.
  const auto e = entries("  \n\t(1 \"a\")\n\n  \n (2 \"b\")\n\n");
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[1].name, "b");
}

TEST_F(ParserTest, MissingEndOfEntryMark) {
  EXPECT_EQ(error_of("(1 \"a\")\n"), (error_at{"syntax error", 2, 1}));
  EXPECT_EQ(error_of("(1 \"a\")"), (error_at{"syntax error", 1, 8}));
  EXPECT_EQ(error_of("(1 \"a\")\n(11 \"K\" \"1\")"), (error_at{"syntax error", 2, 13}));
}

TEST_F(ParserTest, NulInsideAnEntry) {
  // The length is given because the literal would otherwise be cut at its NUL. The parser treats
  // the NUL like the end of the input, so the column is 6, the NUL's own place, and not the one
  // after it.
  EXPECT_EQ(error_of(std::string("(1 \"a\0b\")\n\n", 11)), (error_at{"syntax error", 1, 6}));
}

TEST_F(ParserTest, MalformedHeaders) {
  struct row {
    std::string bytes;
    error_at error;
  };
  // A syntax error is placed just after the token that does not fit, but an invalid character at
  // the character itself: in the first row the second opening quote is at column 8 and the error
  // at 9, while the colon behind "a" is at column 7 and so is its error. A header with two digits
  // and two texts is read to its end as a parameter line before it is refused, hence column 13.
  const std::vector<row> rows = {
      {"(3 \"a\" \"b\")\n\n", {"syntax error", 1, 9}},
      {"(33 \"a\" \"b\")\n\n", {"there shouldn't be an extra name", 1, 13}},
      {"(3)\n\n", {"syntax error", 1, 4}},
      {"(\"a\")\n\n", {"syntax error", 1, 3}},
      {"(3 \"a\"\n\n", {"syntax error", 3, 1}},
      {"(3 a)\n\n", {"syntax error", 1, 5}},
      {"(33 \"a\")\n\n", {"syntax error", 1, 9}},
      {"(333 \"a\" \"b\")\n\n", {"syntax error", 1, 5}},
      {"(1 \"a\") x\n\n", {"syntax error", 1, 10}},
      {"(1 \"a\")\n(11 \"K\" \"1\" \"2\")\n\n", {"syntax error", 2, 14}},
      {"(1 \"a\")\n(111 \"K\" \"1\")\n\n", {"syntax error", 2, 5}},
      {"(1 \"a\")\n(1 \"K\" \"1\")\n\n", {"syntax error", 2, 5}},
      {"(1 \"a\")\n((\n\n", {"syntax error", 2, 3}},
      {"(1 \"a\":)\n\n", {"invalid character", 1, 7}},
      {"(1 \"caf\xe9\")\n\n", {"invalid character", 1, 8}},
      {"(1 \"a\")\n(14 \"K\" \"C:\\x\")\n\n", {"invalid character", 2, 11}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.bytes);
    EXPECT_EQ(error_of(r.bytes), r.error);
  }
}

TEST_F(ParserTest, BadParameterLinesOfASkippedEntryAreDropped) {
  // The three lines are well formed, but their codes and names would be errors in a kept entry.
  // Here they give neither an error nor a warning of their own.
  const reading r = read_all("(6 \"x\")\n(16 \"\" \"y\")\n(00 \"\" \"\")\n\n(1 \"ok\")\n\n");
  EXPECT_TRUE(IsOk(r.status));
  EXPECT_EQ(r.warnings, "***\tShader type \"6\" from `shaders.txt' is out of range (ignored).\n");
  ASSERT_EQ(r.entries.size(), 1u);
  EXPECT_EQ(r.entries[0].name, "ok");
}

TEST_F(ParserTest, CallingWithACurrentShaderIsADuplicate) {
  scan("(1 \"a\")\n\n(2 \"b\")\n\n");
  EXPECT_EQ(next(), entry_read::entry);
  // The first shader was not discarded, so the call is refused and "a" stays current. The status
  // is not a corrupt one: the fault is in how the parser was called, not in the catalog.
  const catalog::Result<entry_read> r = parser_.read_catalog_entry(catalog_);
  EXPECT_EQ(r.status().code(), catalog::Status::Code::duplicate_current);
  EXPECT_EQ(catalog_.current_shader_name(), "a");
}

// Every way of reading a catalog comes to the same: through a text stream or untranslated, in
// blocks of any size. The rows take the paths for whole entries and single lines in the
// writer's form, leave them half way, and stop in them with errors; the update writes what
// each way read as the same bytes.
TEST(ParserReadings, EveryWayOfReadingComesToTheSame) {
  const std::string params = "(11 \"Ka\" \"1\")\r\n(12 \"color\" \"1,0.5,0\")\r\n";
  struct row {
    std::string bytes;
    std::optional<error_at> error;  // none: read to the end
  };
  // Untranslated reading has to treat CR LF as one line end, as the text stream does, while a CR
  // without its LF is an invalid character in both. The byte 0x1A ends the input in both: between
  // entries that is the end of the catalog, within one it is a syntax error.
  const std::vector<row> rows = {
      // In the writer's form: CR LF, LF, and the two mixed from one entry to the next and within.
      {"(3 \"glossy\")\r\n" + params + "\r\n(1 \"spot\")\r\n\r\n(4 \"fog\")\r\n" + params + "\r\n",
       {}},
      {"(3 \"glossy\")\n(11 \"Ka\" \"1\")\n(14 \"map\" \"\")\n\n(1 \"spot\")\n\n", {}},
      {"(3 \"a\")\r\n(11 \"Ka\" \"1\")\n\r\n(3 \"b\")\n(11 \"K\" \"x y\")\r\n\n(3 \"c\")\n\r\n",
       {}},
      // Entries that leave the writer's form half way: blanks, a tab, a line in two, a one-digit
      // parameter code with its blank, a text after a long one.
      {"(3 \"s\")\r\n(11 \"a\" \"1\")\r\n(12  \"b\" \"2\")\r\n(13 \"c\" \"3\")\r\n\r\n", {}},
      {"(3 \"s\")\r\n(11 \"a\"\t\"1\")\r\n(12 \"b\"\r\n\"2\")\r\n\r\n(1 \"t\") \r\n\r\n", {}},
      {"(3 \"s\")\r\n(1 1 \"a\" \"1\")\r\n(14 \"" + std::string(128, 't') + "\" \"" +
           std::string(256, 'd') + "\")\r\n\r\n",
       {}},
      // Shaders skipped for their type, blanks before an entry, text behind the catalog's end.
      {"(7 \"old\")\r\n" + params + "\r\n  \t(3 \"new\")\r\n" + params + "\r\n", {}},
      {"(3 \"a\")\r\n\r\n\r\n(3 \"b\")\r\n\r\n", {}},
      {"(3 \"a\")\r\n\r\n\x1a(3 \"after\")\r\n\r\n", {}},
      {"(3 \"a\")\r\n\r\n\r(3 \"b\")\r\n\r\n", error_at{"invalid character", 3, 1}},
      // Errors inside entries that are in the writer's form up to them.
      {"(3 \"s\")\r\n" + params + "(16 \"Kb\" \"1\")\r\n\r\n",
       error_at{"Nonexistant parameter type \"16\"", 4, 14}},
      {"(3 \"s\")\r\n" + params + "(11 \"" + std::string(129, 'p') + "\" \"1\")\r\n\r\n",
       error_at{"the parameter name has too many characters (129)", 4, 141}},
      {"(3 \"s\")\r\n" + params + "(14 \"K\" \"" + std::string(257, 'd') + "\")\r\n\r\n",
       error_at{"too many characters in string", 4, 267}},
      {"(3 \"s\")\r\n" + params + "(14 \"K\" \"C:x\")\r\n\r\n",
       error_at{"invalid character", 4, 11}},
      {"(3 \"s\")\r\n(11 \"K\" \"a\rb\")\r\n\r\n", error_at{"invalid character", 2, 11}},
      {"(3 \"s\")\r\n(11 \"K\" \"a\r\r\nb\")\r\n\r\n", error_at{"invalid character", 2, 11}},
      {std::string("(3 \"s\")\r\n(11 \"K\0\" \"1\")\r\n\r\n", 25), error_at{"syntax error", 2, 7}},
      {"(3 \"\")\r\n" + params + "\r\n", error_at{"\"\" is an illegal shader name", 1, 7}},
      {"(3 \"s\")\r\n" + params, error_at{"syntax error", 4, 1}},
      {"(3 \"s\")\r\n" + params + "\r", error_at{"invalid character", 4, 1}},
      {"(3 \"s\")\r\n(11 \"K\" \"1\")\x1a\r\n\r\n", error_at{"syntax error", 2, 13}},
      {"(3 \"s\")\r\n(11 \"K\" \"1\")\r\n\n\r\n", {}},
      {"(3 \"s\")\r\n(11 \"K\" \"1\")x\n\r\n", error_at{"syntax error", 2, 14}},
      {"(3 \"s\")x\n\r\n", error_at{"syntax error", 1, 9}},
  };
  e2e::TempDir dir;
  for (const row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.bytes));
    // The reading with the default options, a text stream in blocks of the usual size, is the
    // reference. It is checked against the row first, so the comparisons below cannot pass merely
    // because all the ways are wrong alike.
    const reading first = read_catalog(r.bytes, {}, dir / "first.txt");
    if (r.error) {
      EXPECT_EQ(first.error(), *r.error);
    } else {
      EXPECT_TRUE(IsOk(first.status));
    }
    for (const read_options& how : every_way_of_reading()) {
      SCOPED_TRACE(testing::PrintToString(how));
      EXPECT_TRUE(SameReading(read_catalog(r.bytes, how, dir / "again.txt"), first));
      // Each reading opens its file anew and closes it before it returns, so the file holds just
      // what that reading kept. In a row with an error, that is the entries before the error.
      EXPECT_EQ(dir.read("again.txt"), dir.read("first.txt"));
    }
  }
}

// The match of whole entries in the writer's form keeps the model's rules: for every header
// digit, every two-digit parameter code and names about the longest, the usual reading (which
// takes such entries whole) and readings in small blocks (which go by the grammar) agree, and
// what they keep is what the model allows.
TEST(ParserReadings, TypeCodesAndNameLengthsAgreeWithTheModel) {
  struct row {
    std::string bytes;
    bool kept;  // the first entry, as the model's rules have it
  };
  std::vector<row> rows;
  for (int digit = 0; digit <= 9; ++digit) {
    // A header digit outside the model's range gives a skipped entry and an OK status, not an
    // error.
    rows.push_back(
        {std::string("(").append(std::to_string(digit)) + " \"s\")\r\n(11 \"K\" \"1\")\r\n\r\n",
         catalog::is_shader_type(digit)});
  }
  for (int code = 0; code <= 99; ++code) {
    // The code is always written with two digits, 7 as "07", because a parameter line with a
    // single digit would be a syntax error and would not test the code.
    const std::string digits = {static_cast<char>('0' + code / 10),
                                static_cast<char>('0' + code % 10)};
    rows.push_back(
        {"(3 \"s\")\r\n(" + digits + " \"K\" \"1\")\r\n\r\n", catalog::is_param_type(code)});
  }
  // The lengths lie on both sides of the limit of 128, and each is tried as a shader name and as a
  // parameter name.
  for (std::size_t length : {1u, 127u, 128u, 129u}) {
    const std::string name(length, 'n');
    rows.push_back({"(3 \"" + name + "\")\r\n\r\n", catalog::is_name_length(length)});
    rows.push_back(
        {"(3 \"s\")\r\n(12 \"" + name + "\" \"\")\r\n\r\n", catalog::is_name_length(length)});
  }
  for (const row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.bytes));
    const reading first = read_catalog(r.bytes, {});
    // Both halves are needed: a bad code or name stops the reading with an error, while a bad
    // header digit leaves the status OK and only the list of entries empty.
    EXPECT_EQ(first.status.ok() && first.entries.size() == 1, r.kept);
    for (const read_options& how : every_way_of_reading()) {
      SCOPED_TRACE(testing::PrintToString(how));
      // Refused rows are compared as well, so the ways of reading have to agree on the message,
      // the position and the warnings, not only on what is kept.
      EXPECT_TRUE(SameReading(read_catalog(r.bytes, how), first));
    }
  }
}

TEST_F(ParserTest, ReportsBeyondLine65535) {
  std::string bytes;
  for (int i = 0; i < 35000; ++i) bytes += "(1 \"a\")\n\n";
  bytes += "(1 \"a\")\n)\n";
  scan(bytes);
  for (int i = 0; i < 35000; ++i) {
    ASSERT_EQ(next(), entry_read::entry);
    catalog_.discard_current_shader();
  }
  // The parenthesis follows a header whose entry is still open, so it is a syntax error; after a
  // finished entry it would only end the catalog.
  const catalog::Result<entry_read> r = parser_.read_catalog_entry(catalog_);
  EXPECT_TRUE(IsCorrupt(r.status(), "syntax error"));
  EXPECT_EQ(parser_.line(), 70002);
  EXPECT_EQ(parser_.column(), 2);
}

}  // namespace

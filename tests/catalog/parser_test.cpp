// The catalog parser: entries, texts and their blanks, the end of the catalog,
// skipped entries, and every error with its exact position.
#include <string>
#include <vector>

#include "model_test_support.h"
#include "support/e2e.h"

namespace {

using catalog_testing::catalog_report;
using catalog_testing::CatalogTest;
using catalog_testing::run_capturing;

class ParserTest : public CatalogTest {
 protected:
  // Back to the state of a fresh run (after an earlier case of the same test ended its run).
  void restart() {
    discard_current_shader();
    scanner_reset_for_tests();
    parser_reset_for_tests();
  }

  // Parses `bytes` to the end, expecting the run to end with status 1; gives standard error.
  std::string fatal(std::string bytes) {
    restart();
    scan_bytes(std::move(bytes));
    const auto o = run_capturing([&] { read_all(); });
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(o.status, 1);
    return o.err;
  }

  // Parses `bytes` to the end, expecting no error; gives the entries kept.
  std::vector<catalog_shader> entries(std::string bytes) {
    restart();
    scan_bytes(std::move(bytes));
    std::vector<catalog_shader> out;
    const auto o = run_capturing([&] { out = read_all(); });
    EXPECT_FALSE(o.exited) << o.err;
    EXPECT_EQ(o.err, "");
    return out;
  }

  // The default text of the single parameter of the single entry of `bytes`.
  std::string default_of(const std::string& param_line) {
    const auto e = entries("(3 \"s\")\n" + param_line + "\n\n");
    if (e.size() != 1 || e[0].parameters.size() != 1) return "<no single parameter>";
    return e[0].parameters[0].default_text;
  }
};

TEST_F(ParserTest, EmptyFile) {
  scan_bytes("");
  EXPECT_EQ(read_catalog_entry(), -1);
  EXPECT_EQ(current_shader(), nullptr);
}

TEST_F(ParserTest, OneEntry) {
  scan_bytes("(3 \"glossy\")\n(11 \"Ks\" \"0.5\")\n\n");
  EXPECT_EQ(read_catalog_entry(), 1);
  EXPECT_EQ(entry_status(), 0);
  const catalog_shader* s = current_shader();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->name, "glossy");
  EXPECT_EQ(s->type, 3);
  EXPECT_EQ(s->source, "shaders.txt");
  ASSERT_EQ(s->parameters.size(), 1u);
  EXPECT_EQ(s->parameters[0].type, 11);
  EXPECT_EQ(s->parameters[0].name, "Ks");
  EXPECT_EQ(s->parameters[0].default_text, "0.5");
  discard_current_shader();
  EXPECT_EQ(read_catalog_entry(), -1);
}

TEST_F(ParserTest, WorkedExampleOfThePartOnFormat) {
  const auto e = entries(
      "(3 \"glossy\")\n(11 \"Ks\" \"0.5\")\n(12 \"specularcolor\" \"1,1,1\")\n"
      "(14 \"texname\" \"\")\n\n(4 \"fog\")\n\n");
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
  set_scanner_input(keep(dos::fopen(dir / "shaders.txt", "rt")));
  const auto e = read_all();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].name, "spot");
  EXPECT_EQ(e[0].parameters.at(0).default_text, "1,1,1");
  EXPECT_EQ(e[1].name, "b");
  EXPECT_EQ(scanner_line(), 6);
}

TEST_F(ParserTest, NextCallStartsRightAfterTheEndMark) {
  scan_bytes("(1 \"a\")\n\n(2 \"b\")\n\n");
  EXPECT_EQ(read_catalog_entry(), 1);
  EXPECT_EQ(scanner_line(), 3);
  EXPECT_EQ(scanner_column(), 1);
  discard_current_shader();
  EXPECT_EQ(read_catalog_entry(), 1);
  EXPECT_EQ(current_shader_name(), "b");
  discard_current_shader();
  EXPECT_EQ(read_catalog_entry(), -1);
}

TEST_F(ParserTest, ParameterCode16AtColumn14) {
  EXPECT_EQ(fatal("(3 \"s\")\n(16 \"Ka\" \"1\")\n\n"),
            catalog_report("Nonexistant parameter type \"16\"", 2, 14));
}

TEST_F(ParserTest, OtherParameterCodes) {
  EXPECT_EQ(fatal("(3 \"s\")\n(10 \"Ka\" \"1\")\n\n"),
            catalog_report("Nonexistant parameter type \"10\"", 2, 14));
  EXPECT_EQ(fatal("(3 \"s\")\n(05 \"Ka\" \"1\")\n\n"),
            catalog_report("Nonexistant parameter type \"5\"", 2, 14));
  const auto e = entries("(3 \"s\")\n(1 1 \"Ka\" \"1\")\n(1\t5 \"Kb\" \"\")\n\n");
  ASSERT_EQ(e.size(), 1u);
  ASSERT_EQ(e[0].parameters.size(), 2u);
  EXPECT_EQ(e[0].parameters[0].type, 11);
  EXPECT_EQ(e[0].parameters[1].type, 15);
}

TEST_F(ParserTest, ParameterLineWithOneTextOnLineTwo) {
  EXPECT_EQ(fatal("(3 \"s\")\n(11 \"a\")\n\n"), catalog_report("syntax error", 2, 9));
}

TEST_F(ParserTest, HeaderDigitOutOfRangeSkipsTheEntry) {
  scan_bytes(
      "(7 \"old\")\n(99 \"\" \"x\")\n(11 \"Ka\" \"1\")\n\n"
      "(3 \"new\")\n(11 \"Kd\" \"0.5\")\n\n");
  int result = 0;
  auto o = run_capturing([&] { result = read_catalog_entry(); });
  EXPECT_FALSE(o.exited);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(o.err, "***\tShader type \"7\" from `shaders.txt' is out of range (ignored).\n");
  EXPECT_EQ(entry_status(), -1);
  EXPECT_EQ(current_shader(), nullptr);
  set_entry_status(0);
  EXPECT_EQ(read_catalog_entry(), 1);
  EXPECT_EQ(entry_status(), 0);
  ASSERT_NE(current_shader(), nullptr);
  EXPECT_EQ(current_shader_name(), "new");
  ASSERT_EQ(current_shader()->parameters.size(), 1u);
  EXPECT_EQ(current_shader()->parameters[0].name, "Kd");
  discard_current_shader();
  EXPECT_EQ(read_catalog_entry(), -1);
}

TEST_F(ParserTest, EveryOutOfRangeHeaderDigit) {
  for (int digit : {0, 6, 7, 8, 9}) {
    SCOPED_TRACE(digit);
    scanner_reset_for_tests();
    parser_reset_for_tests();
    scan_bytes("(" + std::to_string(digit) + " \"x\")\n(11 \"K\" \"1\")\n\n");
    int result = 0;
    const auto o = run_capturing([&] { result = read_catalog_entry(); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(entry_status(), -1);
    EXPECT_EQ(o.err, "***\tShader type \"" + std::to_string(digit) +
                         "\" from `shaders.txt' is out of range (ignored).\n");
    EXPECT_EQ(current_shader(), nullptr);
  }
  for (int digit : {1, 2, 3, 4, 5}) {
    scanner_reset_for_tests();
    parser_reset_for_tests();
    scan_bytes("(" + std::to_string(digit) + " \"x\")\n\n");
    EXPECT_EQ(read_catalog_entry(), 1);
    EXPECT_EQ(entry_status(), 0);
    ASSERT_NE(current_shader(), nullptr);
    EXPECT_EQ(current_shader()->type, digit);
    discard_current_shader();
  }
}

TEST_F(ParserTest, SkippedEntryDoesNotNeedTheDriverToClearTheStatus) {
  // Production 4 sets entry_status for every header.
  scan_bytes("(8 \"x\")\n\n(1 \"y\")\n(11 \"K\" \"\")\n\n");
  run_capturing([] { EXPECT_EQ(read_catalog_entry(), 1); });
  EXPECT_EQ(entry_status(), -1);
  EXPECT_EQ(read_catalog_entry(), 1);
  EXPECT_EQ(entry_status(), 0);
  ASSERT_NE(current_shader(), nullptr);
  EXPECT_EQ(current_shader()->parameters.size(), 1u);
}

TEST_F(ParserTest, NamesKeepDigitsAndParenthesesAndLoseBlanks) {
  const auto e =
      entries("(3 \"a(1)\")\n\n(3 \" a b \")\n(11 \"my\tpa\nram\" \"x\")\n\n(3 \"0123\")\n\n");
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].name, "a(1)");
  EXPECT_EQ(e[1].name, "ab");
  EXPECT_EQ(e[1].parameters.at(0).name, "myparam");
  EXPECT_EQ(e[2].name, "0123");
}

TEST_F(ParserTest, BlanksInDefaultTexts) {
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
  EXPECT_EQ(fatal("(3 \"s\")\n(14 \"t\" \"a\n\nb\")\n\n"), catalog_report("syntax error", 4, 1));
}

TEST_F(ParserTest, TwoLineHeader) {
  const auto e = entries("(3\n\"glossy\")\n(11 \"Ks\" \"0.5\")\n\n");
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].name, "glossy");
  EXPECT_EQ(e[0].type, 3);
  EXPECT_EQ(e[0].parameters.size(), 1u);
}

TEST_F(ParserTest, ParameterLineOverThreeLines) {
  const auto e = entries("(3 \"s\")\n(1\n2 \"Kd\"\n\"1,1,1\"\n)\n\n");
  ASSERT_EQ(e.size(), 1u);
  ASSERT_EQ(e[0].parameters.size(), 1u);
  EXPECT_EQ(e[0].parameters[0].type, 12);
  EXPECT_EQ(e[0].parameters[0].default_text, "1,1,1");
}

TEST_F(ParserTest, TextLengths) {
  const std::string t256(256, 'x');
  EXPECT_EQ(default_of("(14 \"t\" \"" + t256 + "\")"), t256);

  EXPECT_EQ(fatal("(3 \"s\")\n(14 \"t\" \"" + t256 + "x\")\n\n"),
            catalog_report("too many characters in string", 2, 267));
  EXPECT_EQ(fatal("(3 \"" + t256 + "x\")\n\n"),
            catalog_report("too many characters in string", 1, 262));
  EXPECT_EQ(fatal("(3 \"" + std::string(200, 'n') + "\")\n\n"),
            catalog_report("the shader name has too many characters (200)", 1, 207));
  const auto e = entries("(3 \"" + std::string(128, 'n') + "\")\n\n");
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].name.size(), 128u);
}

TEST_F(ParserTest, EmptyNames) {
  EXPECT_EQ(fatal("(3 \"\")\n\n"), catalog_report("\"\" is an illegal shader name", 1, 7));
  EXPECT_EQ(fatal("(3 \"s\")\n(11 \"\" \"1\")\n\n"),
            catalog_report("\"\" is an illegal parameter name", 2, 12));
}

TEST_F(ParserTest, TwoEmptyLinesEndTheCatalog) {
  scan_bytes("(1 \"a\")\n\n\n(2 \"b\")\n\n(3 \"c\")\n\n");
  EXPECT_EQ(read_catalog_entry(), 1);
  discard_current_shader();
  EXPECT_EQ(read_catalog_entry(), -1);
}

TEST_F(ParserTest, TwoEmptyLinesAfterTheThirdEntry) {
  const auto e = entries("(1 \"a\")\n\n(2 \"b\")\n\n(3 \"c\")\n\n\n(4 \"d\")\n\n");
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[2].name, "c");
}

TEST_F(ParserTest, WhatEndsTheCatalog) {
  for (const char* tail : {"\n(2 \"b\")\n\n", "x", "5", "\"", ")", "garbage here ::"}) {
    SCOPED_TRACE(tail);
    const auto e = entries(std::string("(1 \"a\")\n\n") + tail);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].name, "a");
  }
  EXPECT_TRUE(entries("\n(1 \"a\")\n\n").empty());  // an empty first line
}

TEST_F(ParserTest, BlanksBeforeAnEntry) {
  const auto e = entries("  \n\t(1 \"a\")\n\n  \n (2 \"b\")\n\n");
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[1].name, "b");
}

TEST_F(ParserTest, MissingEndOfEntryMark) {
  EXPECT_EQ(fatal("(1 \"a\")\n"), catalog_report("syntax error", 2, 1));
  EXPECT_EQ(fatal("(1 \"a\")"), catalog_report("syntax error", 1, 8));
  EXPECT_EQ(fatal("(1 \"a\")\n(11 \"K\" \"1\")"), catalog_report("syntax error", 2, 13));
}

TEST_F(ParserTest, NulInsideAnEntry) {
  EXPECT_EQ(fatal(std::string("(1 \"a\0b\")\n\n", 11)), catalog_report("syntax error", 1, 6));
}

TEST_F(ParserTest, MalformedHeaders) {
  struct row {
    std::string bytes;
    std::string report;
  };
  const std::vector<row> rows = {
      {"(3 \"a\" \"b\")\n\n", catalog_report("syntax error", 1, 9)},
      {"(33 \"a\" \"b\")\n\n", catalog_report("there shouldn't be an extra name", 1, 13)},
      {"(3)\n\n", catalog_report("syntax error", 1, 4)},
      {"(\"a\")\n\n", catalog_report("syntax error", 1, 3)},
      {"(3 \"a\"\n\n", catalog_report("syntax error", 3, 1)},
      {"(3 a)\n\n", catalog_report("syntax error", 1, 5)},
      {"(33 \"a\")\n\n", catalog_report("syntax error", 1, 9)},
      {"(333 \"a\" \"b\")\n\n", catalog_report("syntax error", 1, 5)},
      {"(1 \"a\") x\n\n", catalog_report("syntax error", 1, 10)},
      {"(1 \"a\")\n(11 \"K\" \"1\" \"2\")\n\n", catalog_report("syntax error", 2, 14)},
      {"(1 \"a\")\n(111 \"K\" \"1\")\n\n", catalog_report("syntax error", 2, 5)},
      {"(1 \"a\")\n(1 \"K\" \"1\")\n\n", catalog_report("syntax error", 2, 5)},
      {"(1 \"a\")\n((\n\n", catalog_report("syntax error", 2, 3)},
      {"(1 \"a\":)\n\n", catalog_report("invalid character", 1, 7)},
      {"(1 \"caf\xe9\")\n\n", catalog_report("invalid character", 1, 8)},
      {"(1 \"a\")\n(14 \"K\" \"C:\\x\")\n\n", catalog_report("invalid character", 2, 11)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.bytes);
    EXPECT_EQ(fatal(r.bytes), r.report);
  }
}

TEST_F(ParserTest, BadParameterLinesOfASkippedEntryAreDropped) {
  scan_bytes("(6 \"x\")\n(16 \"\" \"y\")\n(00 \"\" \"\")\n\n(1 \"ok\")\n\n");
  std::vector<catalog_shader> e;
  const auto o = run_capturing([&] { e = read_all(); });
  EXPECT_FALSE(o.exited);
  EXPECT_EQ(o.err, "***\tShader type \"6\" from `shaders.txt' is out of range (ignored).\n");
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].name, "ok");
}

TEST_F(ParserTest, CallingWithACurrentShaderIsADuplicate) {
  scan_bytes("(1 \"a\")\n\n(2 \"b\")\n\n");
  EXPECT_EQ(read_catalog_entry(), 1);
  const auto o = run_capturing([] { read_catalog_entry(); });
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.err, "*** Error: Duplicate current shader.\n");
}

TEST_F(ParserTest, ReportsBeyondLine65535) {
  std::string bytes;
  for (int i = 0; i < 35000; ++i) bytes += "(1 \"a\")\n\n";
  bytes += "(1 \"a\")\n)\n";
  scan_bytes(bytes);
  const auto o = run_capturing([&] {
    for (int i = 0; i < 35000; ++i) {
      ASSERT_EQ(read_catalog_entry(), 1);
      discard_current_shader();
    }
    read_catalog_entry();
  });
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.err, catalog_report("syntax error", 70002, 2));
}

}  // namespace

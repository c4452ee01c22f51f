// The catalog scanner: tokens, values, line and column, keep_blanks, the text
// stream's line breaks and end, invalid bytes.
#include <string>
#include <vector>

#include "model_test_support.h"
#include "support/e2e.h"

namespace {

using catalog_testing::catalog_report;
using catalog_testing::CatalogTest;
using catalog_testing::run_capturing;
using T = catalog_token;

class ScannerTest : public CatalogTest {};

struct seen {
  T token;
  int value;  // token_value() after it, for CHAR and DIGIT; -1 otherwise
  long line;
  long column;
  bool operator==(const seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const seen& s) {
  return os << "{" << static_cast<int>(s.token) << ", " << s.value << ", " << s.line << ", "
            << s.column << "}";
}

seen next() {
  const T t = next_token();
  const int v = (t == T::CHAR || t == T::DIGIT) ? token_value() : -1;
  return {t, v, scanner_line(), scanner_column()};
}

TEST_F(ScannerTest, StartsAtLineOneColumnOne) {
  EXPECT_EQ(scanner_line(), 1);
  EXPECT_EQ(scanner_column(), 1);
  EXPECT_FALSE(keep_blanks());
  EXPECT_EQ(token_value(), 0);
  EXPECT_EQ(next_token(), T::end_of_input);  // no input set
}

TEST_F(ScannerTest, WorkedLine) {
  scan_bytes("(3 \"ab\")\n\n");
  const std::vector<seen> expected = {
      {T::LPAREN, -1, 1, 2},       {T::DIGIT, 3, 1, 3},      {T::QUOTE, -1, 1, 5},
      {T::CHAR, 'a', 1, 6},        {T::CHAR, 'b', 1, 7},     {T::QUOTE, -1, 1, 8},
      {T::RPAREN, -1, 1, 9},       {T::BLANKLINE, -1, 3, 1}, {T::end_of_input, -1, 3, 1},
      {T::end_of_input, -1, 3, 1},
  };
  for (const seen& e : expected) EXPECT_EQ(next(), e);
}

TEST_F(ScannerTest, EveryTokenKind) {
  scan_bytes("AZaz_+,-.0123456789()\"");
  std::string chars;
  for (int i = 0; i < 9; ++i) {
    ASSERT_EQ(next_token(), T::CHAR);
    chars += static_cast<char>(token_value());
  }
  EXPECT_EQ(chars, "AZaz_+,-.");
  for (int d = 0; d <= 9; ++d) {
    ASSERT_EQ(next_token(), T::DIGIT);
    EXPECT_EQ(token_value(), d);
  }
  EXPECT_EQ(next_token(), T::LPAREN);
  EXPECT_EQ(next_token(), T::RPAREN);
  EXPECT_EQ(next_token(), T::QUOTE);
  EXPECT_EQ(scanner_column(), 23);
  EXPECT_EQ(next_token(), T::end_of_input);
}

TEST_F(ScannerTest, TabsGoToTheNextOfColumns1_9_17) {
  struct row {
    int spaces_before;
    long column_after;
  };
  for (const row& r : std::vector<row>{{0, 9}, {7, 9}, {8, 17}, {3, 9}, {16, 25}}) {
    scanner_reset_for_tests();
    scan_bytes(std::string(r.spaces_before, ' ') + "\tx");
    ASSERT_EQ(next_token(), T::CHAR);
    EXPECT_EQ(scanner_column(), r.column_after + 1) << r.spaces_before;
  }
}

TEST_F(ScannerTest, BlankOnlyLineIsNotEmpty) {
  scan_bytes("  \nx");
  set_keep_blanks(true);
  EXPECT_EQ(next(), (seen{T::CHAR, ' ', 1, 2}));
  EXPECT_EQ(next(), (seen{T::CHAR, ' ', 1, 3}));
  EXPECT_EQ(next(), (seen{T::CHAR, ' ', 2, 1}));
  set_keep_blanks(false);
  EXPECT_EQ(next(), (seen{T::CHAR, 'x', 2, 2}));

  scanner_reset_for_tests();
  scan_bytes("  \n");
  EXPECT_EQ(next(), (seen{T::end_of_input, -1, 2, 1}));
}

TEST_F(ScannerTest, KeepBlanks) {
  scan_bytes("\tabcd\n\n");
  set_keep_blanks(true);
  EXPECT_EQ(next(), (seen{T::CHAR, ' ', 1, 9}));  // the tab
  for (char c : std::string("abcd")) EXPECT_EQ(next(), (seen{T::CHAR, c, 1, 10 + (c - 'a')}));
  EXPECT_EQ(next(), (seen{T::CHAR, ' ', 2, 1}));      // line break at column 13
  EXPECT_EQ(next(), (seen{T::BLANKLINE, -1, 3, 1}));  // still BLANKLINE at column 1
  EXPECT_EQ(next(), (seen{T::end_of_input, -1, 3, 1}));
}

TEST_F(ScannerTest, LineBreakAtColumnFiveWithKeepBlanks) {
  scan_bytes("abcd\n");
  for (int i = 0; i < 4; ++i) ASSERT_EQ(next_token(), T::CHAR);
  EXPECT_EQ(scanner_column(), 5);
  set_keep_blanks(true);
  EXPECT_EQ(next(), (seen{T::CHAR, ' ', 2, 1}));
}

TEST_F(ScannerTest, ColonOnLineTwoColumnFive) {
  scan_bytes("(3 \"a\")\nabcd:x\n");
  const auto o = run_capturing([] {
    for (;;) next_token();
  });
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, catalog_report("invalid character", 2, 5));
}

TEST_F(ScannerTest, EveryByteIsClassified) {
  for (int c = 1; c < 256; ++c) {
    SCOPED_TRACE(c);
    scanner_reset_for_tests();
    scan_bytes(std::string("ab") + static_cast<char>(c) + "c");
    ASSERT_EQ(next_token(), T::CHAR);
    ASSERT_EQ(next_token(), T::CHAR);
    T t = T::end_of_input;
    const auto o = run_capturing([&] { t = next_token(); });
    const bool name = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '+' ||
                      c == ',' || c == '-' || c == '.';
    const bool digit = c >= '0' && c <= '9';
    const bool blank = c == ' ' || c == '\t' || c == '\n';
    const bool punct = c == '(' || c == ')' || c == '"';
    if (c == 0x1a) {  // Ctrl-Z: the text stream ends the file there
      EXPECT_FALSE(o.exited);
      EXPECT_EQ(t, T::end_of_input);
      EXPECT_EQ(next_token(), T::end_of_input);
    } else if (name || digit || blank || punct) {
      EXPECT_FALSE(o.exited);
      EXPECT_NE(t, T::end_of_input);
    } else {  // 1 to 127 outside the set, a lone CR, and 128 to 255
      EXPECT_TRUE(o.exited);
      EXPECT_EQ(o.err, catalog_report("invalid character", 1, 3));
    }
  }
}

TEST_F(ScannerTest, NulEndsTheInputAndTheNextCallGoesOn) {
  scan_bytes(std::string("a\0b", 3));
  EXPECT_EQ(next_token(), T::CHAR);
  EXPECT_EQ(next(), (seen{T::end_of_input, -1, 1, 2}));
  EXPECT_EQ(next(), (seen{T::CHAR, 'b', 1, 3}));
  EXPECT_EQ(next_token(), T::end_of_input);
}

TEST_F(ScannerTest, CrLfIsOneLineBreakALoneCrIsInvalid) {
  scan_bytes("a\r\n\r\nb\rc");
  EXPECT_EQ(next(), (seen{T::CHAR, 'a', 1, 2}));
  EXPECT_EQ(next(), (seen{T::BLANKLINE, -1, 3, 1}));
  EXPECT_EQ(next(), (seen{T::CHAR, 'b', 3, 2}));
  const auto o = run_capturing([] { next_token(); });
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.err, catalog_report("invalid character", 3, 2));
}

TEST_F(ScannerTest, CtrlZEndsTheFileForGood) {
  e2e::TempDir dir;
  dir.write("shaders.txt", "ab\x1a:::\n");
  dos::File* f = keep(dos::fopen(dir / "shaders.txt", "rt"));
  set_scanner_input(f);
  EXPECT_EQ(next_token(), T::CHAR);
  EXPECT_EQ(next_token(), T::CHAR);
  EXPECT_EQ(next_token(), T::end_of_input);
  EXPECT_EQ(next_token(), T::end_of_input);
  EXPECT_EQ(scanner_column(), 3);
}

TEST_F(ScannerTest, ReadsAFileThroughATextStream) {
  e2e::TempDir dir;
  dir.write("shaders.txt", "(1 \"a\")\r\n\r\n");
  dos::File* f = keep(dos::fopen(dir / "shaders.txt", "rt"));
  set_scanner_input(f);
  std::vector<T> tokens;
  for (T t = next_token(); t != T::end_of_input; t = next_token()) tokens.push_back(t);
  EXPECT_EQ(tokens, (std::vector<T>{T::LPAREN, T::DIGIT, T::QUOTE, T::CHAR, T::QUOTE, T::RPAREN,
                                    T::BLANKLINE}));
  EXPECT_EQ(scanner_line(), 3);
}

TEST_F(ScannerTest, LinesAndColumnsDoNotWrapAt16Bits) {
  std::string bytes;
  for (int i = 1; i < 70000; ++i) bytes += "a\n";
  bytes += ":";
  scan_bytes(bytes);
  auto o = run_capturing([] {
    for (;;) next_token();
  });
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.err, catalog_report("invalid character", 70000, 1));

  scanner_reset_for_tests();
  scan_bytes(std::string(70000, 'a') + ";");
  o = run_capturing([] {
    for (;;) next_token();
  });
  EXPECT_EQ(o.err, catalog_report("invalid character", 1, 70001));
}

TEST_F(ScannerTest, ANewInputKeepsTheCount) {
  scan_bytes("a\n");
  EXPECT_EQ(next_token(), T::CHAR);
  EXPECT_EQ(next_token(), T::end_of_input);
  scan_bytes("b");
  EXPECT_EQ(next(), (seen{T::CHAR, 'b', 2, 2}));
}

}  // namespace

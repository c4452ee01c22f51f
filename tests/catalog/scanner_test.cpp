// The catalog scanner: tokens, values, line and column, keep_blanks, the text stream's line
// breaks and end, invalid bytes.
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "catalog/scanner.h"
#include "model_test_support.h"
#include "support/e2e.h"

namespace {

using catalog_testing::Stream;
using T = catalog::catalog_token;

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

class ScannerTest : public testing::Test {
 protected:
  // Makes `bytes` the input of a fresh scanner, read as a DOS text stream.
  void scan(std::string bytes) {
    scanner_ = catalog::Scanner();
    feed(std::move(bytes));
  }

  // Makes `bytes` the scanner's next input; line and column go on.
  void feed(std::string bytes) {
    input_.emplace(Stream::text(std::move(bytes)));
    scanner_.set_input(input_->get());
  }

  seen next() {
    const T t = scanner_.next_token();
    const int v = (t == T::CHAR || t == T::DIGIT) ? scanner_.token_value() : -1;
    return {t, v, scanner_.line(), scanner_.column()};
  }

  // Takes tokens up to the first that is not a token of the catalog: end of input or invalid.
  T skip_tokens() {
    for (;;) {
      const T t = scanner_.next_token();
      if (t == T::end_of_input || t == T::invalid) return t;
    }
  }

  std::optional<Stream> input_;  // declared first: it outlives the scanner's use of it
  catalog::Scanner scanner_;
};

TEST_F(ScannerTest, StartsAtLineOneColumnOne) {
  EXPECT_EQ(scanner_.line(), 1);
  EXPECT_EQ(scanner_.column(), 1);
  EXPECT_FALSE(scanner_.keep_blanks());
  EXPECT_EQ(scanner_.token_value(), 0);
  EXPECT_EQ(scanner_.next_token(), T::end_of_input);  // no input set
}

TEST_F(ScannerTest, WorkedLine) {
  scan("(3 \"ab\")\n\n");
  const std::vector<seen> expected = {
      {T::LPAREN, -1, 1, 2},       {T::DIGIT, 3, 1, 3},      {T::QUOTE, -1, 1, 5},
      {T::CHAR, 'a', 1, 6},        {T::CHAR, 'b', 1, 7},     {T::QUOTE, -1, 1, 8},
      {T::RPAREN, -1, 1, 9},       {T::BLANKLINE, -1, 3, 1}, {T::end_of_input, -1, 3, 1},
      {T::end_of_input, -1, 3, 1},
  };
  for (const seen& e : expected) EXPECT_EQ(next(), e);
}

TEST_F(ScannerTest, EveryTokenKind) {
  scan("AZaz_+,-.0123456789()\"");
  std::string chars;
  for (int i = 0; i < 9; ++i) {
    ASSERT_EQ(scanner_.next_token(), T::CHAR);
    chars += static_cast<char>(scanner_.token_value());
  }
  EXPECT_EQ(chars, "AZaz_+,-.");
  for (int d = 0; d <= 9; ++d) {
    ASSERT_EQ(scanner_.next_token(), T::DIGIT);
    EXPECT_EQ(scanner_.token_value(), d);
  }
  EXPECT_EQ(scanner_.next_token(), T::LPAREN);
  EXPECT_EQ(scanner_.next_token(), T::RPAREN);
  EXPECT_EQ(scanner_.next_token(), T::QUOTE);
  EXPECT_EQ(scanner_.column(), 23);
  EXPECT_EQ(scanner_.next_token(), T::end_of_input);
}

TEST_F(ScannerTest, TabsGoToTheNextOfColumns1_9_17) {
  struct row {
    int spaces_before;
    long column_after;
  };
  for (const row& r : std::vector<row>{{0, 9}, {7, 9}, {8, 17}, {3, 9}, {16, 25}}) {
    scan(std::string(r.spaces_before, ' ') + "\tx");
    ASSERT_EQ(scanner_.next_token(), T::CHAR);
    EXPECT_EQ(scanner_.column(), r.column_after + 1) << r.spaces_before;
  }
}

TEST_F(ScannerTest, BlankOnlyLineIsNotEmpty) {
  scan("  \nx");
  scanner_.set_keep_blanks(true);
  EXPECT_EQ(next(), (seen{T::CHAR, ' ', 1, 2}));
  EXPECT_EQ(next(), (seen{T::CHAR, ' ', 1, 3}));
  EXPECT_EQ(next(), (seen{T::CHAR, ' ', 2, 1}));
  scanner_.set_keep_blanks(false);
  EXPECT_EQ(next(), (seen{T::CHAR, 'x', 2, 2}));

  scan("  \n");
  EXPECT_EQ(next(), (seen{T::end_of_input, -1, 2, 1}));
}

TEST_F(ScannerTest, KeepBlanks) {
  scan("\tabcd\n\n");
  scanner_.set_keep_blanks(true);
  EXPECT_EQ(next(), (seen{T::CHAR, ' ', 1, 9}));  // the tab
  for (char c : std::string("abcd")) EXPECT_EQ(next(), (seen{T::CHAR, c, 1, 10 + (c - 'a')}));
  EXPECT_EQ(next(), (seen{T::CHAR, ' ', 2, 1}));      // line break at column 13
  EXPECT_EQ(next(), (seen{T::BLANKLINE, -1, 3, 1}));  // still BLANKLINE at column 1
  EXPECT_EQ(next(), (seen{T::end_of_input, -1, 3, 1}));
}

TEST_F(ScannerTest, LineBreakAtColumnFiveWithKeepBlanks) {
  scan("abcd\n");
  for (int i = 0; i < 4; ++i) ASSERT_EQ(scanner_.next_token(), T::CHAR);
  EXPECT_EQ(scanner_.column(), 5);
  scanner_.set_keep_blanks(true);
  EXPECT_EQ(next(), (seen{T::CHAR, ' ', 2, 1}));
}

// An invalid byte stays unread: the position is that of the byte, and asking again gives the
// same answer there.
TEST_F(ScannerTest, ColonOnLineTwoColumnFive) {
  scan("(3 \"a\")\nabcd:x\n");
  EXPECT_EQ(skip_tokens(), T::invalid);
  EXPECT_EQ(scanner_.line(), 2);
  EXPECT_EQ(scanner_.column(), 5);
  EXPECT_EQ(next(), (seen{T::invalid, -1, 2, 5}));
}

TEST_F(ScannerTest, EveryByteIsClassified) {
  for (int c = 1; c < 256; ++c) {
    SCOPED_TRACE(c);
    scan(std::string("ab") + static_cast<char>(c) + "c");
    ASSERT_EQ(scanner_.next_token(), T::CHAR);
    ASSERT_EQ(scanner_.next_token(), T::CHAR);
    const T t = scanner_.next_token();
    const bool name = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '+' ||
                      c == ',' || c == '-' || c == '.';
    const bool digit = c >= '0' && c <= '9';
    const bool blank = c == ' ' || c == '\t' || c == '\n';
    const bool punct = c == '(' || c == ')' || c == '"';
    if (c == 0x1a) {  // Ctrl-Z: the text stream ends the file there
      EXPECT_EQ(t, T::end_of_input);
      EXPECT_EQ(scanner_.next_token(), T::end_of_input);
    } else if (name || digit || blank || punct) {
      EXPECT_NE(t, T::end_of_input);
      EXPECT_NE(t, T::invalid);
    } else {  // 1 to 127 outside the set, a lone CR, and 128 to 255
      EXPECT_EQ(t, T::invalid);
      EXPECT_EQ(scanner_.line(), 1);
      EXPECT_EQ(scanner_.column(), 3);
    }
  }
}

TEST_F(ScannerTest, NulEndsTheInputAndTheNextCallGoesOn) {
  scan(std::string("a\0b", 3));
  EXPECT_EQ(scanner_.next_token(), T::CHAR);
  EXPECT_EQ(next(), (seen{T::end_of_input, -1, 1, 2}));
  EXPECT_EQ(next(), (seen{T::CHAR, 'b', 1, 3}));
  EXPECT_EQ(scanner_.next_token(), T::end_of_input);
}

TEST_F(ScannerTest, CrLfIsOneLineBreakALoneCrIsInvalid) {
  scan("a\r\n\r\nb\rc");
  EXPECT_EQ(next(), (seen{T::CHAR, 'a', 1, 2}));
  EXPECT_EQ(next(), (seen{T::BLANKLINE, -1, 3, 1}));
  EXPECT_EQ(next(), (seen{T::CHAR, 'b', 3, 2}));
  EXPECT_EQ(next(), (seen{T::invalid, -1, 3, 2}));
}

TEST_F(ScannerTest, CtrlZEndsTheFileForGood) {
  e2e::TempDir dir;
  dir.write("shaders.txt", "ab\x1a:::\n");
  Stream f(dos::fopen(dir / "shaders.txt", "rt"));
  scanner_.set_input(f.get());
  EXPECT_EQ(scanner_.next_token(), T::CHAR);
  EXPECT_EQ(scanner_.next_token(), T::CHAR);
  EXPECT_EQ(scanner_.next_token(), T::end_of_input);
  EXPECT_EQ(scanner_.next_token(), T::end_of_input);
  EXPECT_EQ(scanner_.column(), 3);
  scanner_.set_input(nullptr);
}

TEST_F(ScannerTest, ReadsAFileThroughATextStream) {
  e2e::TempDir dir;
  dir.write("shaders.txt", "(1 \"a\")\r\n\r\n");
  Stream f(dos::fopen(dir / "shaders.txt", "rt"));
  scanner_.set_input(f.get());
  std::vector<T> tokens;
  for (T t = scanner_.next_token(); t != T::end_of_input; t = scanner_.next_token()) {
    tokens.push_back(t);
  }
  EXPECT_EQ(tokens, (std::vector<T>{T::LPAREN, T::DIGIT, T::QUOTE, T::CHAR, T::QUOTE, T::RPAREN,
                                    T::BLANKLINE}));
  EXPECT_EQ(scanner_.line(), 3);
  scanner_.set_input(nullptr);
}

TEST_F(ScannerTest, LinesAndColumnsDoNotWrapAt16Bits) {
  std::string bytes;
  for (int i = 1; i < 70000; ++i) bytes += "a\n";
  bytes += ":";
  scan(bytes);
  EXPECT_EQ(skip_tokens(), T::invalid);
  EXPECT_EQ(scanner_.line(), 70000);
  EXPECT_EQ(scanner_.column(), 1);

  scan(std::string(70000, 'a') + ";");
  EXPECT_EQ(skip_tokens(), T::invalid);
  EXPECT_EQ(scanner_.line(), 1);
  EXPECT_EQ(scanner_.column(), 70001);
}

TEST_F(ScannerTest, ANewInputKeepsTheCount) {
  scan("a\n");
  EXPECT_EQ(scanner_.next_token(), T::CHAR);
  EXPECT_EQ(scanner_.next_token(), T::end_of_input);
  feed("b");
  EXPECT_EQ(next(), (seen{T::CHAR, 'b', 2, 2}));
}

// Everything the scanner hands out for `bytes`: up to `tokens` tokens with their values and
// positions, with blanks kept or not, then the line of the text behind them (next_text_line).
std::vector<seen> scanned(const std::string& bytes, catalog::input_bytes form, std::size_t size,
                          bool keep_blanks, int tokens) {
  Stream in(dos::memopen(bytes, form == catalog::input_bytes::untranslated ? "rb" : "rt"));
  catalog::Scanner scanner;
  scanner.set_read_size(size);
  scanner.set_input(in.get(), form);
  scanner.set_keep_blanks(keep_blanks);
  std::vector<seen> out;
  for (int i = 0; i < tokens; ++i) {
    const T t = scanner.next_token();
    const int v = (t == T::CHAR || t == T::DIGIT) ? scanner.token_value() : -1;
    out.push_back({t, v, scanner.line(), scanner.column()});
    if (t == T::invalid) break;
  }
  out.push_back({T::end_of_input, -1, scanner.next_text_line(), 0});
  scanner.set_input(nullptr);
  return out;
}

// The untranslated bytes of a file are scanned as its text stream is, wherever the blocks that
// the scanner reads end: CR LF as one line break (also when a block ends between the two), a
// lone CR as an invalid character, the end of the file at a Ctrl-Z.
TEST(ScannerInput, UntranslatedBytesScanAsTheTextStream) {
  std::vector<std::string> inputs = {
      "a\r\n\r\nb\rc",    "(1 \"a\")\r\n\r\n(2 \"b\")\n\n",
      "ab\x1a:::\r\n",    "x\r",
      "x\r\r\ny",         "\r\n\r\n  \r\n\tq",
      "\"a b\r\nc\"\r\n", std::string("a\0\r\nb\x1a", 7),
      " \r\n \r\n \r",    "\r\n\r\n\x1a",
  };
  std::mt19937 rng(5);
  const std::string alphabet = "ab1( \t\"\r\n\r\n\x1a:";
  for (int i = 0; i < 300; ++i) {
    std::string bytes(std::uniform_int_distribution<std::size_t>(0, 40)(rng), 'a');
    for (char& c : bytes) c = alphabet[rng() % alphabet.size()];
    inputs.push_back(bytes);
  }
  for (const std::string& bytes : inputs) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    for (int tokens : {0, 1, 3, 100}) {
      for (bool keep : {false, true}) {
        const std::vector<seen> text = scanned(bytes, catalog::input_bytes::text_stream,
                                               catalog::kDefaultReadSize, keep, tokens);
        for (std::size_t size : {2, 3, 5, 0x10000}) {
          SCOPED_TRACE(testing::Message() << size << " " << tokens << " " << keep);
          ASSERT_EQ(scanned(bytes, catalog::input_bytes::untranslated, size, keep, tokens), text);
          ASSERT_EQ(scanned(bytes, catalog::input_bytes::text_stream, size, keep, tokens), text);
        }
      }
    }
  }
}

// read_ahead adds the next bytes of the stream behind the lookahead, the tokens and positions as
// they were, until the lookahead fills the scanner's buffer or the stream ends.
TEST_F(ScannerTest, ReadAheadGrowsTheLookahead) {
  scanner_.set_read_size(4);
  feed("ab\ncdefg");
  EXPECT_EQ(scanner_.next_token(), T::CHAR);
  EXPECT_EQ(scanner_.lookahead(), "b\nc");
  EXPECT_TRUE(scanner_.read_ahead());
  EXPECT_EQ(scanner_.lookahead(), "b\ncd");
  EXPECT_FALSE(scanner_.read_ahead());  // the buffer is full
  EXPECT_EQ(next(), (seen{T::CHAR, 'b', 1, 3}));
  EXPECT_EQ(next(), (seen{T::CHAR, 'c', 2, 2}));
  EXPECT_EQ(next(), (seen{T::CHAR, 'd', 2, 3}));
  EXPECT_EQ(scanner_.lookahead(), "");
  EXPECT_TRUE(scanner_.read_ahead());
  EXPECT_EQ(scanner_.lookahead(), "efg");
  EXPECT_FALSE(scanner_.read_ahead());  // the end of the stream
  for (char c : std::string("efg")) EXPECT_EQ(next(), (seen{T::CHAR, c, 2, 4 + (c - 'e')}));
  EXPECT_EQ(next(), (seen{T::end_of_input, -1, 2, 6}));
}

#if defined(__SSE2__)
// The line feeds of a block of 64 bytes, found sixteen at a time, are those a byte loop finds.
TEST(LineFeedBits, Sse2MatchesScalar) {
  std::mt19937 rng(9);
  for (int i = 0; i < 20000; ++i) {
    std::string bytes(64, 'a');
    for (char& c : bytes) {
      const unsigned k = rng() % 8;
      c = k == 0 ? '\n' : k == 1 ? static_cast<char>(rng()) : 'a';
    }
    ASSERT_EQ(catalog::line_feed_bits_sse2(bytes.data()),
              catalog::line_feed_bits_scalar(bytes.data()))
        << testing::PrintToString(bytes);
  }
  for (int at = 0; at < 64; ++at) {
    std::string bytes(64, 'x');
    bytes[at] = '\n';
    EXPECT_EQ(catalog::line_feed_bits_scalar(bytes.data()), std::uint64_t{1} << at);
  }
}

// The sixteen-bytes-at-a-time search for runs of text bytes answers as the byte-wise one: every
// byte value at every place of a run, every length of the searched range (bytes past its end
// are read and must be ignored), and random mixtures.
TEST(TextRun, Sse2MatchesScalar) {
  const auto both = [](const std::string& bytes, std::size_t size) {
    std::string buffer = bytes;
    buffer.resize(bytes.size() + catalog::kTextRunSlack, 'a');  // text bytes past the end
    const char* const first = buffer.data();
    for (bool with_spaces : {false, true}) {
      ASSERT_EQ(catalog::text_run_sse2(first, first + size, with_spaces),
                catalog::text_run_scalar(first, first + size, with_spaces))
          << testing::PrintToString(bytes) << " size " << size << " spaces " << with_spaces;
    }
  };
  for (int c = 0; c < 256; ++c) {
    for (std::size_t at = 0; at < 40; ++at) {
      std::string bytes(40, 'x');
      bytes[at] = static_cast<char>(c);
      both(bytes, 40);
      both(bytes, at + 1);
      both(bytes, at);
    }
  }
  std::mt19937 rng(11);
  const std::string alphabet = "aZ09_+,-.() \t\n\"*/:@[`{\x7f\x80\xe0";
  for (int i = 0; i < 20000; ++i) {
    std::string bytes(std::uniform_int_distribution<std::size_t>(0, 70)(rng), 'a');
    for (char& c : bytes) {
      if (rng() % 6 == 0) c = alphabet[rng() % alphabet.size()];
    }
    both(bytes, bytes.size());
  }
}
#endif

}  // namespace

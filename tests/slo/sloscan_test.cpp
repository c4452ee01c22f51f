/*
 * Checks the line scanner through a chain of comparisons, each form serving as the measure for the
 * next. The platform's sscanf judges slo_scan on a fixed list of lines, slo_scan judges the line
 * forms on random lines, and those judge the plain forms, which read a line in place and may
 * answer kNotPlain instead of converting it. The argument forms are judged by a small tokenizer
 * built on slo_atoi16, itself compared with atoi. Random tests start from fixed seeds and report
 * the line at hand through SCOPED_TRACE.
 */
#include "slo/sloscan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

// The matcher gives what the C library's formatted input gives for the reader's patterns.
struct IntCase {
  const char* line;
};

// Every pattern test below runs on every listed line, so lines written for one pattern also show
// how the others stop on a mismatch.
class ScanMatchesSscanf : public testing::TestWithParam<IntCase> {};

TEST_P(ScanMatchesSscanf, HeaderPattern) {
  const char* line = GetParam().line;
  short a[4] = {7, 7, 7, 7};
  short b[4] = {7, 7, 7, 7};
  const int want = std::sscanf(line, "shader_obj %hd.%hd %hd %hd", &a[0], &a[1], &a[2], &a[3]);
  const int got = slo_scan(line, "shader_obj %d.%d %d %d", {&b[0], &b[1], &b[2], &b[3]});
  // The count is EOF, a negative number, when the line ends before the first conversion, as the
  // empty line does; the loop then compares nothing. In "shader_obj\t3 . 0 1 0" the blank before
  // the point ends the match after one number, so only field 0 is compared.
  EXPECT_EQ(got, want) << line;
  for (int i = 0; i < want; ++i) EXPECT_EQ(b[i], a[i]) << line << " field " << i;
}

TEST_P(ScanMatchesSscanf, WordAndNumbers) {
  const char* line = GetParam().line;
  char wa[32] = "";
  char wb[32] = "";
  short a[2] = {7, 7};
  short b[2] = {7, 7};
  // Width 31 leaves room for the terminator in 32 bytes. sscanf would cut a longer word where
  // slo_scan refuses it, so the listed lines must keep their words within 31 characters.
  const int want = std::sscanf(line, "%31s\t%hd %hd", wa, &a[0], &a[1]);
  const int got = slo_scan(line, "%s\t%d %d", {slo_word{wb, sizeof wb}, &b[0], &b[1]});
  EXPECT_EQ(got, want) << line;
  if (want >= 1) {
    EXPECT_STREQ(wb, wa) << line;
  }
  // The word is the first conversion, so the count is one more than the numbers stored: "_assign
  // 2\n" gives 2, and only b[0] is compared.
  for (int i = 0; i + 1 < want; ++i) EXPECT_EQ(b[i], a[i]) << line;
}

TEST_P(ScanMatchesSscanf, Float) {
  const char* line = GetParam().line;
  float a = 7;
  float b = 7;
  const int want = std::sscanf(line, "%f", &a);
  const int got = slo_scan(line, "%f", {&b});
  EXPECT_EQ(got, want) << line;
  if (want == 1) {
    // NaN is unequal even to itself, so EXPECT_EQ would fail on two correct NaNs; b being unequal
    // to itself is the proof needed.
    if (a != a) {
      EXPECT_NE(b, b) << line;  // both NaN
    } else {
      EXPECT_EQ(b, a) << line;
    }
  }
}

// Each case is named after its line: letters, digits and '_' as they stand, a space as '_', every
// other character by name.
std::string line_name(const testing::TestParamInfo<IntCase>& info) {
  // GoogleTest accepts only letters, digits and underscores in these names, and they must be
  // unique. A new line with another character needs an entry here, and two lines that differ only
  // in a space against an underscore would collide.
  static constexpr std::pair<char, const char*> kSpelled[] = {
      {' ', "_"},   {'\t', "Tab"}, {'\n', "Lf"},   {'\r', "Cr"}, {'\v', "Vt"},
      {'\f', "Ff"}, {'.', "Dot"},  {'-', "Minus"}, {'+', "Plus"}};
  std::string name;
  for (const char* p = info.param.line; *p != '\0'; ++p) {
    const auto* s = std::find_if(std::begin(kSpelled), std::end(kSpelled),
                                 [&](const auto& e) { return e.first == *p; });
    if (s != std::end(kSpelled)) {
      name += s->second;
    } else {
      name += *p;
    }
  }
  // An empty name is rejected too, so the empty line gets a word of its own.
  return name.empty() ? "Empty" : name;
}

// No results are written down here, since sscanf supplies them at run time. Integers outside 16
// bits must stay out of places where %hd would read them: C leaves that result undefined, while
// slo_scan has a rule of its own, tested next.
INSTANTIATE_TEST_SUITE_P(
    Lines, ScanMatchesSscanf,
    testing::Values(IntCase{""}, IntCase{"   "}, IntCase{"\n"}, IntCase{"shader_obj 3.0 1 0\n"},
                    IntCase{"shader_obj 3.1 1\n"}, IntCase{"shader_obj\t3 . 0 1 0"},
                    IntCase{"shader_obj 3. 1 0"}, IntCase{"shader_obj 3.x"}, IntCase{"shader_obj"},
                    IntCase{"shader"}, IntCase{" shader_obj 3.0 1 0"}, IntCase{"shader_objx 3.0"},
                    IntCase{"shader_obj -2.+5 -0 +12\r\n"}, IntCase{"_assign\t2 14\n"},
                    IntCase{"_assign 2\n"}, IntCase{"_assign\n"}, IntCase{"_nil -1 x"},
                    IntCase{"0.5\n"}, IntCase{"-1e3"}, IntCase{".25x"}, IntCase{"+7"}, IntCase{"-"},
                    IntCase{"+"}, IntCase{"."}, IntCase{"1e"}, IntCase{"1e+"}, IntCase{"0x"},
                    IntCase{"0x1p3"}, IntCase{"inf"}, IntCase{"-nan"}, IntCase{"3.40282347e+38"},
                    IntCase{"infi"}, IntCase{"infin"}, IntCase{"-INFINI"}, IntCase{"+Infinit\n"},
                    IntCase{"infinity"}, IntCase{"-Infinity x"}, IntCase{"infix"}, IntCase{"inf 2"},
                    IntCase{"INFINITE"}, IntCase{"nani"}, IntCase{"1e-50"}, IntCase{"\v\f12 x"},
                    IntCase{"x 1 2"}, IntCase{"32767 -32768"}),
    line_name);

TEST(Scan, NumbersBeyond16BitsDoNotConvert) {
  short a = 0;
  short b = 0;
  EXPECT_EQ(slo_scan("32767 -32768", "%d %d", {&a, &b}), 2);
  EXPECT_EQ(a, 32767);
  EXPECT_EQ(b, -32768);
  // The first number still counts when the second is one past the largest short, so the answer is
  // 1 and not 0.
  EXPECT_EQ(slo_scan("12 32768", "%d %d", {&a, &b}), 1);
  EXPECT_EQ(slo_scan("-32769", "%d", {&a}), 0);
  // This value exceeds even 64 bits, so the range check must hold while digits accumulate, not
  // just on a finished sum that may have wrapped.
  EXPECT_EQ(slo_scan("99999999999999999999", "%d", {&a}), 0);
}

TEST(Scan, WordLongerThanItsFieldDoesNotConvert) {
  char field[4];
  short n = 0;
  EXPECT_EQ(slo_scan("abc 1", "%s %d", {slo_word{field, sizeof field}, &n}), 2);
  EXPECT_STREQ(field, "abc");
  // Four letters and a terminator need five bytes. The word is refused as a whole instead of being
  // cut to "abc" with "d" left for the number, and the count stays 0.
  EXPECT_EQ(slo_scan("abcd 1", "%s %d", {slo_word{field, sizeof field}, &n}), 0);
}

TEST(Scan, FloatOutOfRangeLeavesErrorNumberAlone) {
  float f = 0;
  // strtof would report ERANGE for such a value, so errno is cleared first and must still be 0
  // after a conversion that counts as successful.
  errno = 0;
  EXPECT_EQ(slo_scan("1e99", "%f", {&f}), 1);
  EXPECT_EQ(errno, 0);
}

// The reader's own line forms convert exactly as the pattern matcher converts their patterns.
TEST(Scan, LineFormsMatchTheirPatterns) {
  std::mt19937 rng(7);
  const std::string pieces[] = {" ",      "\t",  "  ", "0",   "7",    "12",    "-1",    "+3",
                                "-",      "+",   "x",  "ab",  "_add", "32767", "32768", "-32768",
                                "-32769", "999", "1e", "0.5", "\r\n", "\n",    "\v",    "00012"};
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> count(0, 14);
  for (int i = 0; i < 20000; ++i) {
    std::string line;
    for (int k = count(rng); k > 0; --k) line += pieces[piece(rng)];
    SCOPED_TRACE(line);

    // Only three characters fit, so joined pieces fall on both sides of the limit: "ab" and "x"
    // make a word that fits, while "_add" alone does not.
    char wa[4] = "";
    char wb[4] = "";
    // Both sides start from the same 5s and all eleven are compared whatever the count, so a form
    // that writes to a target beyond the point where its counterpart stopped is caught.
    short a[11] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
    short b[11] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
    short* const targets[] = {&b[0], &b[1], &b[2], &b[3], &b[4], &b[5],
                              &b[6], &b[7], &b[8], &b[9], &b[10]};
    ASSERT_EQ(slo_scan_word_numbers(line.c_str(), slo_word{wb, sizeof wb}, targets),
              slo_scan(line.c_str(), "%s %d %d %d %d %d %d %d %d %d %d %d",
                       {slo_word{wa, sizeof wa}, &a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6],
                        &a[7], &a[8], &a[9], &a[10]}));
    EXPECT_STREQ(wb, wa);
    for (int k = 0; k < 11; ++k) EXPECT_EQ(b[k], a[k]) << k;

    short c[2] = {5, 5};
    short d[2] = {5, 5};
    short* const two[] = {&d[0], &d[1]};
    ASSERT_EQ(slo_scan_numbers(line.c_str(), two), slo_scan(line.c_str(), "%d %d", {&c[0], &c[1]}));
    EXPECT_EQ(d[0], c[0]);
    EXPECT_EQ(d[1], c[1]);

    float f = 5;
    float g = 5;
    ASSERT_EQ(slo_scan_float(line.c_str(), g), slo_scan(line.c_str(), "%f", {&f}));
    // Plain equality is enough because no joining of these pieces can spell nan.
    EXPECT_EQ(g, f);
  }
}

// A random line of pieces that the plain forms take or decline.
std::string random_line(std::mt19937& rng) {
  // No piece holds a line feed, because the caller appends the one that ends the line. The NUL is
  // built with a length, since a "\0" literal would give an empty string. Pieces such as " 0 0 0"
  // make long runs of well-formed numbers likelier.
  static const std::string pieces[] = {" ",
                                       "\t",
                                       "  ",
                                       "0",
                                       "7",
                                       "12",
                                       "-1",
                                       "+3",
                                       "-",
                                       "+",
                                       "x",
                                       "ab",
                                       "_add",
                                       "32767",
                                       "32768",
                                       "-32768",
                                       "-32769",
                                       "99999",
                                       "999",
                                       "1e",
                                       "0.5",
                                       "\r",
                                       "\v",
                                       "00012",
                                       "123456",
                                       ".5",
                                       "0x1",
                                       "inf",
                                       "nan",
                                       "1e40",
                                       std::string(1, '\0'),
                                       "\x7f",
                                       "\xe9",
                                       "1 2",
                                       " 3",
                                       "\t4",
                                       " -5",
                                       " 0 0 0"};
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> count(0, 16);
  std::string line;
  for (int k = count(rng); k > 0; --k) line += pieces[piece(rng)];
  return line;
}

// The arguments of a random line: every token converts as atoi does, separated as the reader
// separates them; the general form takes them so from the copy (`copy`, with the line feed at
// `end`), and the plain form from the line where it takes it (counted in `taken`).
void check_argument_forms(const std::string& copy, const char* end, int& taken) {
  std::vector<short> want;
  bool convertible = true;
  // Stops at six values, the size of both arrays below, so a seventh token is never judged. For "7
  // 32768" the 7 is stored, then the second token clears convertible, and the whole line counts as
  // refused.
  for (std::size_t at = 0; want.size() < 6;) {
    at = copy.find_first_not_of(" \t\r\n", at);
    if (at == std::string::npos) break;
    // Without a later separator the search gives npos, the largest size, which min turns into the
    // end of the text.
    const std::size_t stop = std::min(copy.find_first_of(" \t\r\n", at), copy.size());
    short v = 0;
    if (!slo_atoi16(std::string_view(copy).substr(at, stop - at), v)) {
      convertible = false;
      break;
    }
    want.push_back(v);
    at = stop;
  }
  // The general form takes a C string and would stop at an embedded NUL, while the expected values
  // come from the whole copy; such lines go to the plain form alone.
  if (copy.find('\0') == std::string::npos) {
    short general[6] = {};
    const int got = slo_scan_args(copy.c_str(), general);
    // A line without arguments and a line with a number out of range give the same answer, -1.
    if (!convertible || want.empty()) {
      EXPECT_EQ(got, -1);
    } else {
      ASSERT_EQ(static_cast<std::size_t>(got), want.size());
      for (std::size_t k = 0; k < want.size(); ++k) EXPECT_EQ(general[k], want[k]) << k;
    }
  }
  short args[6] = {};
  if (const int plain = slo_scan_args_plain(copy.data(), end, args); plain != kNotPlain) {
    ++taken;
    // A failed ASSERT leaves only this function; the caller's loop goes on with the next line.
    ASSERT_TRUE(convertible);
    ASSERT_EQ(static_cast<std::size_t>(plain), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) EXPECT_EQ(args[k], want[k]) << k;
  }
}

// The plain forms, on a line in place, answer what the general forms answer for its copy, or
// decline it; the usual layouts are taken.
TEST(Scan, PlainFormsMatchTheGeneralForms) {
  std::mt19937 rng(13);
  int taken = 0;
  for (int i = 0; i < 40000; ++i) {
    std::string line = random_line(rng);
    // The word is glued to the first piece, so "w" before "7" gives "w7". When i is a multiple of
    // 15 both prefixes apply, the longer one in front.
    if (i % 3 == 0) line = "w" + line;  // a word first, as in symbol and operator lines
    if (i % 5 == 0) line = "_pointtransform" + line;
    const std::string copy = line + "\n";  // what slo_getline gives
    // The end points at the line feed, which is not part of the line but can still be read; the
    // plain forms take this pair instead of a C string.
    const char* end = copy.data() + line.size();
    SCOPED_TRACE(testing::PrintToString(line));

    char wa[24] = "";  // words of more than eight bytes go eight at a time
    char wb[24] = "";
    short a[11] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
    short b[11] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
    short* const ta[] = {&a[0], &a[1], &a[2], &a[3], &a[4], &a[5],
                         &a[6], &a[7], &a[8], &a[9], &a[10]};
    short* const tb[] = {&b[0], &b[1], &b[2], &b[3], &b[4], &b[5],
                         &b[6], &b[7], &b[8], &b[9], &b[10]};
    for (const std::size_t n : {std::size_t{2}, std::size_t{11}}) {
      const std::span<short* const> fa(ta, n);
      const std::span<short* const> fb(tb, n);
      const int plain = slo_scan_word_numbers_plain(copy.data(), end, slo_word{wb, sizeof wb}, fb);
      if (plain == kNotPlain) continue;
      ++taken;
      // The general form sees the copy only up to a NUL, so a plain form that takes a line
      // containing one must still agree with that shorter reading.
      ASSERT_EQ(plain, slo_scan_word_numbers(copy.c_str(), slo_word{wa, sizeof wa}, fa));
      EXPECT_STREQ(wb, wa);
      for (std::size_t k = 0; k < n; ++k) EXPECT_EQ(b[k], a[k]) << k;
    }

    float f = 5;
    float g = 5;
    if (const int plain = slo_scan_float_plain(copy.data(), end, g); plain != kNotPlain) {
      ++taken;
      ASSERT_EQ(plain, slo_scan_float(copy.c_str(), f));
      // This also fails if the plain form ever takes a nan, since NaN equals nothing.
      EXPECT_EQ(g, f);
    }

    check_argument_forms(copy, end, taken);
  }
  // Without this bound, plain forms that declined everything would pass. The count is shared by
  // all forms; the next test pins down layouts for each.
  EXPECT_GT(taken, 1000);  // the random lines reach the plain paths
}

TEST(Scan, PlainFormsTakeTheUsualLayouts) {
  const auto plain = [](const std::string& line, std::size_t numbers) {
    const std::string copy = line + "\n";
    // Just enough for "_pointtransform", fifteen characters and the terminator.
    char w[16];
    short v[11];
    short* const t[] = {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                        &v[6], &v[7], &v[8], &v[9], &v[10]};
    return slo_scan_word_numbers_plain(copy.data(), copy.data() + line.size(),
                                       slo_word{w, sizeof w}, std::span<short* const>(t, numbers));
  };
  // The answer counts the word as well, hence 12 for eleven numbers.
  EXPECT_EQ(plain("_k0 4 2 -1 0 3 0 0 0 0 0 0", 11), 12);
  EXPECT_EQ(plain("radius 4 1 -1 -32768 2 1 0 32767 0 0 0", 11), 12);
  EXPECT_EQ(plain("_pointtransform\t5 12345", 2), 3);
  EXPECT_EQ(plain("_assign\t2 0 ", 2), kNotPlain);    // something after the last number
  EXPECT_EQ(plain("_assign  2 0", 2), kNotPlain);     // two blanks
  EXPECT_EQ(plain("_assign 2 32768", 2), kNotPlain);  // not 16 bits
  EXPECT_EQ(plain("_assign\t2 0\r", 2), kNotPlain);   // a CR LF line end

  float f = 0;
  const std::string constant = "0.015625\n";
  // The offset 8 is the length of the digits without the line feed. The value is 1/64, exact in
  // binary, so equality is sound.
  EXPECT_EQ(slo_scan_float_plain(constant.data(), constant.data() + 8, f), 1);
  EXPECT_EQ(f, 0.015625f);
  short args[4] = {};
  const std::string arguments = "0 17 283 4\n";
  EXPECT_EQ(slo_scan_args_plain(arguments.data(), arguments.data() + 10, args), 4);
  EXPECT_EQ(args[2], 283);
}

// Decimal constants, whatever their digits, convert to the float of formatted input.
TEST(Scan, DecimalFloatsAreThoseOfFormattedInput) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> length(1, 24);  // up to seven digits take a shorter way
  std::uniform_int_distribution<int> exponent(-50, 50);
  std::uniform_int_distribution<int> form(0, 5);
  for (int i = 0; i < 100000; ++i) {
    std::string text = form(rng) == 0 ? "-" : "";
    const int n = length(rng);
    // The point falls before digit number `point`: with n = 3 and point = 1 the text is "d.dd". A
    // point equal to n is never reached by the loop and, like -1, leaves a whole number.
    const int point = form(rng) < 4 ? std::uniform_int_distribution<int>(0, n)(rng) : -1;
    for (int k = 0; k < n; ++k) {
      if (k == point) text += '.';
      text += static_cast<char>('0' + digit(rng));
    }
    // Exponents up to 50 either way go past both ends of the float range, so overflow and
    // underflow are compared too.
    if (form(rng) < 2) text.append("e").append(std::to_string(exponent(rng)));
    if (form(rng) == 0) text += "\n";
    SCOPED_TRACE(text);
    float want = 5;
    float got = 5;
    ASSERT_EQ(slo_scan_float(text.c_str(), got), std::sscanf(text.c_str(), "%f", &want));
    // The bits are compared because == holds 0 and -0 equal, and a lost sign on "-0" would go
    // unseen.
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::memcpy(&a, &want, sizeof a);
    std::memcpy(&b, &got, sizeof b);
    EXPECT_EQ(b, a);
    // The same text as a constant line in place, when the plain form takes it.
    const std::string line = text.back() == '\n' ? text : text + "\n";
    float in_place = 5;
    if (slo_scan_float_plain(line.data(), line.data() + line.size() - 1, in_place) == 1) {
      std::memcpy(&b, &in_place, sizeof b);
      EXPECT_EQ(b, a);
    }
  }
}

TEST(Atoi16, ConvertsLikeAtoi) {
  struct Row {
    const char* text;
    bool ok;
    short value;
  };
  for (const Row& r :
       {Row{"12", true, 12}, Row{"-3x", true, -3}, Row{"+4", true, 4}, Row{"abc", true, 0},
        Row{"", true, 0}, Row{"\v7", true, 7}, Row{"-", true, 0}, Row{"32767", true, 32767},
        Row{"-32768", true, -32768}, Row{"32768", false, 0}, Row{"123456789012", false, 0}}) {
    short v = 99;
    // The result reports only whether the number fits 16 bits: text without digits succeeds with
    // 0, as atoi gives. After a refusal the value is not looked at.
    EXPECT_EQ(slo_atoi16(r.text, v), r.ok) << r.text;
    if (r.ok) {
      EXPECT_EQ(v, r.value) << r.text;
      EXPECT_EQ(v, static_cast<short>(std::atoi(r.text))) << r.text;
    }
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "util/bytes.h"
#include "util/memory.h"
#include "util/text.h"

namespace {

TEST(Util, CopyWithRoomKeepsTheTextAndHasTheRoom) {
  const std::string copy = util::copy_with_room("abc", 10);
  EXPECT_EQ(copy, "abc");
  EXPECT_GE(copy.capacity(), 3u + 10u + 5u);
}

TEST(Util, StoreTextReusesStorageThatIsLargeEnough) {
  std::string dst(100, 'x');
  const char* storage = dst.data();
  util::store_text(dst, "short");
  EXPECT_EQ(dst, "short");
  EXPECT_EQ(dst.data(), storage);
}

TEST(Util, ToBackslashesTurnsEverySlash) {
  std::string path = "a/b\\c//d";
  util::to_backslashes(path);
  EXPECT_EQ(path, "a\\b\\c\\\\d");
}

// Blocks of random bytes, drawn mostly from a few values so that the searched ones come often.
std::vector<char> random_bytes(std::mt19937& gen, std::size_t n) {
  std::uniform_int_distribution<int> pick(0, 9);
  std::uniform_int_distribution<int> any(0, 255);
  std::vector<char> bytes(n);
  for (char& c : bytes) {
    const int k = pick(gen);
    c = static_cast<char>(k < 2 ? '\r' : k < 4 ? '\n' : k < 5 ? 26 : any(gen));
  }
  return bytes;
}

TEST(Util, FirstOfTwoWordFindsWhatAByteLoopFinds) {
  std::mt19937 gen(7);
  for (int round = 0; round < 20000; ++round) {
    const std::vector<char> bytes = random_bytes(gen, 8);
    std::size_t expected = 0;
    while (expected < 8 && bytes[expected] != '\r' && bytes[expected] != 26) ++expected;
    char stored[8] = {};
    ASSERT_EQ(util::first_of_two_word(bytes.data(), '\r', 26, stored), expected);
    EXPECT_EQ(std::string(stored, 8), std::string(bytes.data(), 8));
  }
}

#if defined(__SSE2__)
TEST(Util, FirstOfTwoSse2AgreesWithTheWordForm) {
  std::mt19937 gen(11);
  for (int round = 0; round < 20000; ++round) {
    const std::vector<char> bytes = random_bytes(gen, 16);
    const std::size_t low = util::first_of_two_word(bytes.data(), '\n', '\r', nullptr);
    const std::size_t word =
        low < 8 ? low : 8 + util::first_of_two_word(bytes.data() + 8, '\n', '\r', nullptr);
    char stored[16] = {};
    ASSERT_EQ(util::first_of_two_sse2(bytes.data(), '\n', '\r', stored), word);
    EXPECT_EQ(std::string(stored, 16), std::string(bytes.data(), 16));
  }
}
#endif

// What the line-end helpers leave: the bytes taken, the bytes made.
struct translated {
  std::size_t taken;
  std::string made;
  bool operator==(const translated&) const = default;
};

std::ostream& operator<<(std::ostream& os, const translated& t) {
  return os << t.taken << " taken, made " << testing::PrintToString(t.made);
}

using translator = void (*)(const char*&, const char*, char*&, const char*);

// Runs `f` over a copy of `in` into `room` bytes, both in blocks of exactly their size, so that
// the sanitizer sees any byte read or written past them.
translated run(translator f, const std::string& in, std::size_t room) {
  const std::vector<char> from(in.begin(), in.end());
  std::vector<char> out(room, '#');
  const char* p = from.data();
  char* o = out.data();
  f(p, from.data() + from.size(), o, out.data() + out.size());
  return {static_cast<std::size_t>(p - from.data()), std::string(out.data(), o)};
}

TEST(Util, LineEndsOfDosText) {
  struct row {
    std::string in;
    std::size_t room;
    translated crlf_to_lf;
    translated lf_to_crlf;
  };
  const std::vector<row> rows = {
      {"a\r\nb\n", 10, {5, "a\nb\n"}, {5, "a\r\r\nb\r\n"}},
      {"a\rb", 10, {3, "a\rb"}, {3, "a\rb"}},              // a lone CR stays
      {"ab\r", 10, {2, "ab"}, {3, "ab\r"}},                // its LF may come with the next block
      {"ab\x1a\r\n", 10, {2, "ab"}, {5, "ab\x1a\r\r\n"}},  // the text ends at Ctrl-Z
      {"\n\n\n", 3, {3, "\n\n\n"}, {1, "\r\n"}},           // a LF needs two bytes of room
      {"abcd", 2, {2, "ab"}, {1, "a"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.in));
    EXPECT_EQ(run(util::crlf_to_lf_scalar, r.in, r.room), r.crlf_to_lf);
    EXPECT_EQ(run(util::lf_to_crlf_scalar, r.in, r.room), r.lf_to_crlf);
  }
  EXPECT_EQ(util::first_bare_lf_or_ctrl_z_scalar("a\r\nb\nc", 6, false), 4u);
  EXPECT_EQ(util::first_bare_lf_or_ctrl_z_scalar("\nb", 3, true), 3u);
  EXPECT_EQ(util::first_bare_lf_or_ctrl_z_scalar("\nb", 3, false), 0u);
  EXPECT_EQ(util::first_bare_lf_or_ctrl_z_scalar("ab\x1a", 3, false), 2u);
}

#if defined(__SSE2__)
// The SSE2 forms of the line-end helpers answer as the byte-wise ones wherever CR, LF and Ctrl-Z
// fall, for every length of input and of room.
TEST(Util, LineEndsSse2AgreeWithTheByteWiseForms) {
  std::mt19937 gen(13);
  std::uniform_int_distribution<std::size_t> size(0, 300);
  for (int round = 0; round < 40000; ++round) {
    // CR, LF and Ctrl-Z each one byte in 4, in 40 or never, so that long runs without them and
    // runs full of them both come.
    const int one_in[] = {4, 40, 1000000};
    std::uniform_int_distribution<int> cr(1, one_in[round % 3]);
    std::uniform_int_distribution<int> lf(1, one_in[round / 3 % 3]);
    std::uniform_int_distribution<int> ctrl_z(1, one_in[round / 9 % 3]);
    std::uniform_int_distribution<int> any(0, 255);
    std::vector<char> bytes(size(gen));
    for (char& c : bytes) {
      c = cr(gen) == 1 ? '\r' : lf(gen) == 1 ? '\n' : ctrl_z(gen) == 1 ? 26 : any(gen);
    }
    const std::string in(bytes.begin(), bytes.end());
    const std::size_t room = round % 4 == 0 ? size(gen) : 2 * in.size() + 1;
    SCOPED_TRACE(testing::PrintToString(in) + " room " + std::to_string(room));
    ASSERT_EQ(run(util::crlf_to_lf_sse2, in, room), run(util::crlf_to_lf_scalar, in, room));
    ASSERT_EQ(run(util::lf_to_crlf_sse2, in, room), run(util::lf_to_crlf_scalar, in, room));
    for (bool after_cr : {false, true}) {
      ASSERT_EQ(util::first_bare_lf_or_ctrl_z_sse2(bytes.data(), bytes.size(), after_cr),
                util::first_bare_lf_or_ctrl_z_scalar(bytes.data(), bytes.size(), after_cr));
    }
  }
}
#endif

TEST(Util, CopyShortCopiesEveryLengthAndNothingBehind) {
  const std::string from = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (std::size_t n = 0; n <= from.size(); ++n) {
    std::string to(from.size() + 1, '#');
    util::copy_short(to.data(), from.data(), n);
    EXPECT_EQ(to, from.substr(0, n) + std::string(from.size() + 1 - n, '#')) << n;
  }
}

}  // namespace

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

TEST(Util, CopyShortCopiesEveryLengthAndNothingBehind) {
  const std::string from = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (std::size_t n = 0; n <= from.size(); ++n) {
    std::string to(from.size() + 1, '#');
    util::copy_short(to.data(), from.data(), n);
    EXPECT_EQ(to, from.substr(0, n) + std::string(from.size() + 1 - n, '#')) << n;
  }
}

}  // namespace

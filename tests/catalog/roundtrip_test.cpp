// Round trips through the writer and the reader: random shaders built from storable texts come
// back as they were written; storable_text is exactly the test of what comes back unchanged;
// a default text that is not storable never makes a catalog unreadable.
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model_test_support.h"
#include "support/e2e.h"

namespace {

using catalog::catalog_text;
using catalog::storable_text;
using catalog_testing::catalog_param;
using catalog_testing::catalog_shader;
using catalog_testing::IsOk;
using catalog_testing::Made;
using catalog_testing::read_all;
using catalog_testing::read_stream;
using catalog_testing::reading;
using catalog_testing::Stream;
using catalog_testing::Warnings;

constexpr char kTextBytes[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_+,-.()";
constexpr char kOddBytes[] = " \t\n\r\":\\;\x1a\x7f\x80\xe9\xff'`*";

class RoundTripTest : public testing::Test {
 protected:
  std::string pick(const char* alphabet, std::size_t size) {
    return std::string(1, alphabet[std::uniform_int_distribution<std::size_t>(0, size - 1)(rng_)]);
  }

  std::string text_of(std::size_t length, bool with_space) {
    std::string t;
    for (std::size_t i = 0; i < length; ++i) {
      if (with_space && coin(8)) {
        t += ' ';
      } else {
        t += pick(kTextBytes, sizeof kTextBytes - 1);
      }
    }
    return t;
  }

  // A text that is mostly storable, with now and then a byte of another kind.
  std::string mixed_text(std::size_t length) {
    std::string t;
    for (std::size_t i = 0; i < length; ++i) {
      if (coin(12)) {
        t += coin(6) ? std::string(1, '\0') : pick(kOddBytes, sizeof kOddBytes - 1);
      } else {
        t += pick(kTextBytes, sizeof kTextBytes - 1);
      }
    }
    return t;
  }

  // The entries of `canonical` in a looser layout: each line is "(", the code, a blank, the quoted
  // name, for a parameter a blank and the quoted default text, and ")" (names hold no quote).
  std::string loosened(const std::string& canonical) {
    std::string loose;
    std::size_t at = 0;
    while (at < canonical.size()) {
      const std::size_t end = canonical.find("\r\n", at);
      const std::string line = canonical.substr(at, end - at);
      at = end + 2;
      std::string l = line;
      if (!l.empty()) {
        const std::size_t name_end = l.find('"', l.find('"') + 1);
        if (l[name_end + 1] == ' ' && coin(3)) l.insert(name_end + 1, "\t");
        if (name_end > l.find('"') + 2 && coin(4)) l.insert(l.find('"') + 2, " ");  // in the name
        if (coin(4)) l += "  ";
        if (coin(4)) l.insert(2, " ");                      // between the digits, or after one
        if (coin(4)) l.insert(1, coin(2) ? "\t" : " \n ");  // the line goes on below
      }
      loose += l;
      loose += coin(3) ? "\r\n" : "\n";
    }
    return loose;
  }

  bool coin(int one_in) { return std::uniform_int_distribution<int>(1, one_in)(rng_) == 1; }
  std::size_t between(std::size_t lo, std::size_t hi) {
    return std::uniform_int_distribution<std::size_t>(lo, hi)(rng_);
  }

  catalog_shader random_shader() {
    catalog_shader s;
    s.type = static_cast<int>(between(1, 5));
    s.name = text_of(coin(10) ? 128 : between(1, 40), false);
    s.source = "random.slo";
    const std::size_t n = coin(5) ? 0 : between(1, 8);
    for (std::size_t i = 0; i < n; ++i) {
      catalog_param p;
      p.type = static_cast<int>(between(11, 15));
      p.name = text_of(between(1, 128), false);
      p.default_text = text_of(coin(10) ? 256 : between(0, 30), true);
      s.parameters.push_back(p);
    }
    return s;
  }

  // Writes `shaders` with a catalog and a writer of their own into `file`, through a text
  // stream as the program does; the warnings of the writing are kept in `warnings`.
  void write_all(const std::vector<catalog_shader>& shaders, const std::string& file,
                 Warnings& warnings) {
    catalog::Catalog catalog(&warnings);
    catalog::Writer writer(&warnings);
    Stream out(dos::fopen(dir_ / file, "wt"));
    for (const catalog_shader& s : shaders) {
      ASSERT_TRUE(Made(catalog.begin_shader(s.type, s.name, s.source)));
      for (const catalog_param& p : s.parameters) {
        ASSERT_TRUE(IsOk(catalog.add_parameter(p.type, p.name, p.default_text)));
      }
      ASSERT_TRUE(IsOk(writer.write_current_shader(catalog, out.get())));
    }
    EXPECT_EQ(out.close(), 0);
    EXPECT_EQ(writer.shader_count(), static_cast<long>(shaders.size()));
  }

  // Writes `shaders` and gives back what the reader reads from that file; the writer's
  // warnings come before the reader's.
  reading write_and_read(const std::vector<catalog_shader>& shaders) {
    Warnings warnings;
    write_all(shaders, "shaders.txt", warnings);
    Stream in(dos::fopen(dir_ / "shaders.txt", "rt"));
    reading r = read_stream(in.get());
    r.warnings = warnings.take() + r.warnings;
    return r;
  }

  // Parses `bytes` and gives the entries, or none when the reader stops on an error.
  static std::optional<std::vector<catalog_shader>> parse(std::string bytes) {
    reading r = read_all(std::move(bytes));
    if (!r.status.ok()) return std::nullopt;
    return std::move(r.entries);
  }

  std::mt19937 rng_{20240514};
  e2e::TempDir dir_;
};

void expect_same(const std::vector<catalog_shader>& got, const std::vector<catalog_shader>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].name, want[i].name);
    EXPECT_EQ(got[i].type, want[i].type);
    EXPECT_EQ(got[i].source, "shaders.txt");
    ASSERT_EQ(got[i].parameters.size(), want[i].parameters.size());
    for (std::size_t j = 0; j < want[i].parameters.size(); ++j) {
      EXPECT_EQ(got[i].parameters[j].type, want[i].parameters[j].type);
      EXPECT_EQ(got[i].parameters[j].name, want[i].parameters[j].name);
      EXPECT_EQ(got[i].parameters[j].default_text, want[i].parameters[j].default_text);
    }
  }
}

TEST_F(RoundTripTest, RandomStorableShadersComeBackUnchanged) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::vector<catalog_shader> shaders;
    const std::size_t n = between(0, 60);
    for (std::size_t i = 0; i < n; ++i) shaders.push_back(random_shader());
    for (const catalog_shader& s : shaders) {
      ASSERT_TRUE(storable_text(catalog_text::name, s.name));
      for (const catalog_param& p : s.parameters) {
        ASSERT_TRUE(storable_text(catalog_text::name, p.name));
        ASSERT_TRUE(storable_text(catalog_text::default_text, p.default_text));
      }
    }
    const reading got = write_and_read(shaders);
    ASSERT_TRUE(IsOk(got.status));
    EXPECT_EQ(got.warnings, "");
    expect_same(got.entries, shaders);
  }
}

// storable_text(default) is true exactly when a default text written between its quotes is read
// back unchanged.
TEST_F(RoundTripTest, StorableDefaultTextIsWhatReadsBackUnchanged) {
  int storable = 0;
  int refused = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string t = mixed_text(coin(20) ? between(250, 260) : between(0, 12));
    const auto got = parse("(3 \"s\")\n(14 \"p\" \"" + t + "\")\n\n");
    const bool back = got && got->size() == 1 && (*got)[0].parameters.size() == 1 &&
                      (*got)[0].parameters[0].default_text == t;
    ASSERT_EQ(storable_text(catalog_text::default_text, t), back) << '"' << t << '"';
    ++(back ? storable : refused);
  }
  EXPECT_GT(storable, 300);
  EXPECT_GT(refused, 300);
}

// The same for names of the lengths check_name allows.
TEST_F(RoundTripTest, StorableNameIsWhatReadsBackUnchanged) {
  int storable = 0;
  int refused = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string t = mixed_text(coin(20) ? 128 : between(1, 12));
    const auto got = parse("(3 \"" + t + "\")\n(11 \"" + t + "\" \"\")\n\n");
    const bool back = got && got->size() == 1 && (*got)[0].name == t &&
                      (*got)[0].parameters.size() == 1 && (*got)[0].parameters[0].name == t;
    ASSERT_EQ(storable_text(catalog_text::name, t), back) << '"' << t << '"';
    ++(back ? storable : refused);
  }
  EXPECT_GT(storable, 300);
  EXPECT_GT(refused, 300);
}

// Default texts the reader would refuse (a file name, a quote, a tab, too long) are written
// empty, so the catalog reads back whole; only those parameters lose their defaults.
TEST_F(RoundTripTest, UnstorableDefaultsLeaveTheCatalogReadable) {
  std::vector<catalog_shader> shaders;
  std::vector<catalog_shader> expected;
  for (int i = 0; i < 200; ++i) {
    catalog_shader s = random_shader();
    catalog_shader e = s;
    for (std::size_t j = 0; j < s.parameters.size(); ++j) {
      if (coin(2)) {
        std::string t = mixed_text(between(1, 20));
        if (coin(10)) t = std::string(257, 'x');
        s.parameters[j].default_text = t;
        e.parameters[j].default_text =
            storable_text(catalog_text::default_text, t) ? t : std::string();
      }
    }
    shaders.push_back(s);
    expected.push_back(e);
  }
  const reading got = write_and_read(shaders);
  ASSERT_TRUE(IsOk(got.status));
  expect_same(got.entries, expected);
}

// An update writes each entry it keeps as the writer writes it: a catalog in the writer's form
// comes out byte for byte as it went in, and one in a looser layout (blanks and tabs between the
// parts, blanks inside names, parts over several lines, LF line ends) or with LF line ends only
// comes out in the writer's form. The catalogs span several of the blocks in which the scanner
// reads.
TEST_F(RoundTripTest, EntriesReadBackAreWrittenInTheWritersForm) {
  std::vector<catalog_shader> shaders;
  for (int i = 0; i < 1500; ++i) shaders.push_back(random_shader());
  Warnings warnings;
  ASSERT_NO_FATAL_FAILURE(write_all(shaders, "canonical.txt", warnings));
  const std::string canonical = dir_.read("canonical.txt").value_or("");
  ASSERT_GT(canonical.size(), 4u * 65536u);

  dir_.write("loose.txt", loosened(canonical));

  // The canonical catalog with LF line ends, as another program may have written it.
  std::string lf_only;
  for (char c : canonical) {
    if (c != '\r') lf_only += c;
  }
  dir_.write("lf.txt", lf_only);

  // As the update reads them (untranslated, writing untranslated with CR LF line ends) and as a
  // text stream reads them (writing through one), in blocks of the usual size and in blocks
  // that end inside lines.
  for (const char* input : {"canonical.txt", "loose.txt", "lf.txt"}) {
    for (const catalog_testing::read_options& how : catalog_testing::every_way_of_reading()) {
      SCOPED_TRACE(std::string(input) + ", " + testing::PrintToString(how));
      const bool untranslated = how.bytes == catalog::input_bytes::untranslated;
      catalog::Catalog catalog(&warnings);
      catalog::Parser parser;
      catalog::Writer writer(&warnings);
      if (untranslated) writer.set_line_end(catalog::line_end::crlf);
      Stream in(dos::fopen(dir_ / input, untranslated ? "rb" : "rt"));
      Stream out(dos::fopen(dir_ / "rewritten.txt", untranslated ? "wb" : "wt"));
      if (how.read_size != 0) parser.set_read_size(how.read_size);
      parser.set_input(in.get(), how.bytes);
      int entries = 0;
      for (;;) {
        const catalog::Result<catalog::entry_read> r = parser.read_catalog_entry(catalog);
        ASSERT_TRUE(IsOk(r.status()));
        if (*r == catalog::entry_read::end) break;
        ASSERT_EQ(parser.entry_status(), 0);
        ASSERT_TRUE(IsOk(writer.write_current_shader(catalog, out.get())));
        ++entries;
      }
      EXPECT_EQ(entries, 1500);
      EXPECT_EQ(parser.catalog_unread_line(), 0);
      ASSERT_EQ(out.close(), 0);
      EXPECT_EQ(dir_.read("rewritten.txt").value_or(""), canonical);
    }
  }
  EXPECT_EQ(warnings.text(), "");
}

// Catalogs in the writer's form with random damage (line ends changed, bytes of every kind put
// in, taken out or changed, lines doubled) are read alike in every way: the same entries, the
// same error at the same place, the same warnings, and the same bytes written by the update.
TEST_F(RoundTripTest, DamagedCatalogsAreReadAlikeEveryWay) {
  constexpr char kDamage[] = "\r\n\r\n\t \"()\x1a:1a";
  int refused = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    std::vector<catalog_shader> shaders;
    for (std::size_t i = between(1, 12); i != 0; --i) shaders.push_back(random_shader());
    Warnings warnings;
    ASSERT_NO_FATAL_FAILURE(write_all(shaders, "canonical.txt", warnings));
    std::string bytes = dir_.read("canonical.txt").value_or("");
    for (std::size_t k = between(0, 4); k != 0; --k) {
      const std::size_t at = between(0, bytes.size() - 1);
      switch (between(0, 4)) {
        case 0:  // a CR LF as LF
          if (const std::size_t cr = bytes.find('\r', at); cr != std::string::npos) {
            bytes.erase(cr, 1);
          }
          break;
        case 1:
          bytes.insert(at, 1, coin(8) ? '\0' : kDamage[between(0, sizeof kDamage - 2)]);
          break;
        case 2:
          bytes.erase(at, 1);
          break;
        case 3:
          bytes[at] = coin(4) ? static_cast<char>(between(0, 255)) : kDamage[between(0, 7)];
          break;
        default: {  // a line twice
          const std::size_t start = bytes.rfind('\n', at) + 1;
          const std::size_t end = bytes.find('\n', at);
          if (end != std::string::npos) bytes.insert(start, bytes.substr(start, end + 1 - start));
        }
      }
    }
    SCOPED_TRACE(testing::PrintToString(bytes));
    const reading first = catalog_testing::read_catalog(bytes, {}, dir_ / "first.txt");
    refused += !first.status.ok();
    for (const catalog_testing::read_options& how : catalog_testing::every_way_of_reading()) {
      SCOPED_TRACE(testing::PrintToString(how));
      ASSERT_TRUE(catalog_testing::SameReading(
          catalog_testing::read_catalog(bytes, how, dir_ / "again.txt"), first));
      ASSERT_EQ(dir_.read("again.txt"), dir_.read("first.txt"));
    }
  }
  EXPECT_GT(refused, 30);
  EXPECT_LT(refused, 270);
}

}  // namespace

// DOS file names: trimname, hashpjw, the name map with the parameter file, and searchenv.
#include "tg/hcdosmap.h"

#include <unistd.h>

#include <random>
#include <vector>

#include "tg/param.h"
#include "tg/serchenv.h"
#include "tg_fixture.h"

namespace {

using TgNameMap = TgTest;

TEST_F(TgNameMap, Trimname) {
  const std::pair<const char*, const char*> cases[] = {
      {"plastic.slo", "plastic.slo"},
      {"abcdefgh.slo", "abcdefgh.slo"},
      {"abcdefghi.slo", "abcdefgh.slo"},
      {"wood_planks.long_ext", "wood_pla.long"},  // extension whole, then 13 in all
      {"abcdefghijkl.slob", "abcdefgh.slob"},
      {"abcdefghijklm", "abcdefghijklm"},
      {"abcdefghijklmn", "abcdefghijklm"},
      {"a.b.c.d.e.f.g.h", "a.b.c.d.e.f.g"},
      {"very_long_directory/sub_directory/wood_planks.slo",
       "very_long_directory\\sub_directory\\wood_pla.slo"},
      {"dir.with.dots\\abcdefghijk.x", "dir.with.dots\\abcdefgh.x"},
      {"dir/", "dir\\"},
      {"", ""},
      {".hidden_long_name", ".hidden_long_"},
  };
  for (const auto& [name, trimmed] : cases) {
    EXPECT_EQ(trimname(name), std::optional<std::string>(trimmed)) << name;
  }
}

TEST_F(TgNameMap, Hashpjw) {
  const std::pair<const char*, std::uint16_t> cases[] = {
      {"", 0},
      {"a", 97},
      {"ab", 1650},
      {"\x80", 0xff70},  // enters as -128
      {"\xe9t\xe9", 0x2fd9},
      {"rendermn.ini", 0x0699},
      {"shaders/plastic.slo", 0xde6f},
      {"abcdefghijklmnopqrstuvwxyz", 0xe00a},
  };
  for (const auto& [name, hash] : cases) EXPECT_EQ(hashpjw(name), hash) << name;
}

TEST_F(TgNameMap, PrefixesAndTrimming) {
  const char* bare = MSDOSMapFile("dir/wood_planks.slo");
  EXPECT_STREQ(bare, "dir\\wood_pla.slo");
  EXPECT_EQ(MSDOSMapFile("./dir/wood_planks.slo"), bare);
  EXPECT_EQ(MSDOSMapFile(".\\dir/wood_planks.slo"), bare);
  EXPECT_EQ(MSDOSMapFile("./.\\dir/wood_planks.slo"), bare);
  EXPECT_STREQ(MSDOSMapFile("../x/abcdefghijk.slo"), "..\\x\\abcdefgh.slo");
  EXPECT_STREQ(MSDOSMapFile(".\\./x"), ".\\x");  // only "./" then ".\" are dropped
}

// Which name is opened for a name asked for, by what the disk holds: the name itself when it
// names an entry (as spelled or by case), else its short form, except a short form that is
// another entry's own name.
TEST_F(TgNameMap, HostNamesWinAndShortFormsFallBack) {
  struct Case {
    std::vector<const char*> files;
    const char* asked;
    const char* mapped;
    const char* opens;  // what dos::fopen of the mapped name reads; nullptr: nothing
  };
  const Case cases[] = {
      {{"d/plastic_red.slo", "d/plastic_blue.slo"},
       "d/plastic_red.slo",
       "d/plastic_red.slo",
       "d/plastic_red.slo"},
      {{"d/plastic_red.slo", "d/plastic_blue.slo"},
       "./D/Plastic_Blue.SLO",
       "D/Plastic_Blue.SLO",
       "d/plastic_blue.slo"},
      {{"d/wood_planks.slo"}, "d/wood_pla.slo", "d\\wood_pla.slo", "d/wood_planks.slo"},
      {{"d/wood_planks.slo"}, "d/wood_planks_two.slo", "d\\wood_pla.slo", "d/wood_planks.slo"},
      {{"d/marble_v.slo"}, "d/marble_v1.slo", "d/marble_v1.slo", nullptr},
      {{"d/MARBLE_V.SLO"}, "d/marble_v1.slo", "d/marble_v1.slo", nullptr},
      {{"d/marble_v.slo", "d/marble_v1.slo"},
       "d/marble_v1.slo",
       "d/marble_v1.slo",
       "d/marble_v1.slo"},
      {{"d/plastic_red.slo", "d/plastic_blue.slo"},
       "d/plastic_green.slo",
       "d\\plastic_.slo",
       nullptr},
      {{"d/plastic.slo"}, "d/plastic.slo", "d/plastic.slo", "d/plastic.slo"},
      {{}, "d/plastic.slo", "d\\plastic.slo", nullptr},
  };
  for (const Case& c : cases) {
    e2e::TempDir here;
    ASSERT_EQ(::chdir(here.path().c_str()), 0);
    for (const char* f : c.files) here.write(f, f);
    TgState fresh;
    TgState::Scope use_fresh(fresh);
    const char* mapped = MSDOSMapFile(c.asked);
    EXPECT_STREQ(mapped, c.mapped) << c.asked;
    dos::File* f = dos::fopen(mapped, "rb");
    EXPECT_EQ(f != nullptr ? slurp(f) : "(none)", c.opens ? c.opens : "(none)") << c.asked;
    if (f != nullptr) dos::fclose(f);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  }
}

// A remembered name follows the disk: the long name, once it exists, is opened as itself.
TEST_F(TgNameMap, RememberedNamesFollowTheDisk) {
  const char* before = MSDOSMapFile("lib/late_long_name.slo");
  EXPECT_STREQ(before, "lib\\late_lon.slo");
  EXPECT_EQ(MSDOSMapFile("lib/late_long_name.slo"), before);
  dir.write("lib/late_long_name.slo", "late");
  const char* after = MSDOSMapFile("lib/late_long_name.slo");
  EXPECT_STREQ(after, "lib/late_long_name.slo");
  EXPECT_EQ(MSDOSMapFile("./lib/late_long_name.slo"), after);
}

TEST_F(TgNameMap, ParameterFileMappings) {
  dir.write("rendermn.ini",
            "# long names and the DOS names to open\n"
            "  long_shader_one.slo   Mapped/One.SLO  anything after\n"
            "\tsub/long_name_two.slo\tTWO.SLO\r\n"
            "#commented.slo nope.slo\n"
            "one_word_only.slo\n"
            "/shaderpath /some/dir\n"
            "\n");
  dir.write("sub/long_name_two.slo", "");  // a mapping comes first, also for an existing name
  EXPECT_STREQ(MSDOSMapFile("long_shader_one.slo"), "Mapped/One.SLO");
  EXPECT_STREQ(MSDOSMapFile("./sub/long_name_two.slo"), "TWO.SLO");
  EXPECT_STREQ(MSDOSMapFile("#commented.slo"), "#comment.slo");
  EXPECT_STREQ(MSDOSMapFile("one_word_only.slo"), "one_word.slo");
  EXPECT_STREQ(MSDOSMapFile("LONG_SHADER_ONE.SLO"), "LONG_SHA.SLO");
  EXPECT_STREQ(MSDOSMapFile("/shaderpath"), "/some/dir");  // a default's key and value
}

TEST_F(TgNameMap, ParameterFileFoundAlongPath) {
  dir.write("etc/rendermn.ini", "long_shader_one.slo one.slo\n");
  set_env("PATH", dir / "etc");
  EXPECT_STREQ(MSDOSMapFile("long_shader_one.slo"), "one.slo");
}

TEST_F(TgNameMap, ParameterFileIsReadAsTextWhateverTheDefault) {
  // Text mode ends the file at a Ctrl-Z; the default (untranslated here) does not decide.
  dos::set_default_mode(dos::Mode::binary);
  dir.write("rendermn.ini", "a x\r\n\x1a\r\nb y\r\n");
  EXPECT_STREQ(MSDOSMapFile("a"), "x");
  EXPECT_STREQ(MSDOSMapFile("b"), "b");
}

TEST_F(TgNameMap, ScanResumesBehindTheLastHit) {
  // a appears on lines 0, 2 and 5, b on 1 and 4, c on 3.
  const std::string file = "a a0\nb b1\na a2\nc c3\nb b4\na a5\n";
  struct Order {
    std::vector<const char*> names;
    std::vector<const char*> results;
  };
  const Order orders[] = {
      {{"a", "b", "c"}, {"a0", "b1", "c3"}},
      {{"b", "a"}, {"b1", "a2"}},
      {{"c", "b", "a"}, {"c3", "b4", "a5"}},
      {{"c", "a", "b"}, {"c3", "a5", "b1"}},  // past its last a: from the start again
      {{"c", "missing", "a", "b"}, {"c3", "missing", "a0", "b1"}},  // a miss reads to the end
  };
  for (const Order& o : orders) {
    TgState fresh;
    TgState::Scope use_fresh(fresh);
    dir.write("rendermn.ini", file);
    for (std::size_t i = 0; i < o.names.size(); ++i) {
      EXPECT_STREQ(MSDOSMapFile(o.names[i]), o.results[i]) << "name " << i;
    }
  }
}

TEST_F(TgNameMap, CacheAnswersRepeatedNames) {
  dir.write("rendermn.ini", "a first\nb b\na second\n");
  const char* a = MSDOSMapFile("a");
  EXPECT_STREQ(a, "first");
  EXPECT_STREQ(MSDOSMapFile("b"), "b");
  // A scan from behind b would find the second a; the cache gives the first mapping.
  EXPECT_EQ(MSDOSMapFile("a"), a);
  EXPECT_EQ(MSDOSMapFile("./a"), a);
  // The file is not read again.
  dir.write("rendermn.ini", "c changed\n");
  EXPECT_STREQ(MSDOSMapFile("c"), "c");
}

// The parameter-file lookup as a stream scan: from the stream's position, and from its start
// when that gives nothing; names then cut by trimname; each name mapped once.
class StreamingMap {
 public:
  explicit StreamingMap(dos::File* f) : f_(f) {}
  ~StreamingMap() {
    if (f_) dos::fclose(f_);
  }
  std::string map(const std::string& name) {
    if (const auto it = seen_.find(name); it != seen_.end()) return it->second;
    std::optional<std::string> found;
    if (!dos::feof(f_)) found = GetParam(f_, name.c_str());
    if (!found) {
      dos::rewind(f_);
      found = GetParam(f_, name.c_str());
    }
    return seen_[name] = found ? *found : *trimname(name);
  }

 private:
  dos::File* f_;
  std::map<std::string, std::string> seen_;
};

TEST_F(TgNameMap, SameAnswersAsAStreamScan) {
  std::mt19937 random(20240611);
  const std::vector<std::string> pool = {"a", "b", "c", "d", "e", "long_name_f.slo", "g", "h"};
  for (int round = 0; round < 60; ++round) {
    std::string file;
    const int lines = 1 + static_cast<int>(random() % 40);
    for (int i = 0; i < lines; ++i) {
      const std::string& name = pool[random() % pool.size()];
      switch (random() % 8) {
        case 0:
          file += "# " + name + " comment\n";
          break;
        case 1:
          file += name + "\n";
          break;
        case 2:  // a line longer than the buffer: its tail is a line of its own
          file += std::string(127, 'x') + name + " split" + std::to_string(i) + "\n";
          break;
        default:
          file += name + " m" + std::to_string(i) + "\n";
      }
    }
    if (random() % 2) file.pop_back();  // no line end on the last line
    TgState fresh;
    TgState::Scope use_fresh(fresh);
    dir.write("rendermn.ini", file);
    StreamingMap reference(OpenParams("rendermn.ini"));
    std::vector<std::string> names = pool;
    names.push_back("absent");
    std::shuffle(names.begin(), names.end(), random);
    for (const std::string& name : names) {
      ASSERT_EQ(str(MSDOSMapFile(name.c_str())), reference.map(name))
          << "round " << round << ", name " << name << ", file:\n"
          << file;
    }
  }
}

TEST_F(TgNameMap, GetParamReadsFromThePosition) {
  dos::File* f = dos::memopen("x 1\ny 2\n  x\t3 rest\nx\n", "rb");
  EXPECT_EQ(GetParam(f, "x"), std::optional<std::string>("1"));
  EXPECT_EQ(GetParam(f, "x"), std::optional<std::string>("3"));
  EXPECT_EQ(GetParam(f, "x"), std::nullopt);
  EXPECT_EQ(GetParam(f, "y"), std::nullopt);
  dos::fclose(f);
}

using TgSearchEnv = TgTest;

TEST_F(TgSearchEnv, CurrentDirectoryThenEachElement) {
  dir.write("one/target.ini", "");
  dir.write("two/target.ini", "");
  dir.mkdir("three/target.ini");  // a directory of that name counts as found
  std::string found;
  searchenv("target.ini", "TG_TEST_UNSET", found);
  EXPECT_EQ(found, "");
  set_env("TG_SEARCH", "::" + dir / "none" + "::" + dir / "two/" + ":" + dir / "one");
  searchenv("target.ini", "TG_SEARCH", found);
  EXPECT_EQ(found, dir / "two/target.ini");
  set_env("TG_SEARCH", "one");
  searchenv("target.ini", "TG_SEARCH", found);
  EXPECT_EQ(found, "one\\target.ini");
  set_env("TG_SEARCH", "nothing:three");
  searchenv("target.ini", "TG_SEARCH", found);
  EXPECT_EQ(found, "three\\target.ini");
  set_env("TG_SEARCH", "");
  searchenv("target.ini", "TG_SEARCH", found);
  EXPECT_EQ(found, "");

  dir.write("target.ini", "");
  searchenv("target.ini", "TG_TEST_UNSET", found);
  EXPECT_EQ(found, ".\\target.ini");
  ::unsetenv("TG_SEARCH");
}

TEST_F(TgSearchEnv, CandidatesThatDoNotFitArePassedOver) {
  dir.write("a_rather_long_directory/t.ini", "");
  dir.write("b/t.ini", "");
  set_env("TG_SEARCH", "a_rather_long_directory:b");
  char result[8] = "junk";
  searchenv("t.ini", "TG_SEARCH", result, sizeof result);
  EXPECT_STREQ(result, "b\\t.ini");  // 7 characters and the NUL
  searchenv("t.ini", "TG_SEARCH", result, 7);
  EXPECT_STREQ(result, "");
  ::unsetenv("TG_SEARCH");
}

}  // namespace

// Damaged input never becomes a good-looking result: a shader file cut short keeps its old
// entry and the run says why, and --check and --list place each problem of an entry at the
// text it is about.
#include <gtest/gtest.h>

#include <string>

#include "kolvane/kolvane_e2e.h"

namespace {

// A refresh over a file cut anywhere in its operators keeps the good entry, reports the file
// and ends with status 2; --info tells the reader's reason.
TEST(KolvaneDamaged, ShaderFileCutShortKeepsItsEntry) {
  const std::string whole = kv::plastic_slo();
  const std::size_t ops = whole.find("_assign");
  ASSERT_NE(ops, std::string::npos);
  for (const std::size_t n : {ops - 1, ops, ops + 5, whole.size() - 3, whole.size() - 1}) {
    kv::Workspace ws;
    ws.dir.write("d/plastic.slo", whole);
    ASSERT_EQ(ws.run({"d"}).status, 0);
    const std::string good = ws.file("shaders.txt");
    ws.dir.write("d/plastic.slo", whole.substr(0, n));
    const e2e::Result refreshed = ws.run({"--refresh", "d"});
    EXPECT_EQ(refreshed.status, 2) << n;
    EXPECT_NE(refreshed.out.find("***\tplastic.slo: Bad shader file."), std::string::npos) << n;
    EXPECT_EQ(ws.file("shaders.txt"), good) << n;
    const e2e::Result info = ws.run({"--info", "d/plastic.slo"});
    EXPECT_EQ(info.status, 1) << n;
    EXPECT_NE(info.err.find("Unexpected EOF"), std::string::npos) << info.err;
  }
}

// The place --check gives for each problem of an entry, and --list for the warnings it shows.
TEST(KolvaneDamaged, CheckPlacesEachProblemAtItsText) {
  struct Case {
    const char* what;
    std::string catalog;
    std::string problem;  // --check's line for it
    bool listed;          // --list shows it on standard error
  };
  const Case cases[] = {
      {"duplicate after blank lines", "(3 \"a\")\n\n   \n  (3 \"a\")\n\n",
       "4:3: Duplicate shader `a' (ignored), first on line 1", false},
      {"first entry after a blank line", "  \n(3 \"a\")\n\n(3 \"a\")\n\n",
       "4:1: Duplicate shader `a' (ignored), first on line 2", false},
      {"bad name in the writer's form", kv::crlf("(3 \"a\")\n\n(3 \"+b\")\n\n"),
       "3:5: bad character found (+)", false},
      {"bad name after a tab", "(3 \"a\")\n\n\t(3 \"+b\")\n\n", "3:13: bad character found (+)",
       false},
      {"bad name on the next line", "(3 \"a\")\n\n  ( 3\n  \" +b\")\n\n",
       "4:5: bad character found (+)", false},
      {"type out of range", "(3 \"a\")\n\n(7 \"q\")\n(11 \"x\" \"1\")\n\n",
       "3:2: Shader type \"7\" from `shaders.txt' is out of range (ignored).", true},
      {"type out of range, spaced", "( \t7 \"q\")\n\n",
       "1:9: Shader type \"7\" from `shaders.txt' is out of range (ignored).", true},
  };
  for (const Case& c : cases) {
    kv::Workspace ws;
    ws.dir.write("shaders.txt", c.catalog);
    const e2e::Result checked = ws.run({"--check"});
    EXPECT_EQ(checked.out.substr(0, checked.out.find('\n') + 1),
              ".\\shaders.txt:" + c.problem + "\n")
        << c.what;
    EXPECT_EQ(checked.status, 1) << c.what;
    const e2e::Result listed = ws.run({"--list"});
    EXPECT_EQ(listed.err, c.listed ? ".\\shaders.txt:" + c.problem + "\n" : "") << c.what;
  }
}

// An update keeps the place its catalog error has always named: where the reader stood.
TEST(KolvaneDamaged, UpdateNamesWhereTheReaderStood) {
  kv::Workspace ws;
  ws.dir.write("shaders.txt", "(3 \"a\")\n\n(3 \"+b\")\n\n");
  const e2e::Result updated = ws.run({"-q"});
  EXPECT_EQ(updated.status, 1);
  EXPECT_NE(updated.err.find("bad character found (+) on line 5, column 1 of shaders.txt."),
            std::string::npos)
      << updated.err;
  EXPECT_NE(ws.run({"--check"}).out.find(":3:5: bad character found (+)"), std::string::npos);
}

}  // namespace

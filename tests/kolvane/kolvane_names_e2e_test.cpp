// kolvane on host names: long names that share their short form, names that differ only in
// case, names that are another's short form, directories whose names hold the characters of
// the path lists, file arguments, and the short forms and rendermn.ini mappings still at work.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kolvane/kolvane_e2e.h"

namespace {

using kv::crlf;
using kv::entry;
using kv::kBanner;

class KolvaneNames : public ::testing::Test, public kv::Workspace {};

// Each case as a run: the files it starts from, the command line, what kolvane
// prints and the catalog it leaves. Every shader is named after the file that holds it.
TEST_F(KolvaneNames, EveryFileIsReadFromItsOwnContent) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    std::vector<std::string> args;
    std::string out;
    std::string catalog;
    int status;  // 2: something asked for was not done
  };
  const Case cases[] = {
      {"two long names sharing their short form, searched",
       {"d/plastic_red.slo", "d/plastic_blue.slo"},
       {"d"},
       "\nSearching through `d':\n"
       "\tAdded `plastic_blue' from plastic_blue.slo\n"
       "\tAdded `plastic_red' from plastic_red.slo\n",
       entry("plastic_blue") + entry("plastic_red"),
       0},
      {"two long names sharing their short form, added",
       {"d/plastic_red.slo", "d/plastic_blue.slo"},
       {"-a", "d/plastic_red.slo", "-a", "d\\plastic_blue.slo"},
       "\tAdded `plastic_red' from d\\plastic_red.slo\n"
       "\tAdded `plastic_blue' from d\\plastic_blue.slo\n",
       entry("plastic_red") + entry("plastic_blue"),
       0},
      {"a name whose short form is another file's name",
       {"d/marble_v.slo"},
       {"-a", "d/marble_v1.slo", "-r", "d\\marble_v1"},
       "*** Error: couldn't read `d\\marble_v1.slo'\n"
       "*** Error: couldn't read `d\\marble_v1.slo'\n",
       "",
       2},
      {"names that differ only in case",
       {"d/Wood.slo", "d/wood.slo"},
       {"d"},
       "\nSearching through `d':\n"
       "\tAdded `Wood' from wood.slo\n"
       "\tAdded `wood' from wood.slo\n",
       entry("Wood") + entry("wood"),
       0},
      {"an extension in upper case",
       {"up/PLASTIC.SLO"},
       {"-r", "up/PLASTIC.SLO", "-a", "UP\\Plastic.Slo"},
       "\tAdding/replacing `PLASTIC' from up\\PLASTIC.slo\n"
       "***\tDuplicate shader `PLASTIC' (ignored):\n"
       "\toriginally from up\\PLASTIC.slo\n"
       "\tduplicated in UP\\Plastic.slo\n\n",
       entry("PLASTIC"),
       0},
      {"the short form when the long name names nothing",
       {"d/wood_planks.slo"},
       {"-a", "d/wood_pla.slo", "-a", "d\\WOOD_PLA"},
       "\tAdded `wood_planks' from d\\wood_pla.slo\n"
       "***\tDuplicate shader `wood_planks' (ignored):\n"
       "\toriginally from d\\wood_pla.slo\n"
       "\tduplicated in d\\WOOD_PLA.slo\n\n",
       entry("wood_planks"),
       0},
      {"files named as directories, as a shell pattern gives them",
       {"d/plastic_red.slo", "d/Plastic_Blue.SLO", "d/notes.txt"},
       {"d/plastic_red.slo", "d/Plastic_Blue.SLO", "d/notes.txt"},
       "\tAdded `plastic_red' from plastic_red.slo\n"
       "\tAdded `Plastic_Blue' from plastic_blue.slo\n"
       "\nSearching through `d/notes.txt':\n",
       entry("plastic_red") + entry("Plastic_Blue"),
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const kv::Workspace ws;
    for (const std::string& f : c.files) {
      const std::string base = f.substr(f.rfind('/') + 1);
      ws.dir.write(f, kv::bare_slo(base.substr(0, base.find('.'))));
    }
    const e2e::Result r = ws.run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, kBanner + c.out);
    EXPECT_EQ(ws.file("shaders.txt"), c.catalog);
  }
}

TEST_F(KolvaneNames, FileArgumentsAreReportedLikeFoundFiles) {
  dir.write("d/bad_one.slo", "not a shader\n");
  dir.write("d/plastic.slo", kv::plastic_slo());
  dir.write("e/plastic.slo", kv::plastic_slo());
  const e2e::Result r = run({"d/bad_one.slo", "d/plastic.slo", "e/PLASTIC.SLO"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, std::string(kBanner) +
                       "***\tbad_one.slo: Bad shader file.\n\n"
                       "\tAdded `plastic' from plastic.slo\n"
                       "***\tDuplicate shader `plastic' (ignored):\n"
                       "\toriginally from d\\plastic.slo\n"
                       "\tduplicated in e\\plastic.slo\n\n");
  EXPECT_EQ(r.err, "");
}

// The search reads what it found whatever rendermn.ini maps; the names that kolvane opens
// itself for -r and -a go through the mappings first, also when the name exists.
TEST_F(KolvaneNames, MappingsComeFirstForTheNamesOpened) {
  dir.write("d/plastic_red.slo", kv::bare_slo("plastic_red"));
  dir.write("d/plastic_blue.slo", kv::bare_slo("plastic_blue"));
  dir.write("rendermn.ini", "d/plastic_red.slo d/plastic_blue.slo\n");
  e2e::Result r = run({"-a", "d/plastic_red.slo"});
  EXPECT_EQ(r.out, std::string(kBanner) + "\tAdded `plastic_blue' from d\\plastic_red.slo\n");
  EXPECT_EQ(file("shaders.txt"), entry("plastic_blue"));
  dir.write("shaders.txt", "");
  r = run({"d"});
  EXPECT_EQ(r.out, std::string(kBanner) +
                       "\nSearching through `d':\n"
                       "\tAdded `plastic_blue' from plastic_blue.slo\n"
                       "\tAdded `plastic_red' from plastic_red.slo\n");
}

TEST_F(KolvaneNames, ManyNamesSharingTheirFirstEightCharacters) {
  constexpr int kCount = 2000;
  std::string out = std::string(kBanner) + "\nSearching through `many':\n";
  std::string catalog;
  for (int i = 1; i <= kCount; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "surface_%05d", i);
    dir.write(std::string("many/") + name + ".slo", kv::bare_slo(name));
    out += std::string("\tAdded `") + name + "' from " + name + ".slo\n";
    catalog += entry(name);
  }
  const e2e::Result r = run({"many"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(file("shaders.txt"), catalog);
}

// Directories whose names hold the separators and substitution marks of the path lists, or a
// blank, are searched and read from like any other, as the current directory too.
TEST_F(KolvaneNames, DirectoriesOfAnyName) {
  for (const std::string name : {"build_10:30", "a;b", "x&y", "at@home", "my shaders", "st*r"}) {
    SCOPED_TRACE(name);
    const kv::Workspace ws;
    ws.dir.write(name + "/plastic.slo", kv::bare_slo("plastic"));
    ws.dir.write(name + "/sub/wood.slo", kv::bare_slo("wood"));
    e2e::Result r = ws.run({name, "-a", name + "\\sub\\wood.slo"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner + ("\tAdded `wood' from " + name + "\\sub\\wood.slo\n") +
                         "\nSearching through `" + name + "':\n" +
                         "\tAdded `plastic' from plastic.slo\n");
    EXPECT_EQ(ws.file("shaders.txt"), entry("wood") + entry("plastic"));

    // The directory as the current one, and as the destination.
    e2e::Options o = ws.options({"-d", "..\\" + name + "\\sub", "-a", "plastic"});
    o.cwd = ws.dir / name;
    r = e2e::run(e2e::kolvane_path(), o);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(kBanner) + "\tAdded `plastic' from .\\plastic.slo\n");
    EXPECT_EQ(ws.file(name + "/sub/shaders.txt"), entry("plastic"));
  }
}

TEST_F(KolvaneNames, ABadDestinationEndsTheRunBeforeAnythingIsWritten) {
  dir.write("plastic.slo", kv::bare_slo("plastic"));
  const e2e::Result r = run({"-a", "plastic", "-d", "out:1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, std::string(kBanner) + "*** error: bad path (out:1)\n");
  EXPECT_FALSE(dir.exists("shaders.txt"));
  dir.mkdir("out:1");
  const e2e::Result made = run({"-a", "plastic", "-d", "out:1"});
  EXPECT_EQ(made.status, 0);
  EXPECT_EQ(file("out:1/shaders.txt"), entry("plastic"));
  EXPECT_FALSE(dir.exists("shaders.txt"));
}

}  // namespace

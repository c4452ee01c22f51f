// Keeping a catalog in step with a shader tree: --refresh --prune removes the entries whose
// shader is gone, --libraries catalogues the members of the shader libraries the search finds,
// --info shows what a library holds, and --list says where text behind the catalog's end begins.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "kolvane/kolvane_e2e.h"

namespace {

namespace fs = std::filesystem;
using kv::crlf;
using kv::entry;
using kv::kBanner;

// One shader in two forms: the bytes of its .slo file here, and below the catalog entry expected
// from it. The parameter value 0.75 reappears in the entry as the string "0.75", so the two must
// change together.
const std::string kGlossySlo =
    SloBuilder("glossy", SloBuilder::surface).param_float("Ks", 0.75f).text();
const std::string kGlossy = crlf("(3 \"glossy\")\n(11 \"Ks\" \"0.75\")\n\n");
const std::string kSpotlight = crlf("(1 \"spotlight\")\n(11 \"coneangle\" \"0.5\")\n\n");

// Two intact members of different types, each with one parameter. Their order here is the order in
// which the tests expect them to be added, listed and reported, so swapping them breaks the
// expected output.
std::string library() {
  return slo_library(
      {{"glossy", kGlossySlo},
       {"spotlight",
        SloBuilder("spotlight", SloBuilder::light).param_float("coneangle", 0.5f).text()}});
}

// A library of one member, `spot`, whose directory is written as given.
std::string library_with_directory(const std::string& directory) {
  // The member starts right behind the header, so every well-formed directory entry for it carries
  // offset 0000000d, which is 13.
  const std::string member = kv::bare_slo("spot", SloBuilder::light);
  char header[16];
  // The header gives the directory's offset as eight hex digits. "SLOB", the digits and the
  // newline take 4 + 8 + 1 = 13 bytes, so the directory starts at 13 plus the member's size. With
  // the terminating NUL that is 14 of the 16 bytes in the buffer.
  std::snprintf(header, sizeof header, "SLOB%08zx\n", 13 + member.size());
  return header + member + directory;
}

// Renames a file inside the workspace without touching its bytes, so the shader name stored in it
// stays the same while its path changes. The parent directory is made first because fs::rename
// does not create one.
void move(const kv::Workspace& ws, const std::string& from, const std::string& to) {
  fs::create_directories(fs::path(ws.dir / to).parent_path());
  fs::rename(ws.dir / from, ws.dir / to);
}

// There is no SetUp here, so a test starts without a catalog unless it writes one or runs kolvane
// to make one. The table tests use a fresh Workspace for each case instead of the fixture's own.
class Upkeep : public ::testing::Test, public kv::Workspace {};

// ---- --refresh --prune ----------------------------------------------------------------------

// A catalog made from a/ and b/, then a change to the tree, then a pruning refresh of both. An
// entry goes only when no file of its shader is left in the searched directories; a directory
// that cannot be searched leaves every entry.
TEST_F(Upkeep, PruneRemovesWhatTheSearchNoLongerFinds) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; they get the case's
    // workspace as their argument.
    void (*change)(const kv::Workspace&);
    std::vector<std::string> args;
    int status;
    std::string out;  // after the banner and the search lines
    std::string err;
    std::string catalog;
  };
  // The order is that of the first run: the shaders of a/, then the one of b/. A case that expects
  // this string expects the catalog to be left byte for byte as it was.
  const std::string all = entry("plastic") + entry("wood") + entry("spot", 1);
  // The heading for a/ is exactly 24 characters long, newlines included. The case with an
  // unreadable file splits the string there, since its message comes between the two headings;
  // changing the directory name or the wording means changing that 24.
  const std::string searched = "\nSearching through `a':\n\nSearching through `./b':\n";
  // Entries are matched by the shader name inside the file: a/oak.slo still holds `wood`, so the
  // entry stays. An unreadable a/wood.slo also keeps its entry, with status 2 but without the
  // "Nothing removed" line, which is expected only where a directory or library could not be read.
  const Case cases[] = {
      {"a removed file",
       [](const kv::Workspace& u) { fs::remove(u.dir / "a/wood.slo"); },
       {"--refresh", "--prune", "a", "./b"},
       0,
       searched + "\tRemoved `wood' (not found in the searched directories)\n",
       "",
       entry("plastic") + entry("spot", 1)},
      {"a renamed file",
       [](const kv::Workspace& u) { move(u, "a/wood.slo", "a/oak.slo"); },
       {"--refresh", "--prune", "a", "./b"},
       0,
       searched,
       "",
       all},
      {"a shader moved between searched directories",
       [](const kv::Workspace& u) { move(u, "a/wood.slo", "b/wood.slo"); },
       {"--refresh", "--prune", "a", "./b"},
       0,
       searched,
       "",
       all},
      {"a shader moved out of the searched directories",
       [](const kv::Workspace& u) { move(u, "a/wood.slo", "elsewhere/wood.slo"); },
       {"--refresh", "--prune", "a", "./b"},
       0,
       searched + "\tRemoved `wood' (not found in the searched directories)\n",
       "",
       entry("plastic") + entry("spot", 1)},
      {"a missing directory",
       [](const kv::Workspace& u) {
         // With this file gone too, `wood` is an entry that pruning would otherwise remove. Its
         // survival shows that the missing b/ holds back removals for a/ as well, not just for b/.
         fs::remove(u.dir / "a/wood.slo");
         fs::remove_all(u.dir / "b");
       },
       {"--refresh", "--prune", "a", "./b"},
       2,
       searched + "*** Nothing removed: not every directory or library could be read.\n",
       std::string("./b: ") + std::strerror(ENOENT) + "\n",
       all},
      {"a file that no longer reads",
       [](const kv::Workspace& u) { u.dir.write("a/wood.slo", "not a shader\n"); },
       {"--refresh", "--prune", "a", "./b"},
       2,
       searched.substr(0, 24) + "***\twood.slo: Bad shader file.\n\n" + searched.substr(24),
       "",
       all},
      {"without --prune",
       [](const kv::Workspace& u) { fs::remove(u.dir / "a/wood.slo"); },
       {"--refresh", "a", "./b"},
       0,
       searched,
       "",
       all},
      {"quiet",
       [](const kv::Workspace& u) { fs::remove(u.dir / "a/wood.slo"); },
       {"-q", "--refresh", "--prune", "a", "./b"},
       0,
       "added 0, replaced 0, deleted 1, skipped 0, duplicates 0\n",
       "",
       entry("plastic") + entry("spot", 1)},
  };
  for (const Case& c : cases) {
    kv::Workspace ws;
    ws.dir.write("a/plastic.slo", kv::bare_slo("plastic"));
    ws.dir.write("a/wood.slo", kv::bare_slo("wood"));
    ws.dir.write("b/spot.slo", kv::bare_slo("spot", SloBuilder::light));
    // This run creates the catalog and leaves no backup. The check for an absent shaders.bak
    // further down relies on that, as any backup must then come from the second run.
    ASSERT_EQ(ws.run({"a", "./b"}).status, 0);
    ASSERT_EQ(ws.file("shaders.txt"), all);
    c.change(ws);
    const e2e::Result r = ws.run(c.args);
    EXPECT_EQ(r.status, c.status) << c.what;
    // With -q even the banner is dropped, and the summary line is the whole output.
    EXPECT_EQ(r.out, (c.args[0] == "-q" ? "" : kBanner) + c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(ws.file("shaders.txt"), c.catalog) << c.what;
    // A catalog that changed keeps the old one as its backup, through the update's commit.
    EXPECT_EQ(ws.file("shaders.bak"), c.catalog == all ? "(absent)" : all) << c.what;
    EXPECT_FALSE(ws.dir.exists("shaders.tmp")) << c.what;
  }
}

// Without --refresh the option is an error, both in a search and beside --list. The run ends with
// status 1, names the option in its message and leaves the catalog alone.
TEST_F(Upkeep, PruneGoesWithRefreshOnly) {
  dir.write("shaders.txt", entry("plastic"));
  // The first element spells out its type because the list's element type is deduced from it; the
  // bare braces of the second have no type of their own.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--prune", "lib"}, {"--list", "--prune"}}) {
    const e2e::Result r = run(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_NE(r.err.find("--prune"), std::string::npos) << r.err;
    EXPECT_EQ(file("shaders.txt"), entry("plastic"));
  }
}

// ---- --libraries ----------------------------------------------------------------------------

// The members of every library found, in the directory's order, as -a library.member reads
// them, beside the .slo files, by the search's duplicate rules.
TEST_F(Upkeep, LibrariesCatalogueTheirMembers) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string catalog;
  };
  // A valid entry for the member at offset 13, but without the closing SLOE line. Used alone it
  // makes the whole library bad; with SLOE added, as in d.slb, the same entry yields `spot`.
  const std::string missing_end = ".slo0000000dspot\n";
  // The damaged libraries differ in how far reading gets. a.slb, b.slb (seven offset digits
  // instead of eight) and c.slb fail as libraries and add nothing. e.slb has a well-formed
  // directory whose offset 7fffffff lies far past the end of the file, so only its member is
  // reported. The search goes on after each, so d.slb still adds `spot`, and the status is 2. An
  // empty library counts as a shader file found: only the case with no file of either kind prints
  // "No shader files found".
  const Case cases[] = {
      {"several members beside a file",
       {{"lib/extras.slb", library()}, {"lib/plastic.slo", kv::bare_slo("plastic")}},
       {"--libraries", "./lib"},
       0,
       "\nSearching through `./lib':\n"
       "\tAdded `glossy' from extras.glossy.slo\n"
       "\tAdded `spotlight' from extras.spotlight.slo\n"
       "\tAdded `plastic' from plastic.slo\n",
       kGlossy + kSpotlight + entry("plastic")},
      {"a member whose name is also a .slo",
       {{"lib/EXTRAS.SLB", library()}, {"lib/glossy.slo", kv::bare_slo("glossy")}},
       {"--libraries", "lib"},
       0,
       "\nSearching through `lib':\n"
       "\tAdded `glossy' from extras.glossy.slo\n"
       "\tAdded `spotlight' from extras.spotlight.slo\n"
       "***\tDuplicate shader `glossy' (ignored):\n"
       "\toriginally from lib\\extras.glossy.slo\n"
       "\tduplicated in lib\\glossy.slo\n\n",
       kGlossy + kSpotlight},
      {"damaged library directories",
       {{"lib/a.slb", library_with_directory(missing_end)},
        {"lib/b.slb", library_with_directory(".slo0000000\nSLOE\n")},
        {"lib/c.slb", "not a library\n"},
        {"lib/d.slb", library_with_directory(missing_end + "SLOE\n")},
        {"lib/e.slb", library_with_directory(".slo7fffffffgone\nSLOE\n")}},
       {"--libraries", "lib"},
       2,
       "\nSearching through `lib':\n"
       "***\ta.slb: Bad shader library (directory without its SLOE line).\n\n"
       "***\tb.slb: Bad shader library (bad directory entry).\n\n"
       "***\tc.slb: Bad shader library (no SLOB or SLOL header).\n\n"
       "\tAdded `spot' from d.spot.slo\n"
       "***\te.gone.slo: Bad shader file.\n\n",
       entry("spot", 1)},
      {"a library named on the command line, and one beside -a",
       {{"extras.slb", library()}, {"lib/extras.slb", library()}},
       {"--libraries", "-a", "extras.glossy", "lib/extras.slb"},
       0,
       "\tAdded `glossy' from .\\extras.glossy.slo\n"
       "***\tDuplicate shader `glossy' (ignored):\n"
       "\toriginally from .\\extras.glossy.slo\n"
       "\tduplicated in lib\\extras.glossy.slo\n\n"
       "\tAdded `spotlight' from extras.spotlight.slo\n",
       kGlossy + kSpotlight},
      {"without --libraries",
       {{"lib/extras.slb", library()}, {"lib/plastic.slo", kv::bare_slo("plastic")}},
       {"lib"},
       0,
       "\nSearching through `lib':\n"
       "\tAdded `plastic' from plastic.slo\n",
       entry("plastic")},
      {"an empty library beside a file of another kind",
       {{"lib/notes.slx", "notes\n"}, {"lib/empty.slb", "SLOB0000000d\nSLOE\n"}},
       {"--libraries", "lib"},
       0,
       "\nSearching through `lib':\n"
       "\nNote: .\\shaders.txt was not created.\n",
       "(absent)"},
      {"no file of either kind",
       {{"lib/notes.slx", "notes\n"}},
       {"--libraries", "lib"},
       0,
       "\nSearching through `lib':\n"
       "***\tNo shader files found.\n"
       "\nNote: .\\shaders.txt was not created.\n",
       "(absent)"},
  };
  for (const Case& c : cases) {
    kv::Workspace ws;
    for (const auto& [name, bytes] : c.files) ws.dir.write(name, bytes);
    const e2e::Result r = ws.run(c.args);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.out, kBanner + c.out) << c.what;
    // Holds for the damaged libraries too: the search reports them on standard output, among its
    // other messages.
    EXPECT_EQ(r.err, "") << c.what;
    EXPECT_EQ(ws.file("shaders.txt"), c.catalog) << c.what;
  }
}

// A refresh reads the members as it reads files: a changed member replaces its entry in place,
// and with --prune a member counts as found (without --libraries it is not searched for).
TEST_F(Upkeep, RefreshAndPruneSeeTheMembers) {
  dir.write("lib/extras.slb", library());
  dir.write("lib/plastic.slo", kv::bare_slo("plastic"));
  ASSERT_EQ(run({"--libraries", "lib"}).status, 0);
  // The same two names without their parameters, so both entries differ from the catalogued ones
  // and must be replaced. plastic.slo is unchanged and so is not mentioned in the output.
  dir.write("lib/extras.slb",
            slo_library({{"glossy", kv::bare_slo("glossy")},
                         {"spotlight", kv::bare_slo("spotlight", SloBuilder::light)}}));
  const e2e::Result kept = run({"--refresh", "--prune", "--libraries", "lib"});
  EXPECT_EQ(kept.status, 0);
  EXPECT_EQ(kept.out, std::string(kBanner) +
                          "\nSearching through `lib':\n"
                          "\tAdding/replacing `glossy' from lib\\extras.glossy.slo\n"
                          "\tAdding/replacing `spotlight' from lib\\extras.spotlight.slo\n");
  EXPECT_EQ(file("shaders.txt"), entry("glossy") + entry("spotlight", 1) + entry("plastic"));

  // The library is still in lib/, but without --libraries its members are not looked for and both
  // entries go.
  const e2e::Result pruned = run({"--refresh", "--prune", "lib"});
  EXPECT_EQ(pruned.status, 0);
  EXPECT_EQ(pruned.out, std::string(kBanner) +
                            "\nSearching through `lib':\n"
                            "\tRemoved `glossy' (not found in the searched directories)\n"
                            "\tRemoved `spotlight' (not found in the searched directories)\n");
  EXPECT_EQ(file("shaders.txt"), entry("plastic"));

  // A damaged library may hold what the catalog has: nothing is removed.
  dir.write("shaders.txt", entry("glossy") + entry("plastic"));
  // The header puts the directory at offset 13, which is the end of this file, so there is no SLOE
  // line to find. `glossy` has no readable source left and would be pruned if the damage did not
  // stop all removals.
  dir.write("lib/extras.slb", "SLOB0000000d\n");
  const e2e::Result damaged = run({"--refresh", "--prune", "--libraries", "lib"});
  EXPECT_EQ(damaged.status, 2);
  EXPECT_EQ(damaged.out,
            std::string(kBanner) +
                "\nSearching through `lib':\n"
                "***\textras.slb: Bad shader library (directory without its SLOE "
                "line).\n\n"
                "*** Nothing removed: not every directory or library could be read.\n");
  EXPECT_EQ(file("shaders.txt"), entry("glossy") + entry("plastic"));
}

// ---- --info library.slb ---------------------------------------------------------------------

TEST_F(Upkeep, InfoShowsEveryMemberOfALibrary) {
  dir.write("lib/extras.slb", library());
  dir.write("lib/bad.slb", library_with_directory(".slo0000000dspot\n"));
  // The first entry is good; the second points to offset fff, 4095, where the reader is expected
  // to run into the end of the file. The directory itself is complete, so this is a bad member and
  // not a bad library.
  dir.write("odd.slb", library_with_directory(".slo0000000dspot\n.slo00000fffgone\nSLOE\n"));
  const e2e::Result text = run({"--info", "./lib/extras.slb"});
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.out,
            "surface glossy\n    float  Ks  \"0.75\"\n\nlight spotlight\n"
            "    float  coneangle  \"0.5\"\n");
  EXPECT_EQ(text.err, "");

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // A bad library beside a good one gives status 2. In the last case, where a member cannot be
  // read and the other library is bad, the status is 1. In both, the remaining arguments are still
  // processed.
  const Case cases[] = {
      {{"--info", "--json", "lib/extras.slb"}, 0, ""},
      {{"--info", "--json", "lib/bad.slb", "lib/extras.slb"},
       2,
       "*** Error: bad shader library `lib/bad.slb' (directory without its SLOE line)\n"},
      {{"--info", "--json", "odd.slb", "lib/bad.slb"},
       1,
       "*** Error: couldn't read `.\\odd.gone.slo'\n\tslo_getline: Unexpected EOF\n"
       "*** Error: bad shader library `lib/bad.slb' (directory without its SLOE line)\n"},
  };
  for (const Case& c : cases) {
    const e2e::Result r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[2];
    EXPECT_EQ(r.err, c.err) << c.args[2];
    // Parsing throws on anything but one JSON document, so this also checks that the error
    // messages stay out of standard output.
    const nlohmann::json got = nlohmann::json::parse(r.out);
    std::vector<std::string> files;
    for (const nlohmann::json& object : got) {
      files.push_back(object["file"]);
      // An object for a failure carries an error in place of the shader's data. It must be skipped
      // before the lookups below, because operator[] on a const json requires the key to exist.
      if (object.contains("error")) continue;
      if (object["name"] == "glossy") {
        EXPECT_EQ(object["parameters"][0]["default"], "0.75");
        EXPECT_EQ(object["type_name"], "surface");
      }
    }
    // Each readable directory gives one object per member, named by the library's path without its
    // four-character ".slb" plus the member: lib/extras.slb gives lib/extras.glossy and
    // lib/extras.spotlight. Unreadable members such as odd.gone are included. A library whose
    // directory is bad gives a single object under its own path. The comparison is ordered, so
    // arguments and members must come out in sequence.
    std::vector<std::string> expected;
    for (std::size_t i = 2; i < c.args.size(); ++i) {
      const std::string& arg = c.args[i];
      const std::string lib = arg.substr(0, arg.size() - 4);
      if (arg == "lib/extras.slb") {
        expected.insert(expected.end(), {lib + ".glossy", lib + ".spotlight"});
      } else if (arg == "odd.slb") {
        expected.insert(expected.end(), {lib + ".spot", lib + ".gone"});
      } else {
        expected.push_back(arg);
      }
    }
    EXPECT_EQ(files, expected) << c.args[2];
  }
}

// ---- --list with unread text ----------------------------------------------------------------

TEST_F(Upkeep, ListShowsTheEntriesThenWhereUnreadTextBegins) {
  dir.write("shaders.txt", entry("plastic") + entry("spot", 1) + crlf("\n(2 \"lost\")\n\n"));
  for (const bool json : {false, true}) {
    const e2e::Result r = json ? run({"--list", "--json"}) : run({"--list"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, ".\\shaders.txt:6: text from this line on is not part of the catalog\n");
    if (json) {
      // The count shows that `lost` is not listed as an entry, although its text is well formed.
      EXPECT_EQ(nlohmann::json::parse(r.out).size(), 2u);
    } else {
      EXPECT_EQ(r.out, "surface plastic\n\nlight spot\n");
    }
  }
  // --check prints the same message on standard output, where --list uses standard error, and
  // counts the unread text as one problem beside the two entries.
  const e2e::Result checked = run({"--check"});
  EXPECT_EQ(checked.out,
            ".\\shaders.txt:6: text from this line on is not part of the catalog\n"
            ".\\shaders.txt: 2 entries, 1 problem\n");
}

TEST_F(Upkeep, HelpNamesTheNewOptions) {
  const e2e::Result r = run({"--help"});
  // The leading newline and two spaces tie the first two matches to the start of a help line, so a
  // mention of the option within other text does not satisfy them.
  for (const char* option : {"\n  --prune ", "\n  --libraries ", "--refresh [--prune]"}) {
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  }
}

}  // namespace

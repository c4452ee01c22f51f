// kolvane for scripts: the exit status that tells a run that did everything from one that left
// something undone and from one that failed, --quiet with its summary line, and --refresh, which
// brings the entries of an existing catalog up to date with the shader files it finds.
#include <cerrno>
#include <cstring>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "kolvane/kolvane_e2e.h"

namespace {

using kv::crlf;
using kv::entry;
using kv::kBanner;

const std::string kNoFile = std::strerror(ENOENT);

// ---- Exit status ----------------------------------------------------------------------------

// One run for each cause of each status: 0 when everything asked for was done, 2 when the run
// ended normally without doing all of it, 1 when it failed.
TEST(KolvaneStatus, EachCauseGivesItsStatus) {
  const std::string catalog = entry("plastic");
  const std::string unreadable = crlf("(3 \"pl$stic\")\n\n");
  struct Case {
    const char* why;
    std::vector<std::string> args;
    std::optional<std::string> old;  // the catalog the run starts on
    int status;
  };
  const Case cases[] = {
      {"a creation that did everything", {"lib"}, std::nullopt, 0},
      {"an update that did everything", {"-x", "plastic", "-a", "wood"}, catalog, 0},
      {"a duplicate report", {"lib", "lib2"}, std::nullopt, 0},
      {"a duplicate of the old catalog", {"lib"}, catalog, 0},
      {"an ignored second replacement",
       {"-r", "lib\\plastic", "-r", "lib2\\plastic"},
       std::nullopt,
       0},
      {"a directory without shader files", {"lib", "empty"}, std::nullopt, 0},
      {"a directory that does not exist", {"lib", "missing"}, std::nullopt, 2},
      {"a directory with a bad path", {"lib", "x:y:z"}, std::nullopt, 2},
      {"a -r file that cannot be read", {"lib", "-r", "missing\\plastic"}, std::nullopt, 2},
      {"a -a file whose shader is refused", {"-a", "wood", "-a", "imager"}, std::nullopt, 2},
      {"a -a file name that ends with a backslash", {"-a", "wood", "-a", "lib\\"}, std::nullopt, 2},
      {"a -r file name with a bad directory", {"-a", "wood", "-r", "no:where\\x"}, std::nullopt, 2},
      {"a -a file name dropped without a word", {"-a", "wood", "-a", "a:b:c"}, std::nullopt, 2},
      {"a -x name that matches nothing", {"-x", "nothere"}, catalog, 2},
      {"a -x name with no catalog", {"-x", "plastic", "-a", "wood"}, std::nullopt, 2},
      {"a found file that holds no shader", {"lib", "bad"}, std::nullopt, 2},
      {"a found file whose shader is refused", {"lib", "refused"}, std::nullopt, 2},
      {"an illegal option", {"-z"}, std::nullopt, 1},
      {"an option value that begins with -", {"-q", "-r", "-a"}, std::nullopt, 1},
      {"a bad destination", {"-d", "out:1", "lib"}, std::nullopt, 1},
      {"an old catalog that does not read", {"-x", "plastic"}, unreadable, 1},
      {"a refresh without a catalog", {"--refresh", "lib"}, std::nullopt, 1},
      {"a refresh beside -x", {"--refresh", "-x", "plastic", "lib"}, catalog, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const kv::Workspace ws;
    ws.dir.write("lib/plastic.slo", kv::plastic_slo());
    ws.dir.write("lib2/plastic.slo", kv::plastic_slo());
    ws.dir.write("wood.slo", kv::bare_slo("wood"));
    ws.dir.write("imager.slo", SloBuilder("vignette", SloBuilder::imager).text());
    ws.dir.mkdir("empty");
    ws.dir.write("bad/bad.slo", "not a shader\n");
    ws.dir.write("refused/imager.slo", SloBuilder("vignette", SloBuilder::imager).text());
    if (c.old) ws.dir.write("shaders.txt", *c.old);
    const e2e::Result r = ws.run(c.args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    // A run that ended normally has put its result in place.
    if (c.status != 1) {
      EXPECT_FALSE(ws.dir.exists("shaders.tmp"));
      EXPECT_FALSE(ws.dir.exists("shaders.bak.tmp"));
    }
  }
}

// ---- --quiet --------------------------------------------------------------------------------

// What a run prints less its progress lines: the banner, the tab-led Added, Adding/replacing
// and Deleted lines, and each "Searching through" line with the empty line before it.
std::string without_progress(const std::string& out) {
  std::istringstream in(out);
  std::string kept;
  std::string held;  // an empty line, kept unless a "Searching through" line follows it
  bool has_held = false;
  for (std::string line; std::getline(in, line);) {
    if (has_held && !line.starts_with("Searching through")) kept += held + "\n";
    has_held = false;
    if (line.empty()) {
      held = line;
      has_held = true;
      continue;
    }
    if (line + "\n" == kBanner || line.starts_with("Searching through") ||
        line.starts_with("\tAdded `") || line.starts_with("\tAdding/replacing `") ||
        line.starts_with("\tDeleted `")) {
      continue;
    }
    kept += line + "\n";
  }
  if (has_held) kept += "\n";
  return kept;
}

class KolvaneQuiet : public ::testing::Test, public kv::Workspace {
 protected:
  // Runs the command line with the quiet option in this workspace and without it in a twin of
  // it: both leave the same files, and the quiet run prints what the other does less its
  // progress, then its summary line.
  e2e::Result run_quiet(const std::string& option, std::vector<std::string> args) {
    set_up(*this);
    kv::Workspace twin;
    set_up(twin);
    const e2e::Result loud = twin.run(args);
    args.insert(args.begin(), option);
    const e2e::Result quiet = run(args);
    EXPECT_EQ(quiet.status, loud.status);
    EXPECT_EQ(quiet.err, loud.err);
    EXPECT_EQ(file("shaders.txt"), twin.file("shaders.txt"));
    EXPECT_EQ(file("shaders.bak"), twin.file("shaders.bak"));
    const std::size_t summary = quiet.out.rfind('\n', quiet.out.size() - 2);
    EXPECT_EQ(quiet.out.substr(0, summary == std::string::npos ? 0 : summary + 1),
              without_progress(loud.out));
    return quiet;
  }

  virtual void set_up(const kv::Workspace& ws) const = 0;
};

class KolvaneQuietCreation : public KolvaneQuiet {
  void set_up(const kv::Workspace& ws) const override {
    ws.dir.write("lib/plastic.slo", kv::plastic_slo());
    ws.dir.write("lib/vignette.slo", SloBuilder("vignette", SloBuilder::imager).text());
    ws.dir.write("lib/zz_bad.slo", "not a shader\n");
    ws.dir.write("more/plastic.slo", kv::plastic_slo());
    ws.dir.write("new/wood.slo", kv::bare_slo("wood"));
    ws.dir.mkdir("empty");
  }
};

TEST_F(KolvaneQuietCreation, ProblemsAndTheSummaryLine) {
  const e2e::Result r = run_quiet("-q", {"-r", "new\\wood", "lib", "missing", "more", "empty"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out,
            "***\tzz_bad.slo: Bad shader file.\n"
            "\n"
            "***\tDuplicate shader `plastic' (ignored):\n"
            "\toriginally from lib\\plastic.slo\n"
            "\tduplicated in more\\plastic.slo\n"
            "\n"
            "***\tNo shader files found.\n"
            "added 2, replaced 0, deleted 0, skipped 3, duplicates 1\n");
  EXPECT_EQ(r.err,
            "***\tIllegal shader type `imager' from vignette.slo (ignored)\n"
            "missing: " +
                kNoFile + "\n");
  EXPECT_EQ(file("shaders.txt"), entry("wood") + crlf("(3 \"plastic\")\n"
                                                      "(11 \"Ks\" \"0.5\")\n"
                                                      "(12 \"specularcolor\" \"1,0.5,0.25\")\n"
                                                      "(13 \"from\" \"0,0,1\")\n"
                                                      "(14 \"texname\" \"wood\")\n"
                                                      "\n"));
}

// A quiet run that did everything prints its summary line alone; one that ends in the usage
// text has no banner before it either.
TEST_F(KolvaneQuietCreation, NothingButTheSummaryWhenAllIsDone) {
  const e2e::Result r = run_quiet("--quiet", {"new"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "added 1, replaced 0, deleted 0, skipped 0, duplicates 0\n");
  EXPECT_EQ(r.err, "");
  const e2e::Result usage = run({"-q", "-z"});
  EXPECT_EQ(usage.status, 1);
  EXPECT_TRUE(usage.out.starts_with("\nusage:  kolvane ")) << usage.out;
}

class KolvaneQuietUpdate : public KolvaneQuiet {
  void set_up(const kv::Workspace& ws) const override {
    ws.dir.write("shaders.txt", entry("plastic") + entry("spot", 1) + entry("bumpy", 2));
    ws.dir.write("new/plastic.slo",
                 SloBuilder("plastic", SloBuilder::surface).param_float("Kd", 0.75f).text());
    ws.dir.write("new/lamp.slo", kv::bare_slo("lamp", SloBuilder::light));
    ws.dir.write("wood.slo", kv::bare_slo("wood"));
    ws.dir.write("found/marble.slo", kv::bare_slo("marble"));
    ws.dir.write("found/spot.slo", kv::bare_slo("spot", SloBuilder::light));
  }
};

// Every count of the summary: a -r shader replaced an old entry, another one added its shader
// (the catalog had no entry of its name), -a and the search added theirs.
TEST_F(KolvaneQuietUpdate, ProblemsAndTheSummaryLine) {
  const e2e::Result r = run_quiet("--quiet", {"found", "-r", "new\\plastic.slo", "-r", "new\\lamp",
                                              "-x", "bumpy", "-x", "nothere", "-a", "wood.slo"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out,
            "Couldn't delete shader `nothere': not found.\n"
            "***\tDuplicate shader `spot' (ignored):\n"
            "\toriginally from shaders.txt\n"
            "\tduplicated in found\\spot.slo\n"
            "\n"
            "added 3, replaced 1, deleted 1, skipped 1, duplicates 1\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(file("shaders.txt"), crlf("(3 \"plastic\")\n(11 \"Kd\" \"0.75\")\n\n") +
                                     entry("lamp", 1) + entry("spot", 1) + entry("wood") +
                                     "(3 \"marble\")\n\n");
}

// ---- --refresh ------------------------------------------------------------------------------

const std::string kPlastic = crlf("(3 \"plastic\")\n(11 \"Ks\" \"0.5\")\n\n");
const std::string kWood = crlf("(3 \"wood\")\n(11 \"grain\" \"1\")\n\n");
const std::string kNewWood = crlf("(3 \"wood\")\n(11 \"grain\" \"2\")\n(14 \"map\" \"\")\n\n");
// The old catalog: spot has no file any more, and stays.
const std::string kOld = kPlastic + entry("spot", 1) + kWood;

class KolvaneRefresh : public ::testing::Test, public kv::Workspace {
 protected:
  void SetUp() override {
    dir.write("shaders.txt", kOld);
    dir.write("shaders.bak", "the backup of an earlier run\n");
    dir.write("lib/plastic.slo",
              SloBuilder("plastic", SloBuilder::surface).param_float("Ks", 0.5f).text());
    dir.write(
        "lib/wood.slo",
        SloBuilder("wood", SloBuilder::surface).param_float("grain", 2).param_string("map").text());
    dir.write("lib/marble.slo", kv::bare_slo("marble"));
    dir.write("more/wood.slo", kv::bare_slo("wood"));
  }
};

// wood changed and takes its old entry's place, marble is new and comes last, plastic is
// unchanged and passes silently; the second file of wood is a duplicate of the first.
TEST_F(KolvaneRefresh, ReplacesWhatChangedInItsPlaceAndAddsWhatIsNew) {
  const e2e::Result r = run({"--refresh", "lib", "more"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string(kBanner) +
                       "\nSearching through `lib':\n"
                       "\tAdded `marble' from marble.slo\n"
                       "\tAdding/replacing `wood' from lib\\wood.slo\n"
                       "\nSearching through `more':\n"
                       "***\tDuplicate shader `wood' (ignored):\n"
                       "\toriginally from lib\\wood.slo\n"
                       "\tduplicated in more\\wood.slo\n"
                       "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(file("shaders.txt"), kPlastic + entry("spot", 1) + kNewWood + entry("marble"));
  EXPECT_EQ(file("shaders.bak"), kOld);
  EXPECT_FALSE(dir.exists("shaders.tmp"));
  EXPECT_FALSE(dir.exists("shaders.bak.tmp"));

  // Quiet, with -d: the same counts.
  dir.write("cat/shaders.txt", kOld);
  const e2e::Result quiet = run({"-d", "cat", "--refresh", "-q", "lib", "more"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out,
            "***\tDuplicate shader `wood' (ignored):\n"
            "\toriginally from lib\\wood.slo\n"
            "\tduplicated in more\\wood.slo\n"
            "\n"
            "added 1, replaced 1, deleted 0, skipped 0, duplicates 1\n");
  EXPECT_EQ(file("cat/shaders.txt"), file("shaders.txt"));
}

// A refresh of a catalog that is up to date changes no file: a default text that the catalog
// cannot hold is the empty text it was written as, and an entry laid out otherwise than kolvane
// writes it, with the same content, is no change either (it is rewritten in kolvane's layout,
// as every update does).
TEST_F(KolvaneRefresh, UpToDateChangesNothing) {
  dir.write("lib/mapped.slo", SloBuilder("mapped", SloBuilder::surface)
                                  .param_string("texname", "C:\\maps\\wood.tex")
                                  .text());
  const e2e::Result first = run({"--refresh", "lib"});
  ASSERT_EQ(first.status, 2);  // mapped's default is written empty
  EXPECT_EQ(first.err,
            "***\tDefault text `C:\\maps\\wood.tex' of parameter `texname' of shader `mapped' "
            "cannot be stored in shaders.txt (dropped).\n");
  const std::string catalog = file("shaders.txt");
  EXPECT_EQ(catalog, kPlastic + entry("spot", 1) + kNewWood +
                         crlf("(3 \"mapped\")\n(14 \"texname\" \"\")\n\n") + entry("marble"));
  const e2e::Result again = run({"--refresh", "lib"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, std::string(kBanner) + "\nSearching through `lib':\n");
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(file("shaders.txt"), catalog);
  EXPECT_EQ(file("shaders.bak"), kOld);  // the backup of the run that changed the catalog

  const std::string spread = "(3   \"plastic\")\n(11  \"Ks\"   \"0.5\"  )\n\n";
  dir.write("shaders.txt", spread);
  const e2e::Result relaid = run({"--refresh", "lib/plastic.slo"});
  EXPECT_EQ(relaid.status, 0);
  EXPECT_EQ(relaid.out, kBanner);
  EXPECT_EQ(file("shaders.txt"), kPlastic);
}

// A file that cannot be read keeps the old entry of its shader, and the run ends with 2.
TEST_F(KolvaneRefresh, UnreadableFileKeepsTheOldEntry) {
  dir.write("lib/wood.slo", "not a shader any more\n");
  const e2e::Result r = run({"--refresh", "-q", "lib"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out,
            "***\twood.slo: Bad shader file.\n\n"
            "added 1, replaced 0, deleted 0, skipped 1, duplicates 0\n");
  EXPECT_EQ(file("shaders.txt"), kOld + entry("marble"));
}

TEST_F(KolvaneRefresh, WithoutACatalogNothingIsCreated) {
  const kv::Workspace ws;
  ws.dir.write("lib/marble.slo", kv::bare_slo("marble"));
  ws.dir.mkdir("out");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"--refresh", "lib"}, "*** Error: there is no .\\shaders.txt to refresh.\n"},
      {{"--refresh"}, "*** Error: there is no .\\shaders.txt to refresh.\n"},
      {{"-d", "out/", "--refresh", "lib"},
       "*** Error: there is no out\\\\shaders.txt to refresh.\n"},
  };
  for (const Case& c : cases) {
    const e2e::Result r = ws.run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(r.err, c.err);
    for (const char* name : {"shaders.txt", "shaders.tmp", "out/shaders.txt", "out/shaders.tmp"}) {
      EXPECT_FALSE(ws.dir.exists(name)) << name;
    }
  }
}

// -r, -a and -x are refused beside --refresh, which places entries by its own rule; so are the
// read-only modes.
TEST_F(KolvaneRefresh, OtherListsAreRefused) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string message;
  };
  const Case cases[] = {
      {{"--refresh", "lib", "-a", "wood"}, kBanner, "--refresh does not go with -a"},
      {{"-x", "spot", "--refresh"}, kBanner, "--refresh does not go with -x"},
      {{"--refresh", "--list"}, "", "--refresh does not go with --list"},
      {{"--check", "-q"}, "", "-q does not go with --check"},
  };
  for (const Case& c : cases) {
    const e2e::Result r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.out, c.out) << c.message;
    EXPECT_EQ(r.err, "kolvane: " + c.message + "\nTry `kolvane --help' for more information.\n");
    EXPECT_EQ(file("shaders.txt"), kOld);
    EXPECT_FALSE(dir.exists("shaders.tmp"));
  }
}

}  // namespace

// kolvane updating an existing "shaders.txt": the backup, the rewrite through "shaders.tmp"
// with replacements, surviving old entries and additions, the appending search, and the old
// catalogs it refuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "kolvane/kolvane_e2e.h"

namespace {

using kv::crlf;
using kv::kBanner;

// The old catalog: CR LF line ends, as kolvane writes them.
const std::string kOld = crlf(
    "(3 \"plastic\")\n"
    "(11 \"Ks\" \"0.5\")\n"
    "\n"
    "(1 \"spot\")\n"
    "(12 \"lightcolor\" \"1,1,1\")\n"
    "\n"
    "(2 \"bumpy\")\n"
    "\n");
const std::string kOldPlastic = crlf("(3 \"plastic\")\n(11 \"Ks\" \"0.5\")\n\n");
const std::string kOldSpot = crlf("(1 \"spot\")\n(12 \"lightcolor\" \"1,1,1\")\n\n");
const std::string kOldBumpy = crlf("(2 \"bumpy\")\n\n");

// The new plastic of the -r files, and its entry.
std::string new_plastic() {
  return SloBuilder("plastic", SloBuilder::surface)
      .param_float("Kd", 0.75f)
      .param_string("texname")
      .text();
}
const std::string kNewPlastic = "(3 \"plastic\")\n(11 \"Kd\" \"0.75\")\n(14 \"texname\" \"\")\n\n";

class KolvaneUpdate : public ::testing::Test, public kv::Workspace {
 protected:
  void SetUp() override { dir.write("shaders.txt", kOld); }

  // After every update that got as far as the rename: the backup holds the old catalog and the
  // temporary file is gone.
  void expect_backup_of(const std::string& old) {
    EXPECT_EQ(file("shaders.bak"), old);
    EXPECT_FALSE(dir.exists("shaders.tmp"));
  }
};

// All four blocks: replacements, old entries less deletions, additions (all through the
// temporary file, CR LF), then the search, appended after the shader reader has started and
// so with bare LF line ends.
TEST_F(KolvaneUpdate, RewritesInFourBlocks) {
  dir.write("new/plastic.slo", new_plastic());
  dir.write("wood.slo", kv::bare_slo("wood"));
  dir.write(
      "found/marble.slo",
      SloBuilder("marble", SloBuilder::surface).param_color("veins", {0.25f, 0.25f, 0.5f}).text());
  dir.write("found/spot.slo", kv::bare_slo("spot", SloBuilder::light));
  const e2e::Result r = run({"found", "-r", "new\\plastic.slo", "-x", "bumpy", "-a", "wood.slo"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string(kBanner) +
                       "\tAdding/replacing `plastic' from new\\plastic.slo\n"
                       "\tDeleted `bumpy'\n"
                       "\tAdded `wood' from .\\wood.slo\n"
                       "\nSearching through `found':\n"
                       "\tAdded `marble' from marble.slo\n"
                       "***\tDuplicate shader `spot' (ignored):\n"
                       "\toriginally from shaders.txt\n"
                       "\tduplicated in found\\spot.slo\n"
                       "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(file("shaders.txt"), crlf(kNewPlastic) + kOldSpot + crlf("(3 \"wood\")\n\n") +
                                     "(3 \"marble\")\n(12 \"veins\" \"0.25,0.25,0.5\")\n\n");
  expect_backup_of(kOld);
}

// With no list at all the old entries are rewritten (less duplicates and entries out of range)
// and the current directory is searched; the catalog was reopened before the shader reader
// started, so the appended entries keep CR LF.
TEST_F(KolvaneUpdate, NoListRewritesAndSearchesTheCurrentDirectory) {
  const std::string old = kOldPlastic + crlf("(7 \"weird\")\n(11 \"x\" \"1\")\n\n") + kOldSpot +
                          crlf("(1 \"plastic\")\n\n");
  dir.write("shaders.txt", old);
  dir.write("plastic.slo", new_plastic());
  dir.write("wood.slo", kv::bare_slo("wood"));
  const e2e::Result r = run({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string(kBanner) +
                       "***\tDuplicate shader `plastic' (ignored):\n"
                       "\toriginally from shaders.txt\n"
                       "\tduplicated in shaders.txt\n"
                       "\n"
                       "\nSearching through current directory:\n"
                       "***\tDuplicate shader `plastic' (ignored):\n"
                       "\toriginally from shaders.txt\n"
                       "\tduplicated in .\\plastic.slo\n"
                       "\n"
                       "\tAdded `wood' from wood.slo\n");
  EXPECT_EQ(r.err, "***\tShader type \"7\" from `shaders.txt' is out of range (ignored).\n");
  EXPECT_EQ(file("shaders.txt"), kOldPlastic + kOldSpot + crlf("(3 \"wood\")\n\n"));
  expect_backup_of(old);
}

TEST_F(KolvaneUpdate, DeletionsFoundTwiceAndNotFound) {
  const e2e::Result r = run({"-x", "spot", "-x", "nothere", "-x", "spot", "-x", "Bumpy"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, std::string(kBanner) +
                       "\tDeleted `spot'\n"
                       "Couldn't delete shader `nothere': not found.\n"
                       "Couldn't delete shader `spot': not found.\n"
                       "Couldn't delete shader `Bumpy': not found.\n");
  EXPECT_EQ(file("shaders.txt"), kOldPlastic + kOldBumpy);
  expect_backup_of(kOld);
}

// A replacement drops the old entry of its shader's name, not of its file's name; two of one
// name write the first.
TEST_F(KolvaneUpdate, ReplacementsDropTheOldEntryOfTheirShader) {
  dir.write("a/plastic.slo", new_plastic());
  dir.write("b/shiny.slo", kv::bare_slo("plastic"));
  dir.write("c/lamp.slo", kv::bare_slo("spot", SloBuilder::light));
  const e2e::Result r = run({"-r", "a\\plastic", "-r", "b\\shiny.slo", "-r", "c\\lamp.slo"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string(kBanner) +
                       "\tAdding/replacing `plastic' from a\\plastic.slo\n"
                       "(Ignoring replacement shader `plastic' from b\\shiny.slo)\n"
                       "\tAdding/replacing `spot' from c\\lamp.slo\n");
  EXPECT_EQ(file("shaders.txt"), crlf(kNewPlastic) + crlf("(1 \"spot\")\n\n") + kOldBumpy);
  expect_backup_of(kOld);
}

// A replacement that is not written keeps the old entry whose name is its file's base name.
TEST_F(KolvaneUpdate, ReplacementNotWrittenKeepsTheOldEntry) {
  dir.write("imager/spot.slo", SloBuilder("spot", SloBuilder::imager).text());
  SloBuilder bad_param("plastic", SloBuilder::surface);
  bad_param.symbol({.name = "base", .type = 13, .storage = SloBuilder::kParameter});
  dir.write("param/plastic.slo", bad_param.text());
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {{"-r", "missing\\plastic.slo"}, "*** Error: couldn't read `missing\\plastic.slo'\n", ""},
      {{"-r", "D:plastic"}, "*** Error: couldn't read `D:plastic.slo'\n", ""},
      {{"-r", "imager\\spot"},
       "",
       "***\tIllegal shader type `imager' from imager\\spot.slo (ignored)\n"},
      {{"-r", "param\\plastic"},
       "",
       "***\tIllegal parameter type `surface' from param\\plastic.slo (ignored)\n"},
  };
  for (const Case& c : cases) {
    dir.write("shaders.txt", kOld);
    const e2e::Result r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.args[1];
    EXPECT_EQ(r.out, kBanner + c.out) << c.args[1];
    EXPECT_EQ(r.err, c.err) << c.args[1];
    EXPECT_EQ(file("shaders.txt"), kOld) << c.args[1];
  }
}

TEST_F(KolvaneUpdate, AdditionOfACataloguedShaderIsADuplicate) {
  e2e::TempDir drive_d;
  drive_d.write("plastic.slo", new_plastic());
  dir.write("lib/spot.slo", kv::bare_slo("spot", SloBuilder::light));
  dir.write("lib/twice.slo", kv::bare_slo("twice"));
  const e2e::Result r =
      run({"-a", "D:plastic", "-a", "lib/spot.slo", "-a", "lib\\twice", "-a", "lib\\twice"},
          {{"DOS_DRIVE_D", drive_d.path()}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string(kBanner) +
                       "***\tDuplicate shader `plastic' (ignored):\n"
                       "\toriginally from shaders.txt\n"
                       "\tduplicated in D:plastic.slo\n"
                       "\n"
                       "***\tDuplicate shader `spot' (ignored):\n"
                       "\toriginally from shaders.txt\n"
                       "\tduplicated in lib\\spot.slo\n"
                       "\n"
                       "\tAdded `twice' from lib\\twice.slo\n"
                       "***\tDuplicate shader `twice' (ignored):\n"
                       "\toriginally from lib\\twice.slo\n"
                       "\tduplicated in lib\\twice.slo\n"
                       "\n");
  EXPECT_EQ(file("shaders.txt"), kOld + crlf("(3 \"twice\")\n\n"));
  expect_backup_of(kOld);
}

TEST_F(KolvaneUpdate, EmptyOldCatalogLeavesNoBackup) {
  dir.write("shaders.txt", "");
  dir.write("wood.slo", kv::bare_slo("wood"));
  const e2e::Result r = run({"-a", "wood"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string(kBanner) + "\tAdded `wood' from .\\wood.slo\n");
  EXPECT_EQ(file("shaders.txt"), crlf("(3 \"wood\")\n\n"));
  EXPECT_FALSE(dir.exists("shaders.bak"));
  EXPECT_FALSE(dir.exists("shaders.tmp"));
}

// The old catalog is read as a text file whatever its line ends, up to a Ctrl-Z or the end of
// the catalog; the backup is a text copy of it. A Ctrl-Z with nothing but blanks, line breaks
// and Ctrl-Z bytes behind it ends the catalog; text behind it is text the update would lose: it
// refuses, and nothing changes.
TEST_F(KolvaneUpdate, OldCatalogReadAsText) {
  const std::string head = "(3 \"plastic\")\n(11 \"Ks\" \"0.5\")\n\n(1 \"spot\")\r\n\r\n\x1a";
  const std::string old = head + "\r\n \x1a\x1a\n";
  dir.write("shaders.txt", old);
  const e2e::Result r = run({"-x", "none"});
  EXPECT_EQ(r.status, 2);  // -x none deletes nothing
  EXPECT_EQ(r.err, "");
  const std::string text = kOldPlastic + crlf("(1 \"spot\")\n\n");
  EXPECT_EQ(file("shaders.txt"), text);
  EXPECT_EQ(file("shaders.bak"), text);

  std::remove((dir / "shaders.bak").c_str());
  for (const std::string& behind : {std::string("(2 \"after\")\n\n"), std::string("\n\n x\n")}) {
    dir.write("shaders.txt", head + behind);
    const e2e::Result refused = run({"-x", "spot"});
    EXPECT_EQ(refused.status, 1) << behind;
    const std::string line = behind[0] == '(' ? "6" : "8";
    EXPECT_EQ(refused.err, "*** Error: Text from line " + line +
                               " of shaders.txt on is not part of the catalog; nothing was "
                               "changed.\n\tTurn that text into catalog entries or remove it "
                               "from shaders.txt, then run kolvane again.\n")
        << behind;
    EXPECT_EQ(file("shaders.txt"), head + behind);
    EXPECT_FALSE(dir.exists("shaders.bak"));
    EXPECT_FALSE(dir.exists("shaders.tmp"));
    EXPECT_FALSE(dir.exists("shaders.bak.tmp"));
  }
}

struct stat stat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// The backup of a catalog that a text copy would leave as it is, CR LF line ends only and no
// Ctrl-Z, is the old catalog's own file, with its modification time; any other is a text copy.
// Once the update is done the backup and the catalog are separate files.
TEST_F(KolvaneUpdate, BackupIsTheOldCatalogWhereACopyLeavesItAsItIs) {
  struct Case {
    std::string old;
    std::string backup;
    bool same_file;
  };
  const std::string lf = "(3 \"plastic\")\n(11 \"Ks\" \"0.5\")\n\n(1 \"spot\")\n\n";
  const std::string two = kOldPlastic + kOldSpot;
  // CR LF; a blank line behind the last entry; LF; a bare LF at the end; a Ctrl-Z at the end.
  const Case cases[] = {
      {kOld, kOld, true},         {two + "\r\n", two + "\r\n", true},
      {lf, crlf(lf), false},      {two + "\n", two + "\r\n", false},
      {two + "\x1a", two, false},
  };
  for (const Case& c : cases) {
    dir.write("shaders.txt", c.old);
    struct timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "shaders.txt").c_str(), times, 0), 0);
    const struct stat old = stat_of(dir / "shaders.txt");
    const e2e::Result r = run({"-x", "spot"});
    EXPECT_EQ(r.status, 0) << c.old;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(file("shaders.bak"), c.backup) << c.old;
    const struct stat backup = stat_of(dir / "shaders.bak");
    EXPECT_EQ(backup.st_ino == old.st_ino, c.same_file) << c.old;
    if (c.same_file) {
      EXPECT_EQ(backup.st_mtim.tv_sec, old.st_mtim.tv_sec);
    }
    EXPECT_EQ(backup.st_nlink, 1u);
    EXPECT_EQ(stat_of(dir / "shaders.txt").st_nlink, 1u);
    EXPECT_FALSE(dir.exists("shaders.tmp"));
    EXPECT_FALSE(dir.exists("shaders.bak.tmp"));
  }
}

// A shaders.bak that is another name of the catalog (a run killed between the two renames of its
// commit leaves that) is given a file of its own, also by an update that changes nothing.
TEST_F(KolvaneUpdate, BackupThatIsAnotherNameOfTheCatalogIsSeparated) {
  ASSERT_EQ(::link((dir / "shaders.txt").c_str(), (dir / "shaders.bak").c_str()), 0);
  const e2e::Result r = run({"-x", "none"});
  EXPECT_EQ(r.status, 2);  // -x none deletes nothing
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(file("shaders.txt"), kOld);
  EXPECT_EQ(file("shaders.bak"), kOld);
  EXPECT_EQ(stat_of(dir / "shaders.txt").st_nlink, 1u);
  EXPECT_EQ(stat_of(dir / "shaders.bak").st_nlink, 1u);
  EXPECT_FALSE(dir.exists("shaders.bak.tmp"));
}

// A catalog on another file system than its backup (shaders.txt a link to it) cannot have a
// second name beside the link: the backup is a copy.
TEST_F(KolvaneUpdate, BackupAcrossFileSystemsIsACopy) {
  char shared[] = "/dev/shm/kolvane-update-XXXXXX";
  struct stat shm;
  if (::stat("/dev/shm", &shm) != 0 || shm.st_dev == stat_of(dir.path()).st_dev ||
      ::mkdtemp(shared) == nullptr) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  const std::string catalog = std::string(shared) + "/shaders.txt";
  ASSERT_EQ(::unlink((dir / "shaders.txt").c_str()), 0);
  {
    FILE* f = std::fopen(catalog.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(kOld.data(), 1, kOld.size(), f);
    std::fclose(f);
  }
  ASSERT_EQ(::symlink(catalog.c_str(), (dir / "shaders.txt").c_str()), 0);
  const e2e::Result r = run({"-x", "spot"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(file("shaders.bak"), kOld);
  EXPECT_EQ(file("shaders.txt"), kOldPlastic + kOldBumpy);
  EXPECT_EQ(stat_of(catalog).st_nlink, 1u);
  EXPECT_FALSE(dir.exists("shaders.bak.tmp"));
  ::unlink(catalog.c_str());
  ::rmdir(shared);
}

// The catalog ends where its reader stops: at a second empty line, an empty first line, a
// stray token where an entry would begin, or a NUL byte. An update never drops the text behind
// that: it stops, names the line where that text begins and leaves the catalog and its backup
// as they were. Blank lines alone at the end pass unremarked and are not kept.
TEST_F(KolvaneUpdate, TextAfterTheEndOfTheCatalogStopsTheUpdate) {
  struct Case {
    std::string old;
    std::string kept;
    long unread_line;  // 0: nothing reported
  };
  const Case cases[] = {
      {kOldPlastic + crlf("\n(1 \"spot\")\n\n"), kOldPlastic, 5},
      {kOldPlastic + crlf("\n\n  \t\n\n"), kOldPlastic, 0},
      {crlf("\n") + kOldPlastic, "", 2},
      {kOldPlastic + crlf("x\n"), kOldPlastic, 4},
      {kOldPlastic + std::string(1, '\0') + crlf("\n(1 \"spot\")\n\n"), kOldPlastic, 5},
  };
  const std::string older_backup = crlf("(4 \"older\")\n\n");
  for (const Case& c : cases) {
    dir.write("shaders.txt", c.old);
    dir.write("shaders.bak", older_backup);
    const e2e::Result r = run({"-x", "none"});
    EXPECT_EQ(r.out, std::string(kBanner) + "Couldn't delete shader `none': not found.\n");
    if (c.unread_line == 0) {
      EXPECT_EQ(r.status, 2);  // -x none deletes nothing
      EXPECT_EQ(r.err, "") << c.old;
      EXPECT_EQ(file("shaders.txt"), c.kept);
      EXPECT_EQ(file("shaders.bak"), c.old);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "*** Error: Text from line " + std::to_string(c.unread_line) +
                           " of shaders.txt on is not part of the catalog; nothing was changed.\n"
                           "\tTurn that text into catalog entries or remove it from shaders.txt, "
                           "then run kolvane again.\n")
          << c.old;
      EXPECT_EQ(file("shaders.txt"), c.old);
      EXPECT_EQ(file("shaders.bak"), older_backup);
    }
    EXPECT_FALSE(dir.exists("shaders.tmp"));
    EXPECT_FALSE(dir.exists("shaders.bak.tmp"));
  }
}

// A catalog the parser refuses ends the run; the old catalog and the backup of the run before
// stay as they were, and the temporary files with what was written so far go.
TEST_F(KolvaneUpdate, MalformedOldCatalogAbandonsTheUpdate) {
  struct Case {
    std::string old;
    std::string err;
  };
  const Case cases[] = {
      {kOldPlastic + crlf("(1 \"sp$t\")\n\n"),
       "*** Error: invalid character on line 4, column 7 of shaders.txt.\n"},
      {kOldPlastic + crlf("(1 \"spot\")\n(11 \"Ks\")\n\n"),
       "*** Error: syntax error on line 5, column 10 of shaders.txt.\n"},
      {kOldPlastic + crlf("(1 \"spot\")\n(19 \"Ks\" \"1\")\n\n"),
       "*** Error: Nonexistant parameter type \"19\" on line 5, column 14 of shaders.txt.\n"},
  };
  dir.write("wood.slo", kv::bare_slo("wood"));
  const std::string older_backup = crlf("(4 \"older\")\n\n");
  for (const Case& c : cases) {
    dir.write("shaders.txt", c.old);
    dir.write("shaders.bak", older_backup);
    const e2e::Result r = run({"-r", "wood", "-a", "wood"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, std::string(kBanner) + "\tAdding/replacing `wood' from .\\wood.slo\n");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(file("shaders.txt"), c.old);
    EXPECT_EQ(file("shaders.bak"), older_backup);
    EXPECT_FALSE(dir.exists("shaders.tmp"));
    EXPECT_FALSE(dir.exists("shaders.bak.tmp"));
  }
}

TEST_F(KolvaneUpdate, DestinationDirectory) {
  dir.write("out/shaders.txt", kOld);
  std::remove((dir / "shaders.txt").c_str());
  dir.write("lib/wood.slo", kv::bare_slo("wood"));
  const e2e::Result r = run({"-d", "out\\", "-x", "spot", "lib"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string(kBanner) +
                       "\tDeleted `spot'\n"
                       "\nSearching through `lib':\n"
                       "\tAdded `wood' from wood.slo\n");
  EXPECT_EQ(dir.read("out/shaders.txt").value_or("(absent)"),
            kOldPlastic + kOldBumpy + crlf("(3 \"wood\")\n\n"));
  EXPECT_EQ(dir.read("out/shaders.bak").value_or("(absent)"), kOld);
  EXPECT_FALSE(dir.exists("shaders.txt"));
}

}  // namespace

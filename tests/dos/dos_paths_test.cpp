// The DOS platform layer against real temporary directories: drives, paths and the file
// search.

#include "dos/dos.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dos/fault.h"
#include "dos/internal.h"
#include "dos_support.h"
#include "support/e2e.h"

namespace {

using namespace dostest;

// ---- Drives and paths -----------------------------------------------------------------------

TEST(DosPaths, MappedDrive) {
  e2e::TempDir t;
  // The file is stored as "sub/Inside.txt", so the two reads below also show that both slash kinds
  // work and that the drive letter and every name match in any case.
  t.write("sub/Inside.txt", "in");
  Env env("DOS_DRIVE_D", t.path());
  EXPECT_EQ(slurp("D:\\sub\\Inside.txt"), "in");
  EXPECT_EQ(slurp("d:/SUB/inside.TXT"), "in");
  ASSERT_TRUE(put("D:root.txt", "wb", "r"));  // "X:name": the drive's current directory = root
  EXPECT_EQ(t.read("root.txt"), "r");
  EXPECT_EQ(dos::current_directory('D'), "");
  EXPECT_EQ(dos::current_directory('d'), "");
  std::string host;
  // ".", ".." and the doubled backslash all fold away, and the last name comes back in its
  // spelling on disk: Inside.txt, not the inside.txt asked for.
  ASSERT_TRUE(dos::host_path("D:\\sub\\..\\sub\\\\.\\inside.txt", host));
  EXPECT_EQ(host, t.path() + "/sub/Inside.txt");
}

TEST(DosPaths, UnmappedDriveIsNoDisk) {
  ::unsetenv("DOS_DRIVE_Q");
  // Cleared first so that the ENODEV checked next can only come from this open.
  errno = 0;
  EXPECT_EQ(dos::fopen("Q:\\x.txt", "r"), nullptr);
  EXPECT_EQ(errno, ENODEV);
  EXPECT_EQ(dos::fopen("q:x.txt", "w"), nullptr);
  EXPECT_EQ(errno, ENODEV);
  dos::FindState st;
  dos::FindData fd;
  // A search on a missing drive is a failure, -1 with errno set, and not the kNoMoreFiles that
  // ends a search.
  EXPECT_EQ(dos::find_first("Q:\\*.SLO", st, fd), -1);
  EXPECT_EQ(errno, ENODEV);
  // The same empty string as for a mapped drive at its root, so this result alone cannot tell a
  // caller whether the drive exists.
  EXPECT_EQ(dos::current_directory('Q'), "");
  EXPECT_FALSE(dos::exists("Q:\\"));
  // A mapping to something that is not a directory is no drive either.
  Env env("DOS_DRIVE_Q", "/nonexistent-kv-dir");
  EXPECT_EQ(dos::fopen("Q:\\x.txt", "r"), nullptr);
  EXPECT_EQ(errno, ENODEV);
}

TEST(DosPaths, DriveCAndCurrentDirectory) {
  e2e::TempDir t;
  char real[PATH_MAX];
  // The working directory is reported with symbolic links resolved, so the expected text must be
  // built from the resolved path; a temporary directory behind a link would fail the comparison
  // otherwise.
  ASSERT_NE(::realpath(t.path().c_str(), real), nullptr);
  t.write("a/b.txt", "ab");
  {
    InDir in(t.path());
    // DOS gives the current directory without its leading separator: /tmp/x is expected as tmp\x.
    std::string want = std::string(real).substr(1);
    for (char& c : want)
      if (c == '/') c = '\\';
    EXPECT_EQ(dos::current_directory('C'), want);
    EXPECT_EQ(dos::current_directory('c'), want);
    EXPECT_EQ(dos::current_drive(), 'C');
    EXPECT_EQ(slurp("A\\B.TXT"), "ab");    // relative to the working directory
    EXPECT_EQ(slurp("c:a\\b.txt"), "ab");  // C:name: the current directory of C:
    EXPECT_EQ(slurp(".\\a\\..\\a//b.txt"), "ab");
    EXPECT_EQ(slurp("\\" + std::string(real).substr(1) + "\\A\\b.txt"), "ab");  // root of C:
    EXPECT_EQ(slurp(dos_of(real) + "/a\\\\B.txt"), "ab");
    // A nested change of directory; in2 is destroyed before in, so the two unwind in the right
    // order.
    InDir in2(t / "a");
    EXPECT_EQ(slurp("..\\A\\b.TXT"), "ab");
  }
  {
    // The root of C: is the host's root, and with the separator dropped nothing is left of it.
    InDir root("/");
    EXPECT_EQ(dos::current_directory('C'), "");
  }
  EXPECT_EQ(dos::fopen("", "r"), nullptr);
}

TEST(DosPaths, CaseInsensitiveLookup) {
  e2e::TempDir t;
  t.write("Dir/Inner/FOO.SLO", "foo");
  // Three entries that differ only in case need a case-sensitive host file system; elsewhere the
  // later writes would land in the first file and the contents checked below would not hold.
  t.write("Dir/ABC", "upper");
  t.write("Dir/aBC", "mixed");
  t.write("Dir/abc", "lower");
  std::string d = dos_of(t.path());
  EXPECT_EQ(slurp(d + "\\dir\\inner\\foo.slo"), "foo");
  EXPECT_EQ(slurp(d + "\\DIR\\INNER\\Foo.Slo"), "foo");
  EXPECT_EQ(slurp(d + "\\Dir\\aBC"), "mixed");  // exact spelling first
  // No entry is spelled Abc, and of ABC, aBC and abc the first sorts lowest, since 'A' (0x41)
  // comes before 'a' (0x61).
  EXPECT_EQ(slurp(d + "\\Dir\\Abc"), "upper");  // else the first in byte order
  EXPECT_TRUE(dos::exists(d + "\\dir\\INNER"));
  EXPECT_TRUE(dos::exists(d + "\\dir\\INNER\\foo.SLO"));
  EXPECT_FALSE(dos::exists(d + "\\dir\\INNER\\bar.SLO"));
  errno = 0;
  EXPECT_EQ(dos::fopen(d + "\\nodir\\foo.slo", "r"), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

TEST(DosPaths, ShortForm) {
  e2e::TempDir t;
  // The short form cuts the base name to eight characters and keeps the extension: wood_planks.slo
  // answers to wood_pla.slo.
  t.write("wood_planks.slo", "wood");
  t.write("very_long_directory/marble_stone.slo", "marble");
  // "plaster_" is already eight characters, so this file and the next share the short form
  // plaster_.slo, the ambiguous case below.
  t.write("plaster_a.slo", "a");
  t.write("plaster_b.slo", "b");
  t.write("longnamenodot_extra", "nodot");
  std::string d = dos_of(t.path());
  EXPECT_EQ(slurp(d + "\\wood_pla.slo"), "wood");
  EXPECT_EQ(slurp(d + "\\WOOD_PLA.SLO"), "wood");
  EXPECT_EQ(slurp(d + "\\very_long_directory\\MARBLE_S.SLO"), "marble");
  // One character short: this has 12, while a long name without a dot is matched at exactly 13.
  EXPECT_EQ(slurp(d + "\\longnamenodo"), "<none: " + std::string(std::strerror(ENOENT)) + ">");
  EXPECT_EQ(slurp(d + "\\longnamenodot"), "nodot");  // cut to 13 characters
  // Short forms are for the last component only; ambiguity matches nothing.
  EXPECT_EQ(dos::fopen(d + "\\very_lon\\marble_stone.slo", "r"), nullptr);
  EXPECT_EQ(dos::fopen(d + "\\plaster_.slo", "r"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  // A real entry of that spelling wins over short forms.
  t.write("wood_pla.slo", "short");
  // wood_planks.slo still has this short form, but the caseless match on a whole name is tried
  // first.
  EXPECT_EQ(slurp(d + "\\WOOD_PLA.slo"), "short");
}

TEST(DosPaths, EntryKindTakesNamesAsTheyAre) {
  e2e::TempDir t;
  t.write("Dir/wood_planks.slo", "");
  t.mkdir("Dir/Sub");
  // A FIFO is neither a file nor a directory. A plain open for reading would wait for a writer, so
  // its kind has to be found without one.
  ASSERT_EQ(::mkfifo((t / "Dir/pipe").c_str(), 0600), 0);
  // The target is relative to Dir, where the link lies; the kind reported is that of the file it
  // leads to.
  ASSERT_EQ(::symlink("wood_planks.slo", (t / "Dir/link.slo").c_str()), 0);
  const std::string d = dos_of(t.path());
  const std::pair<std::string, dos::EntryKind> cases[] = {
      {d + "\\dir\\WOOD_PLANKS.SLO", dos::EntryKind::regular},
      {d + "\\Dir\\wood_pla.slo", dos::EntryKind::none},  // no short form
      {d + "\\DIR\\sub\\", dos::EntryKind::directory},
      {d + "\\Dir", dos::EntryKind::directory},
      {d + "\\Dir\\pipe", dos::EntryKind::other},
      {d + "\\Dir\\LINK.slo", dos::EntryKind::regular},
      {d + "\\none\\x", dos::EntryKind::none},
      {d + "\\Dir\\wood_planks.slo\\x", dos::EntryKind::none},
      {"Q:\\x", dos::EntryKind::none},  // an unmapped drive
      {"", dos::EntryKind::none},
  };
  for (const auto& [path, kind] : cases) {
    // A marker value: entry_kind must leave errno as it was, even for the paths that lead nowhere.
    errno = EINTR;
    EXPECT_EQ(dos::entry_kind(path), kind) << path;
    EXPECT_EQ(errno, EINTR) << path;
  }
  EXPECT_TRUE(dos::exists(d + "\\Dir\\wood_pla.slo"));  // the existence test takes short forms
}

TEST(DosPaths, CreateKeepsSpellingOrReusesEntry) {
  e2e::TempDir t;
  t.write("Old.Txt", "old contents");
  std::string d = dos_of(t.path());
  ASSERT_TRUE(put(d + "\\NewFile.TXT", "wb", "new"));
  EXPECT_EQ(t.read("NewFile.TXT"), "new");
  // The name matches Old.Txt without regard to case, so that entry is truncated and rewritten
  // under its old spelling and no second file appears.
  ASSERT_TRUE(put(d + "\\OLD.TXT", "wb", "replaced"));
  EXPECT_EQ(t.read("Old.Txt"), "replaced");
  EXPECT_FALSE(t.exists("OLD.TXT"));
  ASSERT_TRUE(put(d + "\\old.txt", "ab", "+more"));
  EXPECT_EQ(t.read("Old.Txt"), "replaced+more");
  std::string host;
  // With true as the last argument the final name may be missing, though its directory may not.
  // SUB does not exist either: "SUB\.." is folded away before anything is looked up.
  ASSERT_TRUE(dos::host_path(d + "\\SUB\\..\\Brand.New", host, true));
  EXPECT_EQ(host, t.path() + "/Brand.New");
  // The call above only worked out a path and created nothing, so without the flag the same name
  // fails.
  EXPECT_FALSE(dos::host_path(d + "\\Brand.New", host));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(dos::host_path(d + "\\nodir\\x", host, true));
  EXPECT_EQ(dos::fopen(d + "\\nodir\\x", "w"), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

// ---- File search ----------------------------------------------------------------------------

TEST(DosFind, OrderAndExclusions) {
  e2e::TempDir t;
  t.write("s/b.slo", "");
  t.write("s/A.SLO", "");
  t.write("s/Wood_Planks.Slo", "");
  t.write("s/.hidden.slo", "");
  t.write("s/x.txt", "");
  t.write("s/slo", "");
  t.write("s/c.slo.bak", "");
  t.mkdir("s/dir.slo");
  // Links are judged by their targets: this one leads to a file and is found, while those to a
  // directory and to nothing are left out.
  ASSERT_EQ(::symlink((t / "s/x.txt").c_str(), (t / "s/link.slo").c_str()), 0);
  ASSERT_EQ(::symlink((t / "s/dir.slo").c_str(), (t / "s/dlink.slo").c_str()), 0);
  ASSERT_EQ(::symlink((t / "s/missing").c_str(), (t / "s/dangling.slo").c_str()), 0);
  std::string d = dos_of(t.path());
  // Results come in byte order, capitals before small letters. The dot file, the directory and
  // "slo", which has no dot, are passed over.
  EXPECT_EQ(find_all(d + "\\S\\*.SLO"),
            (std::vector<std::string>{"A.SLO", "Wood_Planks.Slo", "b.slo", "link.slo"}));
  EXPECT_EQ(find_all(d + "/s/?.slo"), (std::vector<std::string>{"A.SLO", "b.slo"}));
  // A star also spans dots, so c.slo.bak matches with "lo.bak" to ".sl"'s wait
  EXPECT_EQ(find_all(d + "/s/*.sl*"), (std::vector<std::string>{"A.SLO", "Wood_Planks.Slo", "b.slo",
                                                                "c.slo.bak", "link.slo"}));
  // An "o" must come before a ".s": b.slo has its only "o" after the dot, and in c.slo.bak the dot
  // after the "o" is followed by "b".
  EXPECT_EQ(find_all(d + "/s/*o*.s*"), (std::vector<std::string>{"Wood_Planks.Slo"}));
  {
    InDir in(t / "s");
    EXPECT_EQ(find_all("*.txt"), (std::vector<std::string>{"x.txt"}));
    EXPECT_EQ(find_all("C:*.TXT"), (std::vector<std::string>{"x.txt"}));
    EXPECT_EQ(find_all(".\\*.TXT"), (std::vector<std::string>{"x.txt"}));
  }
  Env env("DOS_DRIVE_E", t / "s");
  EXPECT_EQ(find_all("E:*.txt"), (std::vector<std::string>{"x.txt"}));
  EXPECT_EQ(find_all("e:\\*.txt"), (std::vector<std::string>{"x.txt"}));
}

TEST(DosFind, NoMoreFilesVersusFailure) {
  e2e::TempDir t;
  t.write("s/a.txt", "");
  t.mkdir("empty");
  std::string d = dos_of(t.path());
  int rc = 0;
  EXPECT_TRUE(find_all(d + "\\s\\*.slo", &rc).empty());
  EXPECT_EQ(rc, dos::kNoMoreFiles);
  EXPECT_TRUE(find_all(d + "\\empty\\*.*", &rc).empty());
  EXPECT_EQ(rc, dos::kNoMoreFiles);
  errno = 0;
  EXPECT_TRUE(find_all(d + "\\missing\\*.slo", &rc).empty());
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_TRUE(find_all(d + "\\s\\a.txt\\*.slo", &rc).empty());
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(errno, ENOTDIR);
  if (::geteuid() != 0) {  // root reads anything
    ASSERT_EQ(::chmod((t / "s").c_str(), 0300), 0);
    EXPECT_TRUE(find_all(d + "\\s\\*.txt", &rc).empty());
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(errno, EACCES);
    ::chmod((t / "s").c_str(), 0700);
  }
  dos::FindState st;
  dos::FindData fd;
  ASSERT_EQ(dos::find_first(d + "\\S\\A.TXT", st, fd), 0);
  EXPECT_EQ(fd.name, "a.txt");
  EXPECT_EQ(dos::find_next(st, fd), dos::kNoMoreFiles);
  EXPECT_EQ(dos::find_next(st, fd), dos::kNoMoreFiles);
}

// The files of a search read through find_open: with read-ahead and without it the same bytes
// in either mode (a file too large to be read ahead is opened in its turn, a match can be passed
// over), and the same counted operations of the fault seam.
TEST(DosFind, ReadAheadOpensTheSameFilesAndCountsTheSame) {
  e2e::TempDir t;
  for (int i = 0; i < 150; ++i) {
    t.write("s/f" + std::to_string(100 + i) + ".slo",
            std::string(i * 37, static_cast<char>('a' + i % 26)));
  }
  t.write("s/large.slo", std::string(300 * 1024, 'L'));
  t.write("s/Upper.SLO", "upper\r\nline\n");
  const std::string d = dos_of(t.path());
  const auto read_all = [&](bool ahead, long& operations) {
    std::vector<std::string> got;
    dos::fault::arm(0);
    dos::FindState st;
    dos::FindData fd;
    int rc = dos::find_first(d + "\\s\\*.slo", st, fd);
    if (ahead) dos::read_ahead(st);
    int n = 0;
    for (; rc == 0; rc = dos::find_next(st, fd), ++n) {
      if (n == 7) continue;  // a match the caller passes over
      dos::File* f = dos::find_open(st, n % 2 == 0 ? "rb" : "rt");
      if (f == nullptr) {
        got.push_back(fd.name + ": " + std::strerror(errno));
        continue;
      }
      std::string bytes(400 * 1024, '\0');
      bytes.resize(dos::fread(bytes.data(), bytes.size(), f));
      got.push_back(fd.name + ": " + bytes);
      EXPECT_EQ(dos::fclose(f), 0);
    }
    operations = dos::fault::operations();
    return got;
  };
  long with = 0;
  long without = 0;
  const std::vector<std::string> plain = read_all(false, without);
  const std::vector<std::string> ahead = read_all(true, with);
  ASSERT_EQ(plain.size(), 151u);
  EXPECT_EQ(ahead, plain);
  EXPECT_EQ(with, without);
  EXPECT_EQ(without, 2 * 151);  // an open and a close a file read
}

}  // namespace

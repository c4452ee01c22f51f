// The DOS platform layer against real temporary directories.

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
#include "support/e2e.h"

namespace {

// Works in a directory of its own and restores the working directory afterwards.
class InDir {
 public:
  // Scopes may nest: an inner InDir saves the outer one's directory and goes back to it first,
  // since destructors run in reverse order. The checks are EXPECT because gtest's ASSERT macros
  // return from the function and cannot be used in a constructor or destructor.
  explicit InDir(const std::string& dir) {
    char buf[PATH_MAX];
    EXPECT_NE(::getcwd(buf, sizeof buf), nullptr);
    old_ = buf;
    EXPECT_EQ(::chdir(dir.c_str()), 0);
  }
  ~InDir() { EXPECT_EQ(::chdir(old_.c_str()), 0); }

 private:
  std::string old_;
};

// Sets an environment variable for the scope of a test.
class Env {
 public:
  // Only the pointer is kept, so the name must outlive the object, as the string literals passed
  // here do. The destructor unsets the variable instead of putting back an earlier value, so a
  // value set outside the test is gone afterwards.
  Env(const char* name, const std::string& value) : name_(name) {
    ::setenv(name, value.c_str(), 1);
  }
  ~Env() { ::unsetenv(name_); }

 private:
  const char* name_;
};

// A failed open comes back as text with the errno message, so a failed comparison shows the
// reason, and a test can expect the failure itself, as ShortForm does with ENOENT.
std::string slurp(const std::string& dos_path, std::string_view mode = "rb") {
  dos::File* f = dos::fopen(dos_path, mode);
  if (f == nullptr) return "<none: " + std::string(std::strerror(errno)) + ">";
  std::string s;
  for (int c; (c = dos::fgetc(f)) != dos::kEOF;) s += static_cast<char>(c);
  dos::fclose(f);
  return s;
}

bool put(const std::string& dos_path, std::string_view mode, std::string_view bytes) {
  dos::File* f = dos::fopen(dos_path, mode);
  if (f == nullptr) return false;
  bool ok = dos::fwrite(bytes.data(), bytes.size(), f) == bytes.size();
  // The close comes first in the condition so that the stream is released after a short write too.
  // Its result counts because buffered bytes may reach the disk only here.
  return dos::fclose(f) == 0 && ok;
}

// The loop ends on any non-zero result, so an empty list alone does not tell "no match" from
// "search failed". Callers that need the difference pass first_rc, which receives the result of
// find_first and not of a later find_next.
std::vector<std::string> find_all(const std::string& pattern, int* first_rc = nullptr) {
  dos::FindState st;
  dos::FindData fd;
  std::vector<std::string> out;
  int rc = dos::find_first(pattern, st, fd);
  if (first_rc) *first_rc = rc;
  while (rc == 0) {
    EXPECT_EQ(fd.attrib, dos::kAttrArchive);
    out.push_back(fd.name);
    rc = dos::find_next(st, fd);
  }
  return out;
}

std::string dos_of(const std::string& host) {  // absolute host path as a C: DOS path
  // With the host path "/tmp/x" the result is "C:\tmp\x"; the leading slash becomes the backslash
  // after the drive, so a relative path would give a name relative to the current directory of C:
  // instead.
  std::string s = "C:" + host;
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

// ---- Drives and paths -----------------------------------------------------------------------

TEST(DosPaths, MappedDrive) {
  e2e::TempDir t;
  t.write("sub/Inside.txt", "in");
  Env env("DOS_DRIVE_D", t.path());
  EXPECT_EQ(slurp("D:\\sub\\Inside.txt"), "in");
  EXPECT_EQ(slurp("d:/SUB/inside.TXT"), "in");
  ASSERT_TRUE(put("D:root.txt", "wb", "r"));  // "X:name": the drive's current directory = root
  EXPECT_EQ(t.read("root.txt"), "r");
  EXPECT_EQ(dos::current_directory('D'), "");
  EXPECT_EQ(dos::current_directory('d'), "");
  std::string host;
  // The ".." cancels the first "sub", the doubled separator and the "." vanish, and the last
  // component takes the spelling found on disk, so "inside.txt" comes back as "Inside.txt".
  ASSERT_TRUE(dos::host_path("D:\\sub\\..\\sub\\\\.\\inside.txt", host));
  EXPECT_EQ(host, t.path() + "/sub/Inside.txt");
}

TEST(DosPaths, UnmappedDriveIsNoDisk) {
  ::unsetenv("DOS_DRIVE_Q");
  // Cleared first so that the ENODEV below must come from this open and not from an earlier call.
  errno = 0;
  EXPECT_EQ(dos::fopen("Q:\\x.txt", "r"), nullptr);
  EXPECT_EQ(errno, ENODEV);
  EXPECT_EQ(dos::fopen("q:x.txt", "w"), nullptr);
  EXPECT_EQ(errno, ENODEV);
  dos::FindState st;
  dos::FindData fd;
  EXPECT_EQ(dos::find_first("Q:\\*.SLO", st, fd), -1);
  EXPECT_EQ(errno, ENODEV);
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
  // The temporary directory may be reached through symbolic links, while the system reports the
  // working directory with links resolved, so the expected value is built from the resolved path.
  ASSERT_NE(::realpath(t.path().c_str(), real), nullptr);
  t.write("a/b.txt", "ab");
  {
    InDir in(t.path());
    // The current directory is reported without drive or leading separator: "/tmp/x" is expected
    // as "tmp\x". The root directory therefore gives an empty string, as checked further down.
    std::string want = std::string(real).substr(1);
    for (char& c : want)
      if (c == '/') c = '\\';
    EXPECT_EQ(dos::current_directory('C'), want);
    EXPECT_EQ(dos::current_directory('c'), want);
    EXPECT_EQ(dos::current_drive(), 'C');
    EXPECT_EQ(slurp("A\\B.TXT"), "ab");    // relative to the working directory
    EXPECT_EQ(slurp("c:a\\b.txt"), "ab");  // C:name: the current directory of C:
    EXPECT_EQ(slurp(".\\a\\..\\a//b.txt"), "ab");
    // A leading backslash without a drive letter starts at the root of C:, whatever the working
    // directory is. The middle of this path still has forward slashes, so both separators are
    // mixed in one name.
    EXPECT_EQ(slurp("\\" + std::string(real).substr(1) + "\\A\\b.txt"), "ab");  // root of C:
    EXPECT_EQ(slurp(dos_of(real) + "/a\\\\B.txt"), "ab");
    // From inside "a" the path climbs out and comes back in as "A", so a directory after ".." is
    // also matched without regard to case.
    InDir in2(t / "a");
    EXPECT_EQ(slurp("..\\A\\b.TXT"), "ab");
  }
  {
    InDir root("/");
    EXPECT_EQ(dos::current_directory('C'), "");
  }
  EXPECT_EQ(dos::fopen("", "r"), nullptr);
}

// Needs a host file system that tells case apart: ABC, aBC and abc must be three different files
// for the order of preference to show.
TEST(DosPaths, CaseInsensitiveLookup) {
  e2e::TempDir t;
  t.write("Dir/Inner/FOO.SLO", "foo");
  t.write("Dir/ABC", "upper");
  t.write("Dir/aBC", "mixed");
  t.write("Dir/abc", "lower");
  std::string d = dos_of(t.path());
  EXPECT_EQ(slurp(d + "\\dir\\inner\\foo.slo"), "foo");
  EXPECT_EQ(slurp(d + "\\DIR\\INNER\\Foo.Slo"), "foo");
  EXPECT_EQ(slurp(d + "\\Dir\\aBC"), "mixed");  // exact spelling first
  // No entry is spelled "Abc", so all three match only by ignoring case. 'A' is 65 and 'a' is 97,
  // which puts ABC ahead of aBC and abc.
  EXPECT_EQ(slurp(d + "\\Dir\\Abc"), "upper");  // else the first in byte order
  EXPECT_TRUE(dos::exists(d + "\\dir\\INNER"));
  EXPECT_TRUE(dos::exists(d + "\\dir\\INNER\\foo.SLO"));
  EXPECT_FALSE(dos::exists(d + "\\dir\\INNER\\bar.SLO"));
  errno = 0;
  EXPECT_EQ(dos::fopen(d + "\\nodir\\foo.slo", "r"), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

// A short form keeps eight characters before the dot and three after it: "wood_planks.slo" can be
// asked for as "wood_pla.slo". It is tried after the full names, and it must fit exactly one
// entry.
TEST(DosPaths, ShortForm) {
  e2e::TempDir t;
  t.write("wood_planks.slo", "wood");
  t.write("very_long_directory/marble_stone.slo", "marble");
  t.write("plaster_a.slo", "a");
  t.write("plaster_b.slo", "b");
  t.write("longnamenodot_extra", "nodot");
  std::string d = dos_of(t.path());
  EXPECT_EQ(slurp(d + "\\wood_pla.slo"), "wood");
  EXPECT_EQ(slurp(d + "\\WOOD_PLA.SLO"), "wood");
  EXPECT_EQ(slurp(d + "\\very_long_directory\\MARBLE_S.SLO"), "marble");
  // One character short of the 13 that a name without a dot is cut to, so it matches neither the
  // full name nor the short form.
  EXPECT_EQ(slurp(d + "\\longnamenodo"), "<none: " + std::string(std::strerror(ENOENT)) + ">");
  EXPECT_EQ(slurp(d + "\\longnamenodot"), "nodot");  // cut to 13 characters
  // Short forms are for the last component only; ambiguity matches nothing.
  EXPECT_EQ(dos::fopen(d + "\\very_lon\\marble_stone.slo", "r"), nullptr);
  // Both plaster_a.slo and plaster_b.slo cut to "plaster_.slo", so neither is chosen and the open
  // fails as if nothing were there.
  EXPECT_EQ(dos::fopen(d + "\\plaster_.slo", "r"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  // A real entry of that spelling wins over short forms.
  t.write("wood_pla.slo", "short");
  // The same name opened wood_planks.slo before the write above. Now an entry matches it in full,
  // apart from case, and short forms are no longer considered.
  EXPECT_EQ(slurp(d + "\\WOOD_PLA.slo"), "short");
}

TEST(DosPaths, EntryKindTakesNamesAsTheyAre) {
  e2e::TempDir t;
  t.write("Dir/wood_planks.slo", "");
  t.mkdir("Dir/Sub");
  // The pipe is only asked for its kind and not opened, since opening a FIFO for reading would
  // block until a writer came.
  ASSERT_EQ(::mkfifo((t / "Dir/pipe").c_str(), 0600), 0);
  // The target is relative and so is looked up from the link's own directory, Dir. The link is
  // then reported as what it leads to, a regular file.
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
    // EINTR is just a marker value: entry_kind must leave errno alone in every case, also for the
    // missing names and the unmapped drive, so the marker has to be there after the call.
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
  // Opening for writing looks for an entry first and truncates Old.Txt under its own spelling.
  // Without that lookup a case-sensitive host would end up with both Old.Txt and OLD.TXT.
  ASSERT_TRUE(put(d + "\\OLD.TXT", "wb", "replaced"));
  EXPECT_EQ(t.read("Old.Txt"), "replaced");
  EXPECT_FALSE(t.exists("OLD.TXT"));
  ASSERT_TRUE(put(d + "\\old.txt", "ab", "+more"));
  EXPECT_EQ(t.read("Old.Txt"), "replaced+more");
  std::string host;
  // The third argument lets the last component be missing. SUB does not exist either, but the ".."
  // cancels it before it is looked up. Nothing is created: the next call, without the argument,
  // still fails with ENOENT.
  ASSERT_TRUE(dos::host_path(d + "\\SUB\\..\\Brand.New", host, true));
  EXPECT_EQ(host, t.path() + "/Brand.New");
  EXPECT_FALSE(dos::host_path(d + "\\Brand.New", host));
  EXPECT_EQ(errno, ENOENT);
  // Only the last component may be missing; a missing directory before it fails even when creating
  // is allowed.
  EXPECT_FALSE(dos::host_path(d + "\\nodir\\x", host, true));
  EXPECT_EQ(dos::fopen(d + "\\nodir\\x", "w"), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

// ---- File search ----------------------------------------------------------------------------

TEST(DosFind, OrderAndExclusions) {
  // Matches come in byte order of their names, capitals before small letters: A.SLO,
  // Wood_Planks.Slo, b.slo, link.slo. Names that begin with a dot, directories, links to
  // directories and dangling links are passed over, while a link to a regular file counts as a
  // file.
  e2e::TempDir t;
  t.write("s/b.slo", "");
  t.write("s/A.SLO", "");
  t.write("s/Wood_Planks.Slo", "");
  t.write("s/.hidden.slo", "");
  t.write("s/x.txt", "");
  t.write("s/slo", "");
  t.write("s/c.slo.bak", "");
  t.mkdir("s/dir.slo");
  ASSERT_EQ(::symlink((t / "s/x.txt").c_str(), (t / "s/link.slo").c_str()), 0);
  ASSERT_EQ(::symlink((t / "s/dir.slo").c_str(), (t / "s/dlink.slo").c_str()), 0);
  ASSERT_EQ(::symlink((t / "s/missing").c_str(), (t / "s/dangling.slo").c_str()), 0);
  std::string d = dos_of(t.path());
  EXPECT_EQ(find_all(d + "\\S\\*.SLO"),
            (std::vector<std::string>{"A.SLO", "Wood_Planks.Slo", "b.slo", "link.slo"}));
  // A "?" stands for exactly one character, so just the names with a single letter before the
  // extension remain.
  EXPECT_EQ(find_all(d + "/s/?.slo"), (std::vector<std::string>{"A.SLO", "b.slo"}));
  // The last "*" may run across a dot, so it takes "o.bak" in c.slo.bak. The entry "slo" has no
  // dot and does not match.
  EXPECT_EQ(find_all(d + "/s/*.sl*"), (std::vector<std::string>{"A.SLO", "Wood_Planks.Slo", "b.slo",
                                                                "c.slo.bak", "link.slo"}));
  // An "o" must come before the ".s". In c.slo.bak the only "o" comes after it, so that name drops
  // out.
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
  // A search that worked and found nothing gives kNoMoreFiles; one whose directory cannot be
  // searched gives -1 and sets errno. Both return an empty list, hence the separate result code.
  EXPECT_TRUE(find_all(d + "\\s\\*.slo", &rc).empty());
  EXPECT_EQ(rc, dos::kNoMoreFiles);
  // An empty directory still holds the host's "." and ".." entries; neither may show up as a match
  // of "*.*".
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
    // Mode 0300 allows passing through the directory but not listing it, so the search fails with
    // EACCES. The mode is put back afterwards so that the directory can be read again.
    ASSERT_EQ(::chmod((t / "s").c_str(), 0300), 0);
    EXPECT_TRUE(find_all(d + "\\s\\*.txt", &rc).empty());
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(errno, EACCES);
    ::chmod((t / "s").c_str(), 0700);
  }
  dos::FindState st;
  dos::FindData fd;
  // A pattern without wildcards finds its one file in any case, and the name returned is the one
  // on disk.
  ASSERT_EQ(dos::find_first(d + "\\S\\A.TXT", st, fd), 0);
  EXPECT_EQ(fd.name, "a.txt");
  EXPECT_EQ(dos::find_next(st, fd), dos::kNoMoreFiles);
  // Asking again after the end gives the same answer; the search does not start over.
  EXPECT_EQ(dos::find_next(st, fd), dos::kNoMoreFiles);
}

// The files of a search read through find_open: with read-ahead and without it the same bytes
// in either mode (a file too large to be read ahead is opened in its turn, a match can be passed
// over), and the same counted operations of the fault seam.
TEST(DosFind, ReadAheadOpensTheSameFilesAndCountsTheSame) {
  e2e::TempDir t;
  for (int i = 0; i < 150; ++i) {
    // Three-digit numbers make byte order the same as numeric order. Sizes run from 0 bytes for
    // f100 to 149 * 37 = 5,513 for f249, so an empty file is among them.
    t.write("s/f" + std::to_string(100 + i) + ".slo",
            std::string(i * 37, static_cast<char>('a' + i % 26)));
  }
  t.write("s/large.slo", std::string(300 * 1024, 'L'));
  t.write("s/Upper.SLO", "upper\r\nline\n");
  const std::string d = dos_of(t.path());
  const auto read_all = [&](bool ahead, long& operations) {
    std::vector<std::string> got;
    // Zero makes no operation fail and sets the count back, so each run counts its own operations
    // from nothing.
    dos::fault::arm(0);
    dos::FindState st;
    dos::FindData fd;
    int rc = dos::find_first(d + "\\s\\*.slo", st, fd);
    if (ahead) dos::read_ahead(st);
    int n = 0;
    for (; rc == 0; rc = dos::find_next(st, fd), ++n) {
      // Upper.SLO sorts first as match 0, so match 7 is f106.slo. It is not opened and must not be
      // counted, even if its bytes were read ahead. The loop's step still runs after continue, so
      // the search moves on.
      if (n == 7) continue;  // a match the caller passes over
      dos::File* f = dos::find_open(st, n % 2 == 0 ? "rb" : "rt");
      if (f == nullptr) {
        got.push_back(fd.name + ": " + std::strerror(errno));
        continue;
      }
      // Larger than the largest file, 300 KiB, so one fread takes a whole file.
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
  // There are 150 numbered files plus large.slo and Upper.SLO, 152 in all, less the one passed
  // over.
  ASSERT_EQ(plain.size(), 151u);
  EXPECT_EQ(ahead, plain);
  EXPECT_EQ(with, without);
  EXPECT_EQ(without, 2 * 151);  // an open and a close a file read
}

// ---- Streams --------------------------------------------------------------------------------

TEST(DosStreams, TextAndBinaryBytesOnDisk) {
  e2e::TempDir t;
  std::string d = dos_of(t.path());
  dos::File* f = dos::fopen(d + "\\t.txt", "wt");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(dos::fputs("a\nb\r\n", f), 0);
  EXPECT_EQ(dos::fputc('\n', f), '\n');
  // The result counts characters before translation: "42|1.50|x" and the line feed make 10, though
  // 11 bytes go to the disk.
  EXPECT_EQ(dos::fprintf(f, "%d|%.2f|%s\n", 42, 1.5, "x"), 10);
  EXPECT_EQ(dos::fwrite("z\n", 2, f), 2u);
  // Positions count bytes on disk: 7 from the first fputs, where each LF gains a CR even after an
  // existing CR, then 2, 11 and 3, which makes 23.
  EXPECT_EQ(dos::ftell(f), 23);
  EXPECT_EQ(dos::fclose(f), 0);
  EXPECT_EQ(t.read("t.txt"), "a\r\nb\r\r\n\r\n42|1.50|x\r\nz\r\n");

  f = dos::fopen(d + "\\b.bin", "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(dos::fputs("a\nb\r\n\x1a", f), 0);
  EXPECT_EQ(dos::fclose(f), 0);
  EXPECT_EQ(t.read("b.bin"), "a\nb\r\n\x1a");

  // The literal is split after the Ctrl-Z because the "a" of "after" would otherwise be read as
  // another digit of the hex escape. The length of 17 ends the data at "afte".
  t.write("in.txt", std::string("l1\r\nl2\rX\r\r\n\n\x1a"
                                "after\n",
                                17));
  // Each CR directly before an LF is dropped and other CRs stay: "\r\r\n" becomes "\r\n". The
  // Ctrl-Z ends the text, while the binary read below returns all 17 bytes.
  EXPECT_EQ(slurp(d + "\\in.txt", "rt"), "l1\nl2\rX\r\n\n");
  EXPECT_EQ(slurp(d + "\\in.txt", "rb"), std::string("l1\r\nl2\rX\r\r\n\n\x1a"
                                                     "after\n",
                                                     17));

  f = dos::fopen(d + "\\in.txt", "rt");
  ASSERT_NE(f, nullptr);
  char line[64];
  ASSERT_NE(dos::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "l1\n");
  EXPECT_EQ(dos::ftell(f), 4);  // bytes on disk
  ASSERT_NE(dos::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "l2\rX\r\n");
  ASSERT_NE(dos::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "\n");
  // The Ctrl-Z is next but has not been met yet. End of file is set by the read that runs into it,
  // not by the one that stopped just before it.
  EXPECT_FALSE(dos::feof(f));
  EXPECT_EQ(dos::fgets(line, sizeof line, f), nullptr);
  EXPECT_TRUE(dos::feof(f));
  EXPECT_EQ(dos::fgetc(f), dos::kEOF);  // nothing after the Ctrl-Z is read
  // The Ctrl-Z sits at offset 12 and is not counted as read, so the position stays in front of it
  // however often a read is tried.
  EXPECT_EQ(dos::ftell(f), 12);
  dos::rewind(f);
  EXPECT_FALSE(dos::feof(f));
  char buf[32];
  EXPECT_EQ(dos::fread(buf, sizeof buf, f), 10u);
  EXPECT_EQ(std::string(buf, 10), "l1\nl2\rX\r\n\n");
  EXPECT_TRUE(dos::feof(f));
  // Seeking also leaves the end-of-file state, and the offset is one on disk. Offset 8 is the
  // first of the two CRs after "X": it is returned alone, and the CR LF behind it then comes as
  // one LF.
  EXPECT_EQ(dos::fseek(f, 8, SEEK_SET), 0);
  EXPECT_EQ(dos::fgetc(f), '\r');
  EXPECT_EQ(dos::fgetc(f), '\n');
  EXPECT_EQ(dos::fclose(f), 0);
}

TEST(DosStreams, TextTranslationAcrossBufferBoundaries) {
  e2e::TempDir t;
  std::string d = dos_of(t.path());
  // CR LF pairs and lone CRs at every position around the 64 KiB refill points.
  std::string disk, want;
  // Each seven steps add eight bytes with one CR LF and one lone CR. The 200,000 steps give
  // 228,571 bytes, enough to pass the 64 KiB mark three times.
  for (int i = 0; i < 200000; ++i) {
    int k = i % 7;
    if (k == 3) {
      disk += "\r\n";
      want += '\n';
    } else if (k == 5) {
      disk += '\r';
      want += '\r';
    } else {
      disk += static_cast<char>('a' + i % 26);
      want += disk.back();
    }
  }
  disk[65535] = '\r';  // CR as the last byte of the first buffer, LF first of the next
  disk[65536] = '\n';
  // The two bytes just overwritten may have split or joined a pair, so the expected text is worked
  // out again from the final bytes: a CR is dropped exactly when an LF follows it.
  want.clear();
  for (std::size_t i = 0; i < disk.size(); ++i) {
    if (disk[i] == '\r' && i + 1 < disk.size() && disk[i + 1] == '\n') continue;
    want += disk[i];
  }
  disk += "\r";  // a CR at the very end passes through
  want += "\r";
  t.write("big.txt", disk);
  EXPECT_EQ(slurp(d + "\\big.txt", "rt"), want);
  dos::File* f = dos::fopen(d + "\\big.txt", "rt");
  ASSERT_NE(f, nullptr);
  // A limit of 37 returns at most 36 characters a call, so long lines arrive in pieces. Joining
  // them must give the same text as reading by single bytes.
  std::string via_fgets;
  char line[100];
  while (dos::fgets(line, 37, f) != nullptr) via_fgets += line;
  EXPECT_EQ(via_fgets, want);
  // The position counts the dropped CRs as well, so it equals the size on disk and not the length
  // of the text returned.
  EXPECT_EQ(dos::ftell(f), static_cast<long>(disk.size()));
  dos::rewind(f);
  // Ten bytes more than there is to read, so that the returned count shows where the text ends and
  // not where the buffer does.
  std::string via_fread(want.size() + 10, '\0');
  EXPECT_EQ(dos::fread(via_fread.data(), via_fread.size(), f), want.size());
  via_fread.resize(want.size());
  EXPECT_EQ(via_fread, want);
  dos::fclose(f);
  // Large text writes keep every LF translated across the buffer boundary.
  std::string lines;
  for (int i = 0; i < 30000; ++i) lines += "line\n";
  ASSERT_TRUE(put(d + "\\out.txt", "wt", lines));
  std::string expect;
  for (int i = 0; i < 30000; ++i) expect += "line\r\n";
  EXPECT_EQ(t.read("out.txt"), expect);
}

// What a copy through text streams would change in the bytes read untranslated: a line feed
// without its CR or a Ctrl-Z, wherever the reads split the bytes (a CR LF across two reads is
// no bare line feed).
TEST(DosStreams, TextCopyCheckOfUntranslatedReads) {
  struct Case {
    std::string bytes;
    bool changes;
  };
  // In "a\r\r\n\nb" the second LF follows an LF, not a CR. Text mode would read "a\r\n\nb" and
  // write "a\r\r\n\r\nb", one byte longer. By contrast "\r\r\n" reads as "\r\n" and is written
  // back as "\r\r\n", unchanged.
  const Case cases[] = {
      {"", false},          {"\r\n", false}, {"(1 \"a\")\r\n\r\n", false},
      {"a\rb\r", false},  // a lone CR stays a lone CR
      {"\r\r\n", false},    {"\n", true},    {"a\r\nb\n", true},
      {"a\r\r\n\nb", true}, {"a\x1a", true}, {"\x1a\r\n", true},
  };
  e2e::TempDir t;
  const std::string path = dos_of(t.path()) + "\\copy.txt";
  for (const Case& c : cases) {
    // The same bytes again behind 65,535 others, so that a read of 64 KiB ends after their
    // first byte, and amid others, where the reads check 64 bytes at a time.
    const std::string filler(64 * 1024 - 1, 'x');
    const std::string amid(1000, 'y');
    // The last two variants place the case at offsets 1,000 and 1,001, so it falls at two
    // different places within a 64-byte step. The fillers hold no CR, LF or Ctrl-Z and so cannot
    // change the expected answer.
    for (const std::string& bytes :
         {c.bytes, filler + c.bytes, amid + c.bytes + amid, amid + "z" + c.bytes + amid}) {
      t.write("copy.txt", bytes);
      // Reads of one byte split every CR LF, so the check has to remember across calls that the
      // last byte was a CR.
      for (const std::size_t chunk :
           {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{64 * 1024}}) {
        dos::File* f = dos::fopen(path, "rb");
        ASSERT_NE(f, nullptr);
        // Switched on before the first read, so that the count of bytes covers the whole file.
        dos::watch_text_copy(f);
        std::vector<char> buf(chunk);
        while (dos::fread(buf.data(), chunk, f) != 0) {
        }
        const dos::TextCopyCheck check = dos::text_copy_check(f);
        EXPECT_EQ(check.bytes, static_cast<long long>(bytes.size())) << chunk;
        EXPECT_EQ(check.changes, c.changes) << chunk << " " << bytes.size();
        dos::fclose(f);
      }
    }
  }
}

// Reading and writing go a block at a time; whatever the sizes asked for and wherever the line
// ends, CRs and Ctrl-Z bytes fall, the bytes are those of one byte at a time.
TEST(DosStreams, BlockWiseReadsAndWritesMatchByteWiseOnes) {
  e2e::TempDir t;
  std::string d = dos_of(t.path());
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(3);
  const char alphabet[] = "abcdefgh\n\n\r\r\x1a";
  // The upper bound is inclusive and sizeof counts the terminating NUL: 13 characters give a
  // sizeof of 14 and indexes 0 to 12.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
  std::string disk;
  for (int i = 0; i < 300000; ++i) disk += i % 23 == 0 ? alphabet[pick(rng)] : 'a' + i % 7;
  for (std::size_t i = 0; i < disk.size(); i += 997) disk[i] = '\n';
  std::string plain = disk;  // no Ctrl-Z: text mode reads it all
  for (char& c : plain) {
    if (c == '\x1a') c = 'z';
  }
  t.write("mixed", plain);

  // What each mode reads: every byte, or CR LF as LF up to the first Ctrl-Z.
  const auto text_of = [](const std::string& bytes) {
    std::string s;
    for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\x1a'; ++i) {
      // Stepping over the CR makes the next line append the LF in its place; a CR without an LF is
      // appended as it is.
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      s += bytes[i];
    }
    return s;
  };
  t.write("ctrlz", disk);
  for (const char* file : {"mixed", "ctrlz"}) {
    const std::string bytes = *t.read(file);
    for (std::string_view mode : {"rb", "rt"}) {
      SCOPED_TRACE(std::string(file) + " " + std::string(mode));
      const std::string want = mode == "rb" ? bytes : text_of(bytes);
      for (int size : {2, 3, 9, 16, 17, 33, 100, 5000}) {
        dos::File* f = dos::fopen(d + "\\" + file, mode);
        // Eight bytes more than fgets is told about, filled with "#", which the data does not
        // contain. Any byte written past the terminating NUL, inside or beyond the stated size,
        // then shows up.
        std::vector<char> line(static_cast<std::size_t>(size) + 8, '#');
        std::string got;
        // The refill is the loop's step, so each fgets starts on a buffer full of marks and
        // leftovers of the previous line cannot hide a stray write.
        for (;; std::fill(line.begin(), line.end(), '#')) {
          if (dos::fgets(line.data(), size, f) == nullptr) break;
          const std::size_t n = std::strlen(line.data());
          if (mode == "rb" && n == 0) break;  // a NUL byte: strlen cannot see past it
          ASSERT_LT(n, static_cast<std::size_t>(size));
          // Nothing after the terminating NUL is written.
          for (std::size_t k = n + 1; k < line.size(); ++k) ASSERT_EQ(line[k], '#') << k;
          got.append(line.data(), n);
        }
        dos::fclose(f);
        EXPECT_EQ(got, want) << size;
      }
      for (std::size_t chunk : {1u, 7u, 16u, 4099u, 65536u, 100000u}) {
        dos::File* f = dos::fopen(d + "\\" + file, mode);
        std::string got;
        std::vector<char> buf(chunk);
        for (std::size_t n; (n = dos::fread(buf.data(), chunk, f)) != 0;) got.append(buf.data(), n);
        EXPECT_TRUE(dos::feof(f));
        dos::fclose(f);
        EXPECT_EQ(got, want) << chunk;
      }
    }
  }

  // Text writes in pieces of every size give each LF as CR LF.
  std::string expect;
  // Each LF gains a CR whatever comes before it, so a CR LF already in the data is written as CR
  // CR LF. The translation must not depend on where the pieces are cut.
  for (char c : plain) {
    if (c == '\n') expect += '\r';
    expect += c;
  }
  for (std::size_t piece : {1u, 15u, 16u, 17u, 5000u, 70000u}) {
    dos::File* f = dos::fopen(d + "\\out", "wt");
    for (std::size_t i = 0; i < plain.size(); i += piece) {
      // The last piece may be shorter: with 70,000 the 300,000 bytes go out as four full pieces
      // and one of 20,000.
      const std::size_t n = std::min(piece, plain.size() - i);
      ASSERT_EQ(dos::fwrite(plain.data() + i, n, f), n);
    }
    ASSERT_EQ(dos::fclose(f), 0);
    EXPECT_EQ(t.read("out"), expect) << piece;
  }
}

// The in-place window of an untranslated read stream: what is buffered and not read; consume
// takes bytes of it as fread would, and asking for more than it holds ends the program.
TEST(DosStreams, InPlaceWindowAndItsBounds) {
  e2e::TempDir t;
  t.write("w", "line one\nline two\n");
  const std::string d = dos_of(t.path());
  dos::File* f = dos::fopen(d + "\\w", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(dos::read_window(f).empty());  // nothing is read from the host for it
  // This read fills the buffer with all 18 bytes of the file and takes one of them, so the window
  // shows the other 17. Consuming 8 ends the first line and leaves 9.
  EXPECT_EQ(dos::fgetc(f), 'l');
  EXPECT_EQ(dos::read_window(f), "ine one\nline two\n");
  dos::consume(f, 8);
  EXPECT_EQ(dos::read_window(f), "line two\n");
  // A death test runs its statement in a child process. The stream here still has its 9 bytes,
  // which the next consume takes exactly to the end.
  EXPECT_DEATH(dos::consume(f, 10), "consume: 10 bytes asked of a window of 9");
  dos::consume(f, 9);
  EXPECT_EQ(dos::fgetc(f), dos::kEOF);
  dos::fclose(f);
  f = dos::fopen(d + "\\w", "rt");
  EXPECT_EQ(dos::fgetc(f), 'l');
  EXPECT_TRUE(dos::read_window(f).empty());  // a text stream has none
  EXPECT_DEATH(dos::consume(f, 1), "window of 0");
  // Taking nothing is allowed even where the window is empty, as it is on a text stream.
  dos::consume(f, 0);
  dos::fclose(f);
}

TEST(DosStreams, DefaultMode) {
  e2e::TempDir t;
  std::string d = dos_of(t.path());
  ASSERT_EQ(dos::default_mode(), dos::Mode::text);
  ASSERT_TRUE(put(d + "\\a", "w", "x\n"));
  EXPECT_EQ(t.read("a"), "x\r\n");
  // The default belongs to the whole program and not to one stream, so it is set back to text
  // below; the other tests open with "w" or "r" and count on text.
  dos::set_default_mode(dos::Mode::binary);
  ASSERT_TRUE(put(d + "\\b", "w", "x\n"));
  // An explicit "t" outweighs the binary default, so the file gets CR LF. Reading it with a plain
  // "r" shows the CR now and hides it once the default is text again.
  ASSERT_TRUE(put(d + "\\c", "wt", "x\n"));
  EXPECT_EQ(slurp(d + "\\c", "r"), "x\r\n");
  dos::set_default_mode(dos::Mode::text);
  EXPECT_EQ(t.read("b"), "x\n");
  EXPECT_EQ(t.read("c"), "x\r\n");
  EXPECT_EQ(slurp(d + "\\c", "r"), "x\n");
  EXPECT_EQ(dos::fopen(d + "\\c", "q"), nullptr);
  EXPECT_EQ(errno, EINVAL);
}

TEST(DosStreams, MemoryStreams) {
  // Seven bytes, the last being a "c" after the Ctrl-Z. The literal is split so that this "c" is
  // not taken as a hex digit. Text mode stops at "a\nb\r"; binary returns all seven.
  dos::File* f = dos::memopen(std::string("a\r\nb\r\x1a"
                                          "c",
                                          7),
                              "r");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(dos::stream_host_path(f).empty());
  std::string s;
  for (int c; (c = dos::fgetc(f)) != dos::kEOF;) s += static_cast<char>(c);
  EXPECT_EQ(s, "a\nb\r");
  EXPECT_TRUE(dos::feof(f));
  // The stream was opened for reading, so a write is refused; the close after it still succeeds.
  EXPECT_EQ(dos::fputc('x', f), dos::kEOF);
  EXPECT_EQ(dos::fclose(f), 0);
  f = dos::memopen(std::string("a\r\nb\r\x1a"
                               "c",
                               7),
                   "rb");
  char buf[16];
  EXPECT_EQ(dos::fread(buf, sizeof buf, f), 7u);
  dos::rewind(f);
  ASSERT_NE(dos::fgets(buf, sizeof buf, f), nullptr);
  EXPECT_STREQ(buf, "a\r\n");
  dos::fclose(f);
}

TEST(DosStreams, ReadWriteAndAppend) {
  e2e::TempDir t;
  std::string d = dos_of(t.path());
  t.write("f", "0123456789");
  dos::File* f = dos::fopen(d + "\\F", "r+b");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(dos::stream_host_path(f), t.path() + "/f");
  EXPECT_EQ(dos::fgetc(f), '0');
  EXPECT_EQ(dos::fgetc(f), '1');
  // C streams need a seek between reading and writing on the same stream, even one that does not
  // move. The position stays at 2, so "ab" replaces "23" and ends at 4.
  EXPECT_EQ(dos::fseek(f, 0, SEEK_CUR), 0);
  EXPECT_EQ(dos::fputs("ab", f), 0);
  EXPECT_EQ(dos::ftell(f), 4);
  EXPECT_EQ(dos::fseek(f, -1, SEEK_END), 0);
  EXPECT_EQ(dos::fgetc(f), '9');
  // Cuts "01ab456789" to its first five bytes, "01ab4", whatever the stream's position is.
  EXPECT_EQ(dos::truncate(f, 5), 0);
  EXPECT_EQ(dos::fsync(f), 0);
  EXPECT_EQ(dos::fclose(f), 0);
  EXPECT_EQ(t.read("f"), "01ab4");
  f = dos::fopen(d + "\\f", "ab");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(dos::fputs("XY", f), 0);
  // The position counts from the start of the file: five bytes were there and two were added.
  EXPECT_EQ(dos::ftell(f), 7);
  EXPECT_EQ(dos::fseek(f, 0, SEEK_SET), 0);
  EXPECT_EQ(dos::fputs("Z", f), 0);  // append: always at the end
  // The mode "ab" does not allow reading, so this returns kEOF with the error flag set, not the
  // end-of-file condition.
  EXPECT_EQ(dos::fgetc(f), dos::kEOF);
  EXPECT_TRUE(dos::ferror(f));
  dos::clearerr(f);
  EXPECT_EQ(dos::fclose(f), 0);
  EXPECT_EQ(t.read("f"), "01ab4XYZ");
  t.mkdir("dir");
  EXPECT_EQ(dos::fopen(d + "\\DIR", "r"), nullptr);
  EXPECT_EQ(errno, EISDIR);
}

TEST(DosStreams, WriteThroughSendsEachCallAsOneWrite) {
  e2e::TempDir t;
  std::string d = dos_of(t.path());
  dos::File* f = dos::fopen(d + "\\w.txt", "wt");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(dos::fputs("pending\n", f), 0);
  EXPECT_EQ(t.read("w.txt"), "");  // buffered
  dos::set_write_through(f, true);
  // The count restarts while "pending" is still in the buffer. The next call therefore makes two
  // writes: the old bytes go first, so the order in the file is kept, then its own.
  dos::fault::arm(0);
  EXPECT_EQ(dos::fputs("entry one\nline two\n", f), 0);
  EXPECT_EQ(t.read("w.txt"), "pending\r\nentry one\r\nline two\r\n");
  EXPECT_EQ(dos::fault::operations(), 2);  // the pending bytes, then the call's bytes
  std::string big(200000, 'x');
  big += '\n';
  // More than 64 KiB and still a single write. The result is the caller's 200,001 bytes, while
  // 200,002 reach the disk because of the added CR.
  EXPECT_EQ(dos::fwrite(big.data(), big.size(), f), big.size());
  EXPECT_EQ(dos::fault::operations(), 3);
  EXPECT_EQ(dos::fprintf(f, "%s\n", "p"), 2);
  EXPECT_EQ(dos::fault::operations(), 4);
  // "pending", "entry one" and "line two" with their CR LF take 9 + 11 + 10 = 30 bytes; the large
  // line follows, then "p" with its CR LF.
  EXPECT_EQ(t.read("w.txt")->size(), 30u + 200002u + 3u);
  EXPECT_EQ(dos::fclose(f), 0);
}

// Runs `body` in a child process limited to `limit` bytes a file (SIGXFSZ ignored); the
// child's exit status is body's result.
int in_limited_child(long limit, int (*body)(const std::string&), const std::string& dir) {
  // The limit is set in a child because a lowered hard limit cannot be raised again without
  // privilege. With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing
  // the process. The child leaves by _exit, which skips the exit handlers and stream buffers
  // inherited from the test program.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl;
    rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(limit);
    ::setrlimit(RLIMIT_FSIZE, &rl);
    ::_exit(body(dir));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Death by a signal is reported as 100 plus its number, for example 106 for SIGABRT, which keeps
  // it apart from the step numbers the bodies return.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(DosStreams, ShortWriteIsDetected) {
  e2e::TempDir t;
  // Buffered: the failure shows at the flush, and fclose reports it too.
  EXPECT_EQ(in_limited_child(
                100,
                [](const std::string& d) -> int {
                  dos::File* f = dos::fopen(d + "\\a", "wb");
                  if (f == nullptr) return 1;
                  std::string s(1000, 'x');
                  if (dos::fwrite(s.data(), s.size(), f) != s.size()) return 2;  // buffered
                  if (dos::ferror(f)) return 3;
                  // The host takes the first 100 of the 1,000 bytes and refuses the rest. The file
                  // is then at its limit, so the later "more" is accepted into the buffer but
                  // cannot be written by fclose either.
                  if (dos::fflush(f) != dos::kEOF || errno != EFBIG) return 4;
                  if (!dos::ferror(f)) return 5;
                  if (dos::fputs("more", f) != 0) return 6;  // buffered again
                  if (dos::fclose(f) != dos::kEOF || errno != EFBIG) return 7;
                  return 0;
                },
                dos_of(t.path())),
            0);
  EXPECT_EQ(t.read("a")->size(), 100u);
  // Direct (larger than the buffer) and write-through: fewer bytes, kEOF.
  EXPECT_EQ(in_limited_child(
                150,
                [](const std::string& d) -> int {
                  dos::File* f = dos::fopen(d + "\\b", "wb");
                  if (f == nullptr) return 1;
                  std::string s(100000, 'y');
                  // The result is the number of bytes that reached the file, not zero, so a caller
                  // can tell how far a failed write got.
                  if (dos::fwrite(s.data(), s.size(), f) != 150) return 2;
                  if (!dos::ferror(f)) return 3;
                  // Cleared so that the failures below come from the new calls. The file is
                  // already 150 bytes long, so with write-through even one byte more fails at
                  // once.
                  dos::clearerr(f);
                  dos::set_write_through(f, true);
                  if (dos::fputs("z", f) != dos::kEOF || errno != EFBIG) return 4;
                  if (dos::fputc('z', f) != dos::kEOF) return 5;
                  if (dos::fprintf(f, "%d", 1) >= 0) return 6;
                  dos::fclose(f);
                  return 0;
                },
                dos_of(t.path())),
            0);
  EXPECT_EQ(t.read("b")->size(), 150u);
}

TEST(DosStreams, FinishClosesAndFlushesOpenStreams) {
  e2e::TempDir t;
  std::string d = dos_of(t.path());
  dos::File* f = dos::fopen(d + "\\a", "wt");
  dos::File* g = dos::fopen(d + "\\b", "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_NE(g, nullptr);
  dos::fputs("one\n", f);
  dos::fputs("two\n", g);
  // The argument is the exit code to hand back. Both streams are flushed and released here, so
  // their pointers no longer stand for open streams and a later fclose reports failure.
  EXPECT_EQ(dos::finish(3), 3);
  EXPECT_EQ(t.read("a"), "one\r\n");
  EXPECT_EQ(t.read("b"), "two\n");
  EXPECT_EQ(dos::fclose(f), dos::kEOF);  // already released
}

// ---- File operations and the cache ----------------------------------------------------------

TEST(DosFiles, RenameReplacesAndRemove) {
  e2e::TempDir t;
  t.write("a.txt", "new");
  t.write("B.txt", "old");
  std::string d = dos_of(t.path());
  // The target name finds B.txt, which is replaced and keeps its spelling, so no "b.TXT" appears.
  // A target that matches nothing, as in the next rename, is created as it is spelled.
  EXPECT_EQ(dos::rename(d + "\\A.TXT", d + "\\b.TXT"), 0);
  EXPECT_FALSE(t.exists("a.txt"));
  EXPECT_EQ(t.read("B.txt"), "new");
  EXPECT_FALSE(t.exists("b.TXT"));
  EXPECT_EQ(dos::rename(d + "\\B.TXT", d + "\\Fresh.Name"), 0);
  EXPECT_EQ(t.read("Fresh.Name"), "new");
  EXPECT_EQ(dos::rename(d + "\\gone", d + "\\x"), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(dos::remove(d + "\\FRESH.NAME"), 0);
  EXPECT_FALSE(t.exists("Fresh.Name"));
  EXPECT_EQ(dos::remove(d + "\\FRESH.NAME"), -1);
  EXPECT_EQ(errno, ENOENT);
  t.mkdir("sub");
  EXPECT_TRUE(dos::exists(d + "\\SUB"));
  EXPECT_EQ(dos::sync_directory(d + "\\Sub"), 0);
  EXPECT_EQ(dos::sync_directory(d + "\\none"), -1);
}

TEST(DosFiles, CacheStaysTrue) {
  e2e::TempDir t;
  t.write("FOO.SLO", "foo");
  std::string d = dos_of(t.path());
  EXPECT_EQ(slurp(d + "\\foo.slo"), "foo");  // the directory is now listed
  ASSERT_TRUE(put(d + "\\Bar.Txt", "wb", "bar"));
  EXPECT_EQ(slurp(d + "\\BAR.TXT"), "bar");
  ASSERT_TRUE(put(d + "\\bar.txt", "wb", "bar2"));  // the entry, not a second file
  EXPECT_EQ(t.read("Bar.Txt"), "bar2");
  EXPECT_FALSE(t.exists("bar.txt"));
  EXPECT_EQ(dos::rename(d + "\\foo.slo", d + "\\Baz.Slo"), 0);
  EXPECT_FALSE(dos::exists(d + "\\FOO.SLO"));
  EXPECT_EQ(slurp(d + "\\BAZ.SLO"), "foo");
  EXPECT_EQ(dos::remove(d + "\\baz.slo"), 0);
  EXPECT_FALSE(dos::exists(d + "\\BAZ.SLO"));
  // The removed entry was spelled Baz.Slo. The new file must be found under its own spelling, so
  // nothing of the old entry may be left in the listing.
  ASSERT_TRUE(put(d + "\\baz.SLO", "wb", "again"));
  EXPECT_EQ(slurp(d + "\\Baz.slo"), "again");
  // Changes made behind the layer's back are seen too.
  t.write("Outside.TXT", "out");
  EXPECT_EQ(slurp(d + "\\outside.txt"), "out");
  ASSERT_EQ(::unlink((t / "Outside.TXT").c_str()), 0);
  // The same name in another spelling: a listing kept from before would lead to "Outside.TXT",
  // which is gone.
  t.write("OUTSIDE.txt", "out2");
  EXPECT_EQ(slurp(d + "\\outside.txt"), "out2");
  ASSERT_EQ(::unlink((t / "OUTSIDE.txt").c_str()), 0);
  EXPECT_FALSE(dos::exists(d + "\\outside.txt"));
}

TEST(DosFiles, LinkMakesASecondNameOfTheFile) {
  e2e::TempDir t;
  t.write("Cat.Txt", "catalog");
  t.write("copy.txt", "catalog");
  ASSERT_EQ(::symlink((t / "Cat.Txt").c_str(), (t / "via").c_str()), 0);
  ASSERT_EQ(::symlink((t / "nowhere").c_str(), (t / "dangling").c_str()), 0);
  const std::string d = dos_of(t.path());
  EXPECT_EQ(dos::link(d + "\\via", d + "\\Second.Txt"), 0);  // the link is followed
  EXPECT_EQ(t.read("Second.Txt"), "catalog");
  EXPECT_TRUE(dos::same_file(d + "\\second.txt", d + "\\CAT.TXT"));
  // The two files hold the same bytes, yet the answer is no: what counts is whether both names
  // lead to one file, not equal contents.
  EXPECT_FALSE(dos::same_file(d + "\\copy.txt", d + "\\cat.txt"));
  EXPECT_FALSE(dos::same_file(d + "\\cat.txt", d + "\\none"));
  // An existing name is not replaced. COPY.TXT counts as taken because it differs from copy.txt
  // only in case, and a dangling link is taken too, although its target does not exist.
  for (const char* taken : {"\\copy.txt", "\\COPY.TXT", "\\dangling"}) {
    EXPECT_EQ(dos::link(d + "\\cat.txt", d + taken), -1) << taken;
    EXPECT_EQ(errno, EEXIST) << taken;
  }
  EXPECT_FALSE(t.exists("nowhere"));
  EXPECT_EQ(dos::link(d + "\\none", d + "\\x"), -1);
  EXPECT_EQ(errno, ENOENT);
}

// Gives a directory a modification time long past, as one that nobody changes while it is
// listed has.
void age(const std::string& dir) {
  // Index 0 is the access time and index 1 the modification time; both are set one hour back.
  struct timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= 3600;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
}

// The program's own creates, links, renames, swaps and removals keep the cached listing true:
// each name is found (or not) at once, in any case, and the directory is listed once. A name
// that someone else makes is still found.
TEST(DosFiles, OwnChangesKeepTheListing) {
  e2e::TempDir t;
  t.write("FOO.SLO", "foo");
  t.write("target.bin", "via");
  t.mkdir("Sub.Txt");
  ASSERT_EQ(::symlink("target.bin", (t / "Via.Txt").c_str()), 0);
  // Must come after the setup above, since each entry made in the directory renews its
  // modification time.
  age(t.path());
  const std::string d = dos_of(t.path());
  EXPECT_EQ(slurp(d + "\\foo.slo"), "foo");
  // Taken after the first lookup has read the directory. The checks against it below hold only if
  // no later step reads the directory again.
  const long listed = dos::detail::listings_read();
  EXPECT_FALSE(dos::exists(d + "\\new.txt"));
  EXPECT_EQ(dos::file_info(d + "\\New.Txt").kind, dos::FileKind::missing);
  // The "x" asks for a new file and fails if the name is taken. The two lookups just before found
  // the name missing, and that answer must not outlive the create.
  ASSERT_TRUE(put(d + "\\New.Txt", "wbx", "new"));
  EXPECT_EQ(slurp(d + "\\NEW.TXT"), "new");
  ASSERT_TRUE(put(d + "\\Plain.Txt", "wb", "plain"));
  EXPECT_EQ(slurp(d + "\\PLAIN.TXT"), "plain");
  ASSERT_EQ(dos::link(d + "\\new.txt", d + "\\Linked.Txt"), 0);
  EXPECT_EQ(slurp(d + "\\LINKED.TXT"), "new");
  ASSERT_EQ(dos::rename(d + "\\plain.txt", d + "\\Moved.Txt"), 0);
  EXPECT_FALSE(dos::exists(d + "\\PLAIN.TXT"));
  EXPECT_EQ(slurp(d + "\\MOVED.TXT"), "plain");
  ASSERT_EQ(dos::remove(d + "\\linked.txt"), 0);
  EXPECT_FALSE(dos::exists(d + "\\LINKED.TXT"));
  // Both names stay and their contents change places: New.Txt held "new" and Moved.Txt "plain", so
  // NEW.TXT now reads "plain".
  ASSERT_EQ(dos::exchange(d + "\\new.txt", d + "\\moved.txt"), 0);
  EXPECT_EQ(slurp(d + "\\NEW.TXT"), "plain");
  ASSERT_EQ(dos::rename(d + "\\foo.slo", d + "\\FOO.SL2"), 0);
  EXPECT_FALSE(dos::exists(d + "\\Foo.Slo"));
  EXPECT_EQ(slurp(d + "\\foo.sl2"), "foo");
  // The file search takes the same listing.
  EXPECT_EQ(find_all(d + "\\*.TXT"), (std::vector<std::string>{"Moved.Txt", "New.Txt", "Via.Txt"}));
  EXPECT_EQ(dos::detail::listings_read(), listed);
  // The same directory under another name takes the same listing.
  const std::string alias = t.path() + "-alias";
  // The listing must belong to the directory itself and not to the path used to reach it, or the
  // alias would cause a second reading and might miss the changes made above.
  ASSERT_EQ(::symlink(t.path().c_str(), alias.c_str()), 0);
  EXPECT_EQ(slurp(dos_of(alias) + "\\new.txt"), "plain");
  EXPECT_FALSE(dos::exists(dos_of(alias) + "\\LINKED.TXT"));
  ::unlink(alias.c_str());
  EXPECT_EQ(dos::detail::listings_read(), listed);
  // Another process's name, made once the clock has moved on from the program's own change.
  ::usleep(60'000);
  t.write("Other.Txt", "other");
  EXPECT_EQ(find_all(d + "\\*.txt"),
            (std::vector<std::string>{"Moved.Txt", "New.Txt", "Other.Txt", "Via.Txt"}));
  EXPECT_EQ(slurp(d + "\\OTHER.TXT"), "other");
  ASSERT_EQ(::unlink((t / "Other.Txt").c_str()), 0);
  EXPECT_FALSE(dos::exists(d + "\\OTHER.TXT"));
}

TEST(DosFiles, ManyCaseDifferingOpensAllResolve) {
  e2e::TempDir t;
  const int n = 1000;
  for (int i = 0; i < n; ++i) t.write("SHADER" + std::to_string(i) + ".SLO", std::to_string(i));
  std::string d = dos_of(t.path());
  // Every lookup goes through the cached listing; each must still find its own file.
  for (int i = 0; i < n; ++i) {
    dos::File* f = dos::fopen(d + "\\shader" + std::to_string(i) + ".slo", "rb");
    ASSERT_NE(f, nullptr) << i;
    char buf[16] = {};
    dos::fgets(buf, sizeof buf, f);
    ASSERT_EQ(std::string(buf), std::to_string(i));
    dos::fclose(f);
  }
}

// ---- Fault seam -----------------------------------------------------------------------------

TEST(DosFault, FailsTheKthOperation) {
  e2e::TempDir t;
  std::string d = dos_of(t.path());
  // Operations count from 1, so this fails the open itself, before the host has created a file.
  dos::fault::arm(1);
  EXPECT_EQ(dos::fopen(d + "\\a", "wb"), nullptr);
  EXPECT_EQ(errno, EIO);
  EXPECT_FALSE(t.exists("a"));

  dos::fault::arm(2);  // open, write*, close
  dos::File* f = dos::fopen(d + "\\a", "wb");
  ASSERT_NE(f, nullptr);
  // Buffered, so it is not an operation yet; the flush makes the second one, which fails. Its
  // bytes are dropped, and the file ends up with "def" alone.
  EXPECT_EQ(dos::fputs("abc", f), 0);
  EXPECT_EQ(dos::fflush(f), dos::kEOF);
  EXPECT_EQ(errno, EIO);
  EXPECT_TRUE(dos::ferror(f));
  dos::clearerr(f);
  EXPECT_EQ(dos::fputs("def", f), 0);
  EXPECT_EQ(dos::fclose(f), 0);
  // The open, the failed write, the write of "def" and the close: a failed operation is counted
  // too.
  EXPECT_EQ(dos::fault::operations(), 4);
  EXPECT_EQ(t.read("a"), "def");

  // The open is the first operation, "12" the second and "34" the third. With write-through the
  // failure shows in that fwrite, which returns 0, and "12" stays in the file.
  dos::fault::arm(3);
  f = dos::fopen(d + "\\b", "wb");
  dos::set_write_through(f, true);
  EXPECT_EQ(dos::fwrite("12", 2, f), 2u);
  EXPECT_EQ(dos::fwrite("34", 2, f), 0u);
  EXPECT_EQ(dos::fclose(f), dos::kEOF);  // the earlier write failure is reported
  EXPECT_EQ(t.read("b"), "12");

  // The stream wrote nothing, so the second operation is the close, and its own failure is what
  // fclose returns.
  dos::fault::arm(2);
  f = dos::fopen(d + "\\b", "rb");
  EXPECT_EQ(dos::fclose(f), dos::kEOF);
  EXPECT_EQ(errno, EIO);

  dos::fault::arm(1);
  EXPECT_EQ(dos::rename(d + "\\a", d + "\\c"), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_TRUE(t.exists("a"));
  dos::fault::arm(1);
  EXPECT_EQ(dos::remove(d + "\\a"), -1);
  EXPECT_TRUE(t.exists("a"));
  EXPECT_EQ(dos::remove(d + "\\a"), 0);  // only the k-th fails
  dos::fault::arm(0);
  EXPECT_EQ(dos::memopen("x", "r") != nullptr, true);  // not counted
  EXPECT_EQ(dos::fault::operations(), 0);
  // Releases the memory stream, whose pointer was only compared and not kept.
  dos::finish(0);
}

// ---- Console interrupt ----------------------------------------------------------------------

int g_pipe[2];

TEST(DosSignals, HandlerRunsAndInterruptsABlockingRead) {
  ASSERT_EQ(::pipe(g_pipe), 0);
  int in[2];
  ASSERT_EQ(::pipe(in), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(g_pipe[0]);
    ::close(in[1]);
    // The handler takes no captures, so it reaches the pipe through a global. It is installed in
    // the child alone, before "ready" is sent; the parent waits for that word, so the signal
    // cannot come too early.
    dos::set_cancel_handler([] {
      dos::signal_safe_write(g_pipe[1], "cancelled\n");
      dos::signal_safe_exit(7);
    });
    dos::signal_safe_write(g_pipe[1], "ready\n");
    char c;
    ::read(in[0], &c, 1);  // blocks until the signal
    ::_exit(1);
  }
  ::close(g_pipe[1]);
  char buf[64];
  // Exactly the six bytes of "ready" and its line feed, so that what the handler writes is left
  // for the loop below.
  ASSERT_EQ(::read(g_pipe[0], buf, 6), 6);
  ::kill(pid, SIGINT);
  std::string rest;
  // Ends when the child is gone and the last write end closes, which is why the parent closed its
  // own copy first. The parent keeps in[1] open until after the wait, so the child's read cannot
  // end by itself.
  for (ssize_t r; (r = ::read(g_pipe[0], buf, sizeof buf)) > 0;) rest.append(buf, r);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(g_pipe[0]);
  ::close(in[0]);
  ::close(in[1]);
  EXPECT_EQ(rest, "cancelled\n");
  ASSERT_TRUE(WIFEXITED(status));
  // The 7 comes from the handler; a 1 would mean that the read had returned and the child had gone
  // on.
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

volatile sig_atomic_t g_seen = 0;
std::string g_victim;

TEST(DosSignals, NoRestartAndUnlink) {
  e2e::TempDir t;
  t.write("victim", "v");
  // Set before the fork, so the child has its own copy of the path and builds no string after the
  // signal.
  g_victim = t / "victim";
  int in[2];
  ASSERT_EQ(::pipe(in), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(10);
    // This handler returns, unlike the one above, so the blocked read must fail with EINTR instead
    // of being restarted. If it were restarted, the alarm would end the child and the WIFEXITED
    // check would fail.
    dos::set_cancel_handler([] { g_seen = 1; });
    pid_t self = ::getpid();
    // A second process sends the signal because the child itself is blocked in read. The delay of
    // 100 ms gives it time to get there.
    if (::fork() == 0) {
      ::usleep(100000);
      ::kill(self, SIGINT);
      ::_exit(0);
    }
    char c;
    ssize_t r = ::read(in[0], &c, 1);  // the pipe stays open: only the signal ends this
    // All three must hold: the read failed, a signal was the cause, and the handler ran. Otherwise
    // the child exits with 3 and leaves the file in place.
    if (r != -1 || errno != EINTR || !g_seen) ::_exit(3);
    dos::signal_safe_unlink(g_victim.c_str());
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(in[0]);
  ::close(in[1]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(t.exists("victim"));
}

}  // namespace

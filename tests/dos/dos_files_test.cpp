// The DOS platform layer against real temporary directories: file operations and the listing
// cache, the fault seam and the console interrupt.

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

// ---- File operations and the cache ----------------------------------------------------------

TEST(DosFiles, RenameReplacesAndRemove) {
  e2e::TempDir t;
  t.write("a.txt", "new");
  t.write("B.txt", "old");
  std::string d = dos_of(t.path());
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
  ASSERT_TRUE(put(d + "\\baz.SLO", "wb", "again"));
  EXPECT_EQ(slurp(d + "\\Baz.slo"), "again");
  // Changes made behind the layer's back are seen too.
  t.write("Outside.TXT", "out");
  EXPECT_EQ(slurp(d + "\\outside.txt"), "out");
  ASSERT_EQ(::unlink((t / "Outside.TXT").c_str()), 0);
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
  EXPECT_FALSE(dos::same_file(d + "\\copy.txt", d + "\\cat.txt"));
  EXPECT_FALSE(dos::same_file(d + "\\cat.txt", d + "\\none"));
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
  age(t.path());
  const std::string d = dos_of(t.path());
  EXPECT_EQ(slurp(d + "\\foo.slo"), "foo");
  const long listed = dos::detail::listings_read();
  EXPECT_FALSE(dos::exists(d + "\\new.txt"));
  EXPECT_EQ(dos::file_info(d + "\\New.Txt").kind, dos::FileKind::missing);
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

// A listing's first lookups walk its names and later ones use its index: both must find the
// same name for every spelling, among names that differ in case only, whose short forms clash
// or are unique, and that are not spelt alike at all.
TEST(DosFiles, LookupByWalkAndByIndexAgree) {
  std::mt19937 rng(7);
  const std::string letters = "aAbB._~1";
  std::vector<std::string> names = {"Shaders.TXT",       "shaders.txt",     "SHADERS.TXT",
                                    "LongName1.slo",     "longname2.SLO",   "LONGNAMEX.slo",
                                    "averyverylongname", "a.b.c.d.e.f.g.h", "x"};
  for (int i = 0; i < 400; ++i) {
    std::string n;
    const int len = 1 + static_cast<int>(rng() % 16);
    for (int k = 0; k < len; ++k) n += letters[rng() % letters.size()];
    names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::vector<std::string> comps = {"shaders.txt",   "SHADERS.txt", "longname.slo",
                                    "LONGNAME.SLO",  "averyver",    "AVERYVERYLONG",
                                    "a.b.c.d.e.f.g", "X",           "missing"};
  for (const std::string& n : names) {
    std::string up = n;
    for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    comps.push_back(n);
    comps.push_back(up);
    comps.push_back(up.substr(0, 8 + rng() % 6));
  }
  for (const std::string& comp : comps) {
    for (bool allow_short : {false, true}) {
      EXPECT_EQ(dos::detail::find_in_names(names, comp, allow_short),
                dos::detail::find_in_index(names, comp, allow_short))
          << comp << " " << allow_short;
    }
  }
}

// The program's own changes before the listing is indexed are in the index made later.
TEST(DosFiles, ChangesBeforeTheIndexAreInIt) {
  e2e::TempDir t;
  for (const char* n : {"b.txt", "C.txt", "c.TXT"}) t.write(n, n);
  age(t.path());
  const std::string d = dos_of(t.path());
  EXPECT_TRUE(dos::exists(d + "\\B.TXT"));
  const long listed = dos::detail::listings_read();
  ASSERT_EQ(dos::rename(d + "\\B.TXT", d + "\\A.txt"), 0);
  ASSERT_EQ(dos::remove(d + "\\C.TXT"), 0);
  for (int i = 0; i <= dos::detail::kLookupScans; ++i) EXPECT_FALSE(dos::exists(d + "\\B.TXT"));
  EXPECT_EQ(slurp(d + "\\a.TXT"), "b.txt");
  EXPECT_EQ(slurp(d + "\\C.TXT"), "c.TXT");
  EXPECT_EQ(dos::detail::listings_read(), listed);
}

// ---- Fault seam -----------------------------------------------------------------------------

TEST(DosFault, FailsTheKthOperation) {
  e2e::TempDir t;
  std::string d = dos_of(t.path());
  dos::fault::arm(1);
  EXPECT_EQ(dos::fopen(d + "\\a", "wb"), nullptr);
  EXPECT_EQ(errno, EIO);
  EXPECT_FALSE(t.exists("a"));

  dos::fault::arm(2);  // open, write*, close
  dos::File* f = dos::fopen(d + "\\a", "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(dos::fputs("abc", f), 0);
  EXPECT_EQ(dos::fflush(f), dos::kEOF);
  EXPECT_EQ(errno, EIO);
  EXPECT_TRUE(dos::ferror(f));
  dos::clearerr(f);
  EXPECT_EQ(dos::fputs("def", f), 0);
  EXPECT_EQ(dos::fclose(f), 0);
  EXPECT_EQ(dos::fault::operations(), 4);
  EXPECT_EQ(t.read("a"), "def");

  dos::fault::arm(3);
  f = dos::fopen(d + "\\b", "wb");
  dos::set_write_through(f, true);
  EXPECT_EQ(dos::fwrite("12", 2, f), 2u);
  EXPECT_EQ(dos::fwrite("34", 2, f), 0u);
  EXPECT_EQ(dos::fclose(f), dos::kEOF);  // the earlier write failure is reported
  EXPECT_EQ(t.read("b"), "12");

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
  ASSERT_EQ(::read(g_pipe[0], buf, 6), 6);
  ::kill(pid, SIGINT);
  std::string rest;
  for (ssize_t r; (r = ::read(g_pipe[0], buf, sizeof buf)) > 0;) rest.append(buf, r);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(g_pipe[0]);
  ::close(in[0]);
  ::close(in[1]);
  EXPECT_EQ(rest, "cancelled\n");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

volatile sig_atomic_t g_seen = 0;
std::string g_victim;

TEST(DosSignals, NoRestartAndUnlink) {
  e2e::TempDir t;
  t.write("victim", "v");
  g_victim = t / "victim";
  int in[2];
  ASSERT_EQ(::pipe(in), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(10);
    dos::set_cancel_handler([] { g_seen = 1; });
    pid_t self = ::getpid();
    if (::fork() == 0) {
      ::usleep(100000);
      ::kill(self, SIGINT);
      ::_exit(0);
    }
    char c;
    ssize_t r = ::read(in[0], &c, 1);  // the pipe stays open: only the signal ends this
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

// kolvane where its host is less kind than a single-user console: output that goes away, closed
// standard descriptors, links and odd files beside the catalog, permission bits, and a second
// run on the same catalog. The catalog ends whole and every file that is not the run's own is
// left alone.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include "kolvane/kolvane_e2e.h"
#include "support/files.h"

namespace {

using kv::crlf;
using kv::kBanner;

const std::string kOld = crlf("(3 \"plastic\")\n(11 \"Ks\" \"0.5\")\n\n(1 \"spot\")\n\n");
const std::string kWood = crlf("(3 \"wood\")\n\n");

using e2e::is_fifo;
using e2e::is_link;
using e2e::present;

unsigned mode_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A directory of 300 shaders: the progress text of its search outgrows the buffer of standard
// output, so that the run writes to it while it works.
void write_many(const kv::Workspace& ws, const std::string& where) {
  for (int i = 0; i < 300; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "s%03d", i);
    ws.dir.write(where + "/" + name + ".slo", kv::bare_slo(name));
  }
}

class KolvaneSafety : public ::testing::Test, public kv::Workspace {
 protected:
  void expect_no_temporary_files(const std::string& where = "") const {
    EXPECT_FALSE(present(dir / (where + "shaders.tmp")));
    EXPECT_FALSE(present(dir / (where + "shaders.bak.tmp")));
  }
};

// `kolvane lib | head -1`: the reader of standard output goes away at once or after the first
// line. The run goes on to its end: the catalog is what a run with its output read leaves, a
// creation as well as an update, and the status is 0.
TEST_F(KolvaneSafety, ReaderOfTheOutputThatGoesAwayStopsNothing) {
  write_many(*this, "lib");
  for (const bool update : {false, true}) {
    kv::Workspace untouched;
    write_many(untouched, "lib");
    if (update) untouched.dir.write("shaders.txt", kOld);
    ASSERT_EQ(untouched.run({"lib"}).status, 0);
    for (const std::size_t limit : {std::size_t{0}, sizeof kBanner - 1}) {
      std::remove((dir / "shaders.txt").c_str());
      std::remove((dir / "shaders.bak").c_str());
      if (update) dir.write("shaders.txt", kOld);
      e2e::Options o = options({"lib"});
      o.out_read_limit = limit;
      const e2e::Result r = e2e::run(e2e::kolvane_path(), o);
      const std::string at = (update ? "update, " : "creation, ") + std::to_string(limit);
      EXPECT_EQ(r.signal, 0) << at;
      EXPECT_EQ(r.status, 0) << at;
      EXPECT_EQ(r.err, "") << at;
      EXPECT_EQ(file("shaders.txt"), untouched.file("shaders.txt")) << at;
      EXPECT_EQ(file("shaders.bak"), untouched.file("shaders.bak")) << at;
      expect_no_temporary_files();
    }
  }
}

// Standard output, standard error or both closed when kolvane starts: no catalog file takes
// their place, so the catalog holds no progress text, and the updates after it work as usual.
TEST_F(KolvaneSafety, ClosedStandardDescriptorsAtStart) {
  struct Case {
    bool out, err;
  };
  for (const Case c : {Case{true, false}, Case{false, true}, Case{true, true}}) {
    kv::Workspace ws;
    write_many(ws, "lib");
    ws.dir.write("wood.slo", kv::bare_slo("wood"));
    ws.dir.write("more/marble.slo", kv::bare_slo("marble"));
    kv::Workspace untouched;
    write_many(untouched, "lib");
    ASSERT_EQ(untouched.run({"lib"}).status, 0);

    auto run_closed = [&](std::vector<std::string> args) {
      e2e::Options o = ws.options(std::move(args));
      o.close_out = c.out;
      o.close_err = c.err;
      return e2e::run(e2e::kolvane_path(), o);
    };
    const std::string at = std::string(c.out ? "out " : "") + (c.err ? "err" : "");
    EXPECT_EQ(run_closed({"lib"}).status, 0) << at;
    const std::string created = ws.file("shaders.txt");
    EXPECT_EQ(created, untouched.file("shaders.txt")) << at;
    EXPECT_EQ(run_closed({"-a", "wood"}).status, 0) << at;
    EXPECT_EQ(ws.file("shaders.txt"), created + kWood) << at;
    EXPECT_EQ(ws.file("shaders.bak"), created) << at;
    EXPECT_EQ(run_closed({"more"}).status, 0) << at;
    EXPECT_EQ(ws.file("shaders.txt"), created + kWood + crlf("(3 \"marble\")\n\n")) << at;
    EXPECT_EQ(ws.file("shaders.bak"), created + kWood) << at;
  }
}

// A link named shaders.bak, shaders.tmp or shaders.bak.tmp, to a file or to nowhere, is never
// written through: the file it leads to stays as it was (or is not made), the update completes
// and leaves a backup of its own and no temporary name behind.
TEST_F(KolvaneSafety, LinksOfTheRunsOwnNamesAreNeverFollowed) {
  for (const char* name : {"shaders.bak", "shaders.tmp", "shaders.bak.tmp"}) {
    for (const bool dangling : {false, true}) {
      kv::Workspace ws;
      ws.dir.write("shaders.txt", kOld);
      ws.dir.write("wood.slo", kv::bare_slo("wood"));
      ws.dir.write("other/victim.txt", "not a catalog\n");
      const std::string to = ws.dir / (dangling ? "other/none.txt" : "other/victim.txt");
      ASSERT_EQ(::symlink(to.c_str(), (ws.dir / name).c_str()), 0);
      const e2e::Result r = ws.run({"-a", "wood"});
      const std::string at = std::string(name) + (dangling ? " to nowhere" : " to a file");
      EXPECT_EQ(r.status, 0) << at << r.err;
      EXPECT_EQ(ws.file("other/victim.txt"), "not a catalog\n") << at;
      EXPECT_FALSE(present(ws.dir / "other/none.txt")) << at;
      EXPECT_EQ(ws.file("shaders.txt"), kOld + kWood) << at;
      EXPECT_EQ(ws.file("shaders.bak"), kOld) << at;
      EXPECT_FALSE(is_link(ws.dir / "shaders.bak")) << at;
      EXPECT_FALSE(present(ws.dir / "shaders.tmp")) << at;
      EXPECT_FALSE(present(ws.dir / "shaders.bak.tmp")) << at;
    }
  }
}

// shaders.txt a link to a catalog shared with others, by a relative or an absolute path: the
// update goes through the link to the shared catalog, the link stays, the backup is kept beside
// the link and no temporary file is left in either directory.
TEST_F(KolvaneSafety, CatalogThatIsALinkIsUpdatedThroughIt) {
  for (const bool absolute : {false, true}) {
    kv::Workspace ws;
    ws.dir.write("shared/shaders.txt", kOld);
    ws.dir.write("mine/wood.slo", kv::bare_slo("wood"));
    const std::string to = absolute ? ws.dir / "shared/shaders.txt" : "../shared/shaders.txt";
    ASSERT_EQ(::symlink(to.c_str(), (ws.dir / "mine/shaders.txt").c_str()), 0);
    const e2e::Result r = ws.run({"-d", "mine", "-a", "mine\\wood"});
    EXPECT_EQ(r.status, 0) << absolute << r.err;
    EXPECT_TRUE(is_link(ws.dir / "mine/shaders.txt")) << absolute;
    char target[512] = {};
    ASSERT_GT(::readlink((ws.dir / "mine/shaders.txt").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), to);
    EXPECT_EQ(ws.file("shared/shaders.txt"), kOld + kWood) << absolute;
    EXPECT_EQ(ws.file("mine/shaders.bak"), kOld) << absolute;
    for (const char* where : {"mine/", "shared/"}) {
      for (const char* name : {"shaders.tmp", "shaders.bak.tmp", "shaders.bak"}) {
        if (std::string(where) + name == "mine/shaders.bak") continue;
        EXPECT_FALSE(present(ws.dir / (std::string(where) + name))) << absolute << where << name;
      }
    }
  }
}

// The new catalog keeps the permission bits of the old one.
TEST_F(KolvaneSafety, CatalogKeepsItsMode) {
  dir.write("wood.slo", kv::bare_slo("wood"));
  for (const unsigned mode : {0444u, 0664u, 0600u}) {
    dir.write("shaders.txt", kOld);
    ASSERT_EQ(::chmod((dir / "shaders.txt").c_str(), mode), 0);
    const e2e::Result r = run({"-a", "wood"});
    EXPECT_EQ(r.status, 0) << std::oct << mode << r.err;
    EXPECT_EQ(file("shaders.txt"), kOld + kWood);
    EXPECT_EQ(mode_of(dir / "shaders.txt"), mode) << std::oct << mode;
    ::chmod((dir / "shaders.txt").c_str(), 0644);
  }
}

// A FIFO or a directory under one of the run's names is refused with a message and status 1,
// at once (a run that hung on it is killed after 20 s): nothing is changed, nothing removed.
TEST_F(KolvaneSafety, FilesThatAreNotRegularAreRefused) {
  struct Case {
    const char* name;
    bool directory;
  };
  for (const Case c :
       {Case{"shaders.txt", false}, Case{"shaders.bak", false}, Case{"shaders.tmp", false},
        Case{"shaders.bak.tmp", false}, Case{"shaders.bak", true}, Case{"shaders.tmp", true}}) {
    kv::Workspace ws;
    ws.dir.write("wood.slo", kv::bare_slo("wood"));
    const bool catalog = std::string(c.name) == "shaders.txt";
    if (!catalog) ws.dir.write("shaders.txt", kOld);
    if (c.directory) {
      ws.dir.mkdir(c.name);
    } else {
      ASSERT_EQ(::mkfifo((ws.dir / c.name).c_str(), 0600), 0);
    }
    const std::string message =
        "*** Error: .\\" + std::string(c.name) + " is not a regular file.\n";
    e2e::Process p(e2e::kolvane_path(), ws.options({"-a", "wood"}));
    const bool said = p.wait_for(message);
    if (!said) p.signal(SIGKILL);
    const e2e::Result r = p.finish();
    EXPECT_TRUE(said) << c.name << " " << r.err;
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, kBanner) << c.name;
    EXPECT_EQ(r.err, message) << c.name;
    if (!catalog) {
      EXPECT_EQ(ws.file("shaders.txt"), kOld) << c.name;
    }
    EXPECT_EQ(is_fifo(ws.dir / c.name), !c.directory) << c.name;
    for (const char* other : {"shaders.bak", "shaders.tmp", "shaders.bak.tmp"}) {
      if (std::string(other) != c.name) {
        EXPECT_FALSE(present(ws.dir / other)) << c.name << other;
      }
    }
  }
}

// A second run on a catalog that a first run holds says once that it waits, and then does its
// own work on the catalog the first one left; Ctrl-C, SIGTERM or SIGHUP while it waits ends it
// at once with status 0 and nothing changed. The first run is held where it opens the empty
// shader file pipe.slo (kv::Pause) until the test lets it go on.
class KolvaneWaits : public KolvaneSafety {
 protected:
  void SetUp() override {
    dir.write("shaders.txt", kOld);
    dir.write("wood.slo", kv::bare_slo("wood"));
    dir.write("pipe.slo", "");
  }

  // Starts the first run (deletes spot, then reads pipe.slo) and waits until it opens pipe.slo.
  std::unique_ptr<e2e::Process> start_first() {
    pause_.reset();
    auto first = std::make_unique<e2e::Process>(
        e2e::kolvane_path(), options({"-x", "spot", "-a", "pipe"}, pause_.env()));
    EXPECT_TRUE(pause_.reached()) << "the first run never opened pipe.slo";
    return first;
  }

  // Lets the first run read pipe.slo: it reports the shader unreadable and commits.
  e2e::Result finish_first(e2e::Process& first) {
    pause_.resume();
    return first.finish();
  }

  kv::Pause pause_{"pipe.slo"};
  const std::string note = "Note: waiting for another kolvane run with .\\shaders.txt\n";
};

TEST_F(KolvaneWaits, SecondRunWorksOnTheCatalogTheFirstLeft) {
  auto first = start_first();
  e2e::Process second(e2e::kolvane_path(), options({"-a", "wood"}));
  ASSERT_TRUE(second.wait_for(note));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(file("shaders.txt"), kOld);  // the second run has not gone on
  const e2e::Result one = finish_first(*first);
  EXPECT_EQ(one.status, 2) << one.err;  // pipe.slo held no shader
  const e2e::Result two = second.finish();
  EXPECT_EQ(two.status, 0);
  EXPECT_EQ(two.err, note);
  EXPECT_EQ(two.out, std::string(kBanner) + "\tAdded `wood' from .\\wood.slo\n");
  const std::string without_spot = crlf("(3 \"plastic\")\n(11 \"Ks\" \"0.5\")\n\n");
  EXPECT_EQ(file("shaders.txt"), without_spot + kWood);
  EXPECT_EQ(file("shaders.bak"), without_spot);
  expect_no_temporary_files();
}

TEST_F(KolvaneWaits, CancelledWhileWaitingChangesNothing) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    dir.write("shaders.txt", kOld);
    std::remove((dir / "shaders.bak").c_str());
    auto first = start_first();
    e2e::Process second(e2e::kolvane_path(), options({"-a", "wood"}));
    ASSERT_TRUE(second.wait_for(note)) << sig;
    second.signal(sig);
    const e2e::Result two = second.finish();
    EXPECT_EQ(two.signal, 0) << sig;
    EXPECT_EQ(two.status, 128 + sig) << sig;
    EXPECT_EQ(two.err, note + "\nCancelled.\n") << sig;
    EXPECT_EQ(file("shaders.txt"), kOld) << sig;
    const e2e::Result one = finish_first(*first);
    EXPECT_EQ(one.status, 2) << sig << one.err;  // pipe.slo held no shader
    EXPECT_EQ(file("shaders.txt"), crlf("(3 \"plastic\")\n(11 \"Ks\" \"0.5\")\n\n")) << sig;
    EXPECT_EQ(file("shaders.bak"), kOld) << sig;
    expect_no_temporary_files();
  }
}

// ---- Special files, links changed during a run, names taken over ---------------------------

// Runs kolvane and kills it when it has not ended in `seconds`: a run that hangs comes back with
// the signal set.
e2e::Result run_bounded(const e2e::Options& o, int seconds = 10) {
  e2e::Process p(e2e::kolvane_path(), o);
  p.wait_for("\x01 never printed", false, std::chrono::seconds(seconds));
  p.signal(SIGKILL);  // no effect on a child that has ended
  return p.finish();
}

// Every catalog, shader file and library that a mode reads is refused with a message when it is
// no regular file (a FIFO that nobody writes, /dev/zero), at once: no mode hangs on it.
TEST_F(KolvaneSafety, NoModeHangsOnAFileThatIsNotRegular) {
  struct Case {
    std::vector<std::string> args;
    const char* special;  // the name made a FIFO or a link to /dev/zero
    int status;
    const char* message;  // in standard output or error
  };
  const Case cases[] = {
      {{"--list"}, "shaders.txt", 1, "shaders.txt: not a regular file"},
      {{"--check"}, "shaders.txt", 1, "shaders.txt: not a regular file"},
      {{"--list", "--json"}, "shaders.txt", 1, "shaders.txt: not a regular file"},
      {{"-x", "spot"}, "shaders.txt", 1, "shaders.txt is not a regular file"},
      {{"--refresh", "lib"}, "shaders.txt", 1, "shaders.txt is not a regular file"},
      {{"-a", "wood"}, "shaders.txt", 1, "shaders.txt is not a regular file"},
      {{"--info", "odd.slo"}, "odd.slo", 1, "odd"},
      {{"-a", "odd"}, "odd.slo", 2, "couldn't read `.\\odd.slo'"},
      {{"-r", "odd"}, "odd.slo", 2, "couldn't read `.\\odd.slo'"},
      {{"odd.slo"}, "odd.slo", 2, "odd.slo"},
      {{"lib"}, "lib/odd.slo", 0, "Searching through `lib'"},
      {{"-a", "extras.glossy"}, "extras.slb", 2, "couldn't read"},
  };
  for (const Case& c : cases) {
    for (const bool fifo : {true, false}) {
      kv::Workspace ws;
      ws.dir.write("wood.slo", kv::bare_slo("wood"));
      ws.dir.write("lib/wood.slo", kv::bare_slo("wood"));
      if (std::string(c.special) != "shaders.txt") ws.dir.write("shaders.txt", kOld);
      const std::string path = ws.dir / c.special;
      ASSERT_EQ(fifo ? ::mkfifo(path.c_str(), 0600) : ::symlink("/dev/zero", path.c_str()), 0);
      const e2e::Result r = run_bounded(ws.options(c.args));
      const std::string at = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "") +
                             (fifo ? ", a FIFO" : ", /dev/zero");
      EXPECT_EQ(r.signal, 0) << at << ": it hung";
      EXPECT_EQ(r.status, c.status) << at << r.out << r.err;
      EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << at << r.out << r.err;
      if (std::string(c.special) != "shaders.txt") {
        const std::string catalog = ws.file("shaders.txt");
        EXPECT_TRUE(catalog == kOld || catalog == kOld + kWood) << at;
      }
      EXPECT_FALSE(present(ws.dir / "shaders.tmp")) << at;
      EXPECT_FALSE(present(ws.dir / "shaders.bak.tmp")) << at;
    }
  }
}

// A link whose target holds a backslash is a host path: "c/shaders.txt -> ../we\ird/shaders.txt"
// leads to the directory "we\ird", never to "we/ird", which stays as it was.
TEST_F(KolvaneSafety, LinkTargetIsAHostPath) {
  dir.write("we\\ird/shaders.txt", kOld);
  dir.write("we/ird/shaders.txt", "unrelated\n");
  dir.write("c/wood.slo", kv::bare_slo("wood"));
  ASSERT_EQ(::symlink("../we\\ird/shaders.txt", (dir / "c/shaders.txt").c_str()), 0);
  const e2e::Result r = run({"-d", "c", "-a", "c/wood"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(file("we\\ird/shaders.txt"), kOld + kWood);
  EXPECT_EQ(file("we/ird/shaders.txt"), "unrelated\n");
  EXPECT_EQ(file("c/shaders.bak"), kOld);
  struct stat bak, real;
  ASSERT_EQ(::stat((dir / "c/shaders.bak").c_str(), &bak), 0);
  ASSERT_EQ(::stat((dir / "we\\ird/shaders.txt").c_str(), &real), 0);
  EXPECT_NE(bak.st_ino, real.st_ino);
  for (const char* where : {"c/", "we\\ird/", "we/ird/"}) {
    expect_no_temporary_files(where);
  }
}

// A run held where it opens its -a file (kv::Pause) while the test changes what the names lead
// to. Through a link retargeted meanwhile the run finishes on the catalog it resolved and
// locked; a temporary name or the catalog's name taken over by another file or a link makes it
// refuse with status 1: no file outside the directory is written, the catalog and its backup
// stay as they were.
TEST_F(KolvaneSafety, NamesChangedDuringARun) {
  struct Case {
    const char* what;
    const char* name;  // the name changed: removed, and a link or a file put in its place
    bool link;
  };
  const Case cases[] = {
      {"link retargeted", "L/shaders.txt", true},
      {"link planted on shaders.tmp", "A/shaders.tmp", true},
      {"file planted on shaders.tmp", "A/shaders.tmp", false},
      {"link planted on shaders.bak.tmp", "L/shaders.bak.tmp", true},
      {"catalog replaced", "A/shaders.txt", false},
  };
  const std::string kB = crlf("(1 \"bee\")\n\n");
  for (const Case& c : cases) {
    kv::Workspace ws;
    ws.dir.write("A/shaders.txt", kOld);
    ws.dir.write("B/shaders.txt", kB);
    ws.dir.write("L/shaders.bak", "earlier\n");
    ws.dir.write("outside.txt", "outside\n");
    ws.dir.write("new/wood.slo", kv::bare_slo("wood"));
    ASSERT_EQ(::symlink("../A/shaders.txt", (ws.dir / "L/shaders.txt").c_str()), 0);
    const kv::Pause pause("wood.slo");
    e2e::Process p(e2e::kolvane_path(), ws.options({"-d", "L", "-a", "new/wood"}, pause.env()));
    ASSERT_TRUE(pause.reached()) << c.what;
    const std::string changed = ws.dir / c.name;
    ASSERT_EQ(std::remove(changed.c_str()), 0) << c.what;
    if (!c.link) {
      ws.dir.write(c.name, kB);
    } else {
      const std::string to =
          std::string(c.name) == "L/shaders.txt" ? "../B/shaders.txt" : ws.dir / "outside.txt";
      ASSERT_EQ(::symlink(to.c_str(), changed.c_str()), 0) << c.what;
    }
    pause.resume();
    const e2e::Result r = p.finish();
    EXPECT_EQ(ws.file("outside.txt"), "outside\n") << c.what;
    EXPECT_EQ(ws.file("B/shaders.txt"), kB) << c.what;
    if (std::string(c.what) == "link retargeted") {
      EXPECT_EQ(r.status, 0) << c.what << r.err;
      EXPECT_EQ(ws.file("A/shaders.txt"), kOld + kWood) << c.what;
      EXPECT_EQ(ws.file("L/shaders.bak"), kOld) << c.what;
    } else {
      EXPECT_EQ(r.status, 1) << c.what;
      EXPECT_NE(r.err.find("was changed by another program"), std::string::npos) << c.what << r.err;
      const std::string catalog = std::string(c.name) == "A/shaders.txt" ? kB : kOld;
      EXPECT_EQ(ws.file("A/shaders.txt"), catalog) << c.what;
      EXPECT_EQ(ws.file("L/shaders.bak"), "earlier\n") << c.what;
    }
    for (const char* where : {"A/", "L/"}) {
      EXPECT_FALSE(present(ws.dir / (std::string(where) + "shaders.tmp"))) << c.what << where;
      EXPECT_FALSE(present(ws.dir / (std::string(where) + "shaders.bak.tmp"))) << c.what << where;
    }
  }
}

}  // namespace

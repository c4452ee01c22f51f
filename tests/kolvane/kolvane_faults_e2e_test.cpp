// kolvane when the disk fails or the user presses Ctrl-C: what it reports, which files it
// removes and which it keeps, its exit status, and never half an entry in a catalog that stays.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "kolvane/kolvane_e2e.h"

namespace {

using kv::crlf;
using kv::kBanner;

const std::string kTooLarge = ": " + std::string(std::strerror(EFBIG)) + "\n";
const std::string kIoError = ": " + std::string(std::strerror(EIO)) + "\n";

const std::string kOld = crlf(
    "(3 \"plastic\")\n"
    "(11 \"Ks\" \"0.5\")\n"
    "\n"
    "(1 \"spot\")\n"
    "\n"
    "(2 \"bumpy\")\n"
    "\n");

// The backup that the update before left.
const std::string kEarlier = crlf("(3 \"earlier\")\n\n");

// A shader whose entry is long: many parameters with long names.
std::string big_slo(const std::string& name) {
  SloBuilder b(name, SloBuilder::surface);
  for (int i = 0; i < 20; ++i) b.param_color("a_rather_long_parameter_name_" + std::to_string(i));
  return b.text();
}

// The number of names of a file (0 when there is none).
long link_count(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_nlink) : 0;
}

class KolvaneFaults : public ::testing::Test, public kv::Workspace {
 protected:
  e2e::Result run_limited(std::vector<std::string> args, long limit) const {
    e2e::Options o = options(std::move(args));
    o.file_size_limit = limit;
    return e2e::run(e2e::kolvane_path(), o);
  }
};

TEST_F(KolvaneFaults, FailedWriteOfANewCatalogRemovesIt) {
  dir.write("big.slo", big_slo("big"));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"-a", "big"}}) {
    const e2e::Result r = run_limited(args, 100);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Disk error writing to .\\shaders.txt" + kTooLarge);
    EXPECT_FALSE(dir.exists("shaders.txt"));
  }
}

// The backup of a catalog that a text copy would leave as it is writes nothing (it is another
// name of the old catalog); a copy that outgrows the file size limit keeps the catalog.
TEST_F(KolvaneFaults, FailedWriteOfTheBackupKeepsTheCatalog) {
  const std::string lf =
      "(3 \"plastic\")\n(11 \"Ks\" \"0.5\")\n\n(1 \"spot\")\n\n(2 \"bumpy\")\n\n";
  struct Case {
    std::string old;
    std::string err;  // empty: the update completes
  };
  const Case cases[] = {{kOld, ""}, {lf, "writing to backup file" + kTooLarge}};
  for (const Case& c : cases) {
    dir.write("shaders.txt", c.old);
    const e2e::Result r = run_limited({"-x", "spot"}, static_cast<long>(kOld.size()) - 1);
    EXPECT_EQ(r.err, c.err);
    if (c.err.empty()) {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(file("shaders.bak"), kOld);
      std::remove((dir / "shaders.bak").c_str());
    } else {
      EXPECT_EQ(r.status, 1);
      // The copy is made once the old catalog has been read, which shows that it needs one.
      EXPECT_EQ(r.out, std::string(kBanner) + "\tDeleted `spot'\n");
      EXPECT_EQ(file("shaders.txt"), c.old);
      EXPECT_FALSE(dir.exists("shaders.bak"));
    }
    EXPECT_FALSE(dir.exists("shaders.tmp"));
    EXPECT_FALSE(dir.exists("shaders.bak.tmp"));
  }
}

TEST_F(KolvaneFaults, FailedWriteOfTheTemporaryFileKeepsTheCatalog) {
  dir.write("shaders.txt", kOld);
  dir.write("big.slo", big_slo("big"));
  const e2e::Result r = run_limited({"-a", "big"}, static_cast<long>(kOld.size()) + 100);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, std::string(kBanner) + "\tAdded `big' from .\\big.slo\n");
  EXPECT_EQ(r.err, "Disk error writing to .\\shaders.tmp" + kTooLarge);
  EXPECT_EQ(file("shaders.txt"), kOld);
  EXPECT_FALSE(dir.exists("shaders.bak"));
  EXPECT_FALSE(dir.exists("shaders.tmp"));
  EXPECT_FALSE(dir.exists("shaders.bak.tmp"));
}

// A write that fails while the search adds to the rewritten catalog is reported for the
// catalog, which stays as it was, whole: no entry of the run goes in.
TEST_F(KolvaneFaults, FailedAppendKeepsTheOldCatalog) {
  dir.write("lib/a.slo", kv::bare_slo("a"));
  dir.write("lib/big.slo", big_slo("big"));
  const std::string small = crlf("(3 \"a\")\n\n");
  for (const long room : {5L, static_cast<long>(small.size()) + 5}) {
    dir.write("shaders.txt", kOld);
    const e2e::Result r = run_limited({"lib"}, static_cast<long>(kOld.size()) + room);
    EXPECT_EQ(r.status, 1) << room;
    EXPECT_EQ(r.err, "Disk error writing to .\\shaders.txt" + kTooLarge) << room;
    EXPECT_EQ(file("shaders.txt"), kOld) << room;
    EXPECT_FALSE(dir.exists("shaders.bak")) << room;
    EXPECT_FALSE(dir.exists("shaders.tmp")) << room;
  }
}

#ifdef KV_FAULT_BINARY
// kolvane-fault run like kolvane, with its k-th file operation failing.
e2e::Result run_with_fault(const kv::Workspace& ws, std::vector<std::string> args, int k) {
  return e2e::run(KV_FAULT_BINARY,
                  ws.options(std::move(args), {{"KV_FAULT_AT", std::to_string(k)}}));
}
#endif

// The first file operation of a run is the test whether the catalog exists. A catalog that is
// there but does not open is not replaced by a new one.
TEST_F(KolvaneFaults, ExistingCatalogThatDoesNotOpenIsKept) {
#ifndef KV_FAULT_BINARY
  GTEST_SKIP() << "kolvane-fault is not built";
#else
  dir.write("shaders.txt", kOld);
  dir.write("wood.slo", kv::bare_slo("wood"));
  const e2e::Result r = run_with_fault(*this, {"-a", "wood"}, 1);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.err, "*** error opening dest file" + kIoError);
  EXPECT_EQ(file("shaders.txt"), kOld);
  EXPECT_FALSE(dir.exists("shaders.bak"));
#endif
}

// Every file operation of an update made to fail in turn: the run ends with status 0, 1 or 2 and
// never leaves the directory without a catalog. A run that fails names the failure in a
// system error report (also a failed close of a file it only read) and leaves the old catalog
// and the backup of the run before as they were, and no temporary file, also when the last
// rename of the commit fails; one that ends normally has kept the old entries it was not told
// to drop, and the backup.
// Every counted file operation of an update fails in turn, with the backup another name of the
// old catalog (CR LF line ends) and with the backup a copy (LF): the catalog and the backup
// before stay, or the update is done; the catalog and the backup are never two names of one
// file.
TEST_F(KolvaneFaults, EveryFailedFileOperationOfAnUpdate) {
#ifndef KV_FAULT_BINARY
  GTEST_SKIP() << "kolvane-fault is not built";
#else
  struct Case {
    std::string old;
    int read_closes;  // the old catalog's one descriptor, read by the update and the backup
  };
  const Case cases[] = {
      {kOld, 1}, {"(3 \"plastic\")\n(11 \"Ks\" \"0.5\")\n\n(1 \"spot\")\n\n(2 \"bumpy\")\n\n", 1}};
  for (const Case& c : cases) {
    bool rename_failed = false;
    int read_closes = 0;
    for (int k = 1; k <= 200 && !rename_failed; ++k) {
      kv::Workspace ws;
      ws.dir.write("shaders.txt", c.old);
      ws.dir.write("shaders.bak", kEarlier);
      ws.dir.write("new/plastic.slo", kv::bare_slo("plastic"));
      ws.dir.write("wood.slo", kv::bare_slo("wood"));
      const e2e::Result r =
          run_with_fault(ws, {"-r", "new\\plastic", "-x", "bumpy", "-a", "wood"}, k);
      ASSERT_EQ(r.signal, 0) << k;
      ASSERT_TRUE(r.status == 0 || r.status == 1 || r.status == 2) << k;
      ASSERT_TRUE(ws.dir.exists("shaders.txt")) << k << r.err;
      EXPECT_EQ(link_count(ws.dir / "shaders.txt"), 1) << k << r.err;
      EXPECT_EQ(link_count(ws.dir / "shaders.bak"), 1) << k << r.err;
      if (r.status == 1) {
        EXPECT_TRUE(r.err.ends_with(kIoError)) << k << r.err;
        EXPECT_EQ(ws.file("shaders.txt"), c.old) << k << r.err;
        EXPECT_EQ(ws.file("shaders.bak"), kEarlier) << k << r.err;
        EXPECT_FALSE(ws.dir.exists("shaders.tmp")) << k << r.err;
        EXPECT_FALSE(ws.dir.exists("shaders.bak.tmp")) << k << r.err;
        if (r.err == "renaming shaders.tmp" + kIoError) rename_failed = true;
        if (r.err == "Disk error reading .\\shaders.txt" + kIoError) ++read_closes;
      } else {
        EXPECT_NE(ws.file("shaders.txt").find(crlf("(1 \"spot\")\n\n")), std::string::npos) << k;
        EXPECT_EQ(ws.file("shaders.bak"), kOld) << k;
        EXPECT_FALSE(ws.dir.exists("shaders.tmp")) << k;
      }
    }
    EXPECT_TRUE(rename_failed);
    EXPECT_EQ(read_closes, c.read_closes);
  }
#endif
}

// Ctrl-C while kolvane opens a shader file: the run is held there (kv::Pause) until the test
// interrupts it.
class KolvaneInterrupt : public KolvaneFaults {
 protected:
  void make_pipe(const std::string& name) const { dir.write(name, ""); }

  // Starts kolvane, waits until it opens the file, interrupts it and collects the result.
  e2e::Result interrupt_at_pipe(std::vector<std::string> args, const std::string& pipe) const {
    const kv::Pause pause(pipe);
    e2e::Process p(e2e::kolvane_path(), options(std::move(args), pause.env()));
    EXPECT_TRUE(pause.reached()) << "kolvane never opened " << pipe;
    p.signal(SIGINT);
    return p.finish();
  }
};

// Ctrl-C in the middle of a directory search: the search reads only regular files, so the test
// lets kolvane's progress lines fill the pipe of its standard output, which it does not read,
// and interrupts kolvane while it waits for room there.
class KolvaneInterruptedSearch : public KolvaneFaults {
 protected:
  static constexpr int kShaders = 2000;  // progress lines of some 150 KB: more than a pipe holds

  static std::string shader_name(int i) {
    char name[64];
    std::snprintf(name, sizeof name, "a_light_with_a_rather_long_name_%04d", i);
    return name;
  }

  void make_shaders() const {
    for (int i = 1; i <= kShaders; ++i) {
      dir.write("lib/" + shader_name(i) + ".slo", kv::bare_slo(shader_name(i), SloBuilder::light));
    }
  }

  // Starts kolvane, waits until it sleeps (it does only on the full pipe), interrupts it and
  // collects the result.
  e2e::Result interrupt_when_blocked(std::vector<std::string> args) const {
    e2e::Process p(e2e::kolvane_path(), options(std::move(args)));
    const std::string stat = "/proc/" + std::to_string(p.pid()) + "/stat";
    int sleeping = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (sleeping < 5 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const std::string text = read_file(stat);
      const std::size_t close = text.rfind(')');
      const bool asleep =
          close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
      sleeping = asleep ? sleeping + 1 : 0;
    }
    EXPECT_EQ(sleeping, 5) << "kolvane never waited for its output";
    p.signal(SIGINT);
    return p.finish();
  }

  // How many entries of the shaders `text` holds after `head`, each complete and in order;
  // -1 when it holds anything else.
  static int entries_after(const std::string& text, const std::string& head) {
    if (!text.starts_with(head)) return -1;
    std::size_t at = head.size();
    int n = 0;
    while (at < text.size()) {
      const std::string entry = crlf("(1 \"" + shader_name(n + 1) + "\")\n\n");
      if (text.compare(at, entry.size(), entry) != 0) return -1;
      at += entry.size();
      ++n;
    }
    return n;
  }

 private:
  static std::string read_file(const std::string& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "r")) {
      char buf[512];
      const std::size_t n = std::fread(buf, 1, sizeof buf, f);
      text.assign(buf, n);
      std::fclose(f);
    }
    return text;
  }
};

TEST_F(KolvaneInterruptedSearch, DuringACreationTheNewCatalogGoes) {
#if !defined(__linux__)
  GTEST_SKIP() << "needs /proc to see kolvane wait";
#endif
  make_shaders();
  dir.mkdir("out");
  const e2e::Result r = interrupt_when_blocked({"-d", "out/", "lib"});
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 128 + SIGINT);
  EXPECT_EQ(r.err, "\nCancelled.\nNote: out\\\\shaders.txt was not created.\n");
  EXPECT_FALSE(dir.exists("out/shaders.txt"));
}

TEST_F(KolvaneInterrupt, WhileACreationReadsAFileTheNewCatalogGoes) {
  make_pipe("pipe.slo");
  dir.mkdir("out");
  const e2e::Result r = interrupt_at_pipe({"-d", "out/", "-a", "pipe"}, "pipe.slo");
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 128 + SIGINT);
  EXPECT_EQ(r.err, "\nCancelled.\nNote: out\\\\shaders.txt was not created.\n");
  EXPECT_FALSE(dir.exists("out/shaders.txt"));
}

TEST_F(KolvaneInterrupt, DuringTheRewriteTheOldCatalogStays) {
  dir.write("shaders.txt", kOld);
  make_pipe("pipe.slo");
  const e2e::Result r = interrupt_at_pipe({"-x", "spot", "-r", "pipe"}, "pipe.slo");
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 128 + SIGINT);
  EXPECT_EQ(r.err, "\nCancelled.\n");
  EXPECT_EQ(file("shaders.txt"), kOld);
  EXPECT_FALSE(dir.exists("shaders.bak"));
  EXPECT_FALSE(dir.exists("shaders.tmp"));
  EXPECT_FALSE(dir.exists("shaders.bak.tmp"));
}

TEST_F(KolvaneInterruptedSearch, DuringTheAppendingSearchTheOldCatalogStays) {
#if !defined(__linux__)
  GTEST_SKIP() << "needs /proc to see kolvane wait";
#endif
  dir.write("shaders.txt", kOld);
  make_shaders();
  const e2e::Result r = interrupt_when_blocked({"-x", "spot", "lib"});
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 128 + SIGINT);
  EXPECT_EQ(r.err, "\nCancelled.\n");
  EXPECT_EQ(file("shaders.txt"), kOld);
  EXPECT_FALSE(dir.exists("shaders.bak"));
  EXPECT_FALSE(dir.exists("shaders.tmp"));
  EXPECT_FALSE(dir.exists("shaders.bak.tmp"));
}

}  // namespace

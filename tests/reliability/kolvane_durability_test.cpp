// The update's replacement of the catalog survives a power loss: the new catalog is flushed to
// the disk before the renames put the backup and it in place, and the directory after them; a
// flush that fails ends the update before the old catalog or its backup is touched. kolvane runs
// with a preloaded library of the test's own that logs and fails fsync.
#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "kolvane/kolvane_e2e.h"

namespace {

using kv::crlf;

const std::string kOld = crlf("(3 \"plastic\")\n(11 \"Ks\" \"0.5\")\n\n(1 \"spot\")\n\n");

class KolvaneDurability : public ::testing::Test, public kv::Workspace {
 protected:
  void SetUp() override {
    dir.write("shaders.txt", kOld);
    dir.write("wood.slo", kv::bare_slo("wood"));
    dir.write("lib/marble.slo", kv::bare_slo("marble"));
  }

  // An update that adds wood and searches lib, with fsync failing for `fail` ("file", "dir"
  // or nothing).
  e2e::Result update(const std::string& fail) const {
    return run({"-a", "wood", "lib"}, {{"LD_PRELOAD", KV_DURABILITY_SHIM},
                                       {"KV_SHIM_LOG", log_path()},
                                       {"KV_SHIM_FAIL", fail},
                                       {"ASAN_OPTIONS", "verify_asan_link_order=0"}});
  }

  std::string log_path() const { return home / "log"; }
  std::string log() const { return home.read("log").value_or(""); }
  std::string dir_name() const { return dir.path().substr(dir.path().rfind('/') + 1); }
};

TEST_F(KolvaneDurability, NewCatalogIsOnTheDiskBeforeItReplacesTheOld) {
  const e2e::Result r = update("");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(log(),
            "fsync shaders.tmp\n"
            "rename shaders.bak.tmp shaders.bak\n"
            "rename shaders.tmp shaders.txt\n"
            "fsync " +
                dir_name() + "/\n");
  EXPECT_EQ(file("shaders.txt"), kOld + crlf("(3 \"wood\")\n\n") + "(3 \"marble\")\n\n");
  EXPECT_EQ(file("shaders.bak"), kOld);
}

// The backup of the run before is swapped aside, not overwritten, until the catalog is in place.
TEST_F(KolvaneDurability, PreviousBackupIsSwappedAsideUntilTheCatalogIsInPlace) {
  const std::string earlier = crlf("(3 \"earlier\")\n\n");
  dir.write("shaders.bak", earlier);
  const e2e::Result r = update("");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(log(),
            "fsync shaders.tmp\n"
            "exchange shaders.bak.tmp shaders.bak\n"
            "rename shaders.tmp shaders.txt\n"
            "fsync " +
                dir_name() + "/\n");
  EXPECT_EQ(file("shaders.bak"), kOld);
  EXPECT_FALSE(dir.exists("shaders.bak.tmp"));
}

TEST_F(KolvaneDurability, FailedFlushToTheDiskKeepsTheOldCatalog) {
  const e2e::Result r = update("file");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Disk error writing to .\\shaders.tmp: " + std::string(std::strerror(EIO)) + "\n");
  EXPECT_EQ(log(), "fsync shaders.tmp\n");
  EXPECT_EQ(file("shaders.txt"), kOld);
  EXPECT_FALSE(dir.exists("shaders.bak"));
  EXPECT_FALSE(dir.exists("shaders.tmp"));
  EXPECT_FALSE(dir.exists("shaders.bak.tmp"));
}

}  // namespace

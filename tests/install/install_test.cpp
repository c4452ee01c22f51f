// Installing the build tree: `cmake --install` into a fresh prefix puts exactly the programs,
// their manual pages, the README and the examples in their usual places, and the installed
// programs work there; the Debian package made by CPack holds the same files under /usr, its
// copyright file among them.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/e2e.h"

namespace {

namespace fs = std::filesystem;

// `args` is taken by value and moved in. Callers pass their temporary directory as `home`, so HOME
// does not name the developer's own.
e2e::Options tool_options(std::vector<std::string> args, const std::string& home) {
  e2e::Options o;
  o.args = std::move(args);
  o.env = {{"PATH", "/usr/bin:/bin"}, {"HOME", home}};
  return o;
}

// Every file below `root`, as paths relative to it.
std::set<std::string> files_below(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Directories are left out, so an empty one does not show up when two sets are compared.
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
  }
  return files;
}

// The files an install must hold, relative to the prefix.
std::set<std::string> expected_files() {
  // These build definitions must be relative paths: the tests also join them as `prefix /
  // BIN_DIR`, and an absolute right-hand side would replace the prefix.
  const std::string man = MAN_DIR, bin = BIN_DIR, doc = DOC_DIR;
  // One compressed page in the build tree decides the suffix for all three pages.
  const bool gz = fs::exists(fs::path(KV_BINARY_DIR) / "docs" / "man" / "kolvane.1.gz");
  const std::string z = gz ? ".gz" : "";
  std::set<std::string> files = {
      bin + "/kolvane",
      bin + "/tavrek",
      man + "/man1/kolvane.1" + z,
      man + "/man1/tavrek.1" + z,
      man + "/man5/shaders.txt.5" + z,
      doc + "/README.md",
      doc + "/copyright",
      doc + "/performance.md",
      doc + "/reliability.md",
  };
  const fs::path examples = fs::path(KV_SOURCE_DIR) / "examples";
  // Taken from the source tree, so a file added to the examples is expected in the install without
  // a change here. The exclusion compares whole relative paths, so it matches only at the top
  // level.
  for (const std::string& f : files_below(examples)) {
    if (f != "make_examples.cpp") files.insert(doc + "/examples/" + f);
  }
  return files;
}

TEST(Install, PutsProgramsPagesAndExamplesUnderThePrefixAndTheyRun) {
  e2e::TempDir tmp;
  const fs::path prefix = tmp / "prefix";
  const e2e::Result installed =
      e2e::run(CMAKE_COMMAND,
               tool_options({"--install", KV_BINARY_DIR, "--prefix", prefix.string()}, tmp.path()));
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  // Set equality fails on a file too many as well as on a missing one.
  EXPECT_EQ(files_below(prefix), expected_files());
  for (const char* program : {"kolvane", "tavrek"}) {
    struct stat st {};
    ASSERT_EQ(::stat((prefix / BIN_DIR / program).c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR) << program;
  }

  // The installed kolvane catalogues the installed examples.
  const fs::path examples = prefix / DOC_DIR / "examples";
  // The run works on a copy so that its catalog lands in `work`, not in the installed tree. As
  // `work` already exists, the contents of `examples` go straight into it.
  tmp.mkdir("work");
  fs::copy(examples, tmp / "work", fs::copy_options::recursive);
  e2e::Options o = tool_options({"shaders"}, tmp.path());
  o.cwd = tmp / "work";
  const e2e::Result created = e2e::run((prefix / BIN_DIR / "kolvane").string(), o);
  EXPECT_EQ(created.status, 2) << created.err;  // the imager shader is refused
  EXPECT_NE(created.out.find("\tAdded `plastic' from plastic.slo\n"), std::string::npos)
      << created.out;
  // A missing catalog becomes an empty string, which then fails the count below.
  const std::string catalog = tmp.read("work/shaders.txt").value_or("");
  // Counts every opening parenthesis in the catalog, 19 in all, so the number depends on what the
  // examples contain.
  EXPECT_EQ(std::count(catalog.begin(), catalog.end(), '('), 4 + 15) << catalog;

  // The installed tavrek dumps the installed replay file.
  o.args = {"scene"};
  // `o` still carries the working directory and environment of the kolvane run; only its arguments
  // were replaced.
  const e2e::Result dumped = e2e::run((prefix / BIN_DIR / "tavrek").string(), o);
  EXPECT_EQ(dumped.status, 0) << dumped.err;
  EXPECT_TRUE(dumped.out.starts_with("Written by:\n")) << dumped.out;
  EXPECT_TRUE(dumped.out.ends_with("\nMax X,Y = 310,190\n")) << dumped.out;
}

TEST(Install, DebianPackageHoldsTheInstalledFilesUnderUsr) {
  const std::string dpkg_deb = DPKG_DEB;
  if (dpkg_deb.empty()) GTEST_SKIP() << "dpkg-deb is not installed";
  e2e::TempDir tmp;
  const e2e::Result packed = e2e::run(
      CPACK_COMMAND, tool_options({"--config", std::string(KV_BINARY_DIR) + "/CPackConfig.cmake",
                                   "-G", "DEB", "-B", tmp.path()},
                                  tmp.path()));
  ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
  fs::path deb;
  // Only the top level of the directory given to `-B` is scanned, not CPack's working directories
  // below it.
  for (const auto& entry : fs::directory_iterator(tmp.path())) {
    if (entry.path().extension() == ".deb") deb = entry.path();
  }
  ASSERT_FALSE(deb.empty()) << packed.out;

  const e2e::Result fields =
      e2e::run(dpkg_deb, tool_options({"-f", deb.string(), "Package", "Version"}, tmp.path()));
  ASSERT_EQ(fields.status, 0) << fields.err;
  EXPECT_EQ(fields.out, "Package: kolvane\nVersion: 1.0.0\n");
  // Asked for a single field, dpkg-deb prints its value without the name, unlike the two-field
  // query above.
  const e2e::Result depends =
      e2e::run(dpkg_deb, tool_options({"-f", deb.string(), "Depends"}, tmp.path()));
  EXPECT_NE(depends.out.find("libc6"), std::string::npos) << depends.out;

  const e2e::Result listing = e2e::run(dpkg_deb, tool_options({"-c", deb.string()}, tmp.path()));
  ASSERT_EQ(listing.status, 0) << listing.err;
  std::set<std::string> files;
  std::istringstream lines(listing.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == 'd') continue;  // directories
    // The match is 7 characters long, so ` ./usr/bin/x` yields `bin/x`, the prefix-relative form
    // of `expected_files()`. An entry outside /usr stops the test.
    const std::size_t at = line.find(" ./usr/");
    ASSERT_NE(at, std::string::npos) << line;
    files.insert(line.substr(at + 7));
  }
  EXPECT_EQ(files, expected_files());

  // The copyright file is the machine-readable one that Debian tools parse.
  const e2e::Result unpacked =
      e2e::run(dpkg_deb, tool_options({"-x", deb.string(), tmp / "root"}, tmp.path()));
  ASSERT_EQ(unpacked.status, 0) << unpacked.err;
  const std::string copyright =
      tmp.read("root/usr/" + std::string(DOC_DIR) + "/copyright").value_or("");
  EXPECT_TRUE(copyright.starts_with(
      "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
      << copyright;
  EXPECT_NE(copyright.find("\nFiles: *\nCopyright: "), std::string::npos) << copyright;
}

}  // namespace

// kolvane under too little memory: each case runs under every limit of address space (ulimit -v)
// from the smallest under which the program starts up to one under which the run succeeds. Every
// run ends with status 0 and the untouched run's output and files, or with status 1, a report on
// standard error, a beginning of the untouched run's standard output and every file of the
// directory as it was (no temporary file left). The sanitizers' shadow memory does not fit under
// such limits: the test is skipped in those builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include "kolvane/kolvane_e2e.h"
#include "support/sanitized.h"

namespace {

using e2e::kSanitized;

constexpr long kTop = 1l << 22;  // KiB: no run needs 4 GiB

// KiB between two limits tried: 8, or what KV_LOW_MEMORY_STEP says (a sweep by hand).
long step() {
  const char* v = std::getenv("KV_LOW_MEMORY_STEP");
  return v != nullptr && std::atol(v) > 0 ? std::atol(v) : 8;
}

// Every file under the directory (relative name: bytes).
std::map<std::string, std::string> snapshot(const kv::Workspace& ws) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(ws.dir.path())) {
    if (!e.is_regular_file()) continue;
    const std::string name = std::filesystem::relative(e.path(), ws.dir.path()).string();
    files[name] = ws.dir.read(name).value_or("");
  }
  return files;
}

std::string numbered(const char* prefix, int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%03d", prefix, i);
  return buf;
}

struct Case {
  std::string name;
  std::vector<std::string> args;
};

class KolvaneLowMemory : public ::testing::Test {
 protected:
  // The fixture: a catalog of 300 entries that kolvane made, a directory "lib" of 1,000 more
  // shaders (one already catalogued; made once, each run's directory links to it, as no run
  // writes there) and the files of a replacement and an addition.
  void SetUp() override {
    if (kSanitized) GTEST_SKIP() << "a sanitizer's shadow memory does not fit under ulimit -v";
    kv::Workspace maker;
    for (int i = 0; i < 300; ++i)
      maker.dir.write(numbered("s", i) + ".slo", kv::varied_slo(numbered("s", i), i, 4));
    ASSERT_EQ(maker.run({}).status, 0);
    catalog_ = maker.dir.read("shaders.txt").value_or("");
    ASSERT_FALSE(catalog_.empty());
    for (int i = 0; i < 1000; ++i) {
      lib_.write(numbered("n", i) + ".slo", kv::varied_slo(numbered("n", i), i + 7, 4));
      lib_files_.push_back("lib/" + numbered("n", i) + ".slo");
    }
    lib_.write("s007.slo", kv::varied_slo("s007", 7, 4));
    files_["rep/s003.slo"] = kv::varied_slo("s003", 103, 4);
    files_["add/a000.slo"] = kv::varied_slo("a000", 5, 4);
  }

  void set_up(const kv::Workspace& ws, bool with_catalog) const {
    for (const auto& [name, bytes] : files_) ws.dir.write(name, bytes);
    std::filesystem::create_directory_symlink(lib_.path(), ws.dir / "lib");
    ws.dir.mkdir("out");
    if (with_catalog) ws.dir.write("shaders.txt", catalog_);
  }

  static e2e::Result under(const kv::Workspace& ws, long kib,
                           const std::vector<std::string>& args) {
    return e2e::run("/bin/sh", ws.options(e2e::after_shell("ulimit -v " + std::to_string(kib) + ";",
                                                           program(), args)));
  }

  // KV_LOW_MEMORY_KOLVANE names another build of the program to sweep.
  static std::string program() {
    const char* other = std::getenv("KV_LOW_MEMORY_KOLVANE");
    return other != nullptr ? other : e2e::kolvane_path();
  }

  std::string catalog_;
  std::map<std::string, std::string> files_;
  e2e::TempDir lib_;
  std::vector<std::string> lib_files_;
};

TEST_F(KolvaneLowMemory, EveryLimitEndsCleanly) {
  std::vector<std::string> info_args{"--info", "--json"};
  for (const auto& [name, bytes] : files_) info_args.push_back(name);
  info_args.insert(info_args.end(), lib_files_.begin(), lib_files_.end());
  const Case cases[] = {
      {"update", {"-r", "rep\\s003", "-a", "add\\a000", "-x", "s005", "lib"}},
      {"create", {"-d", "out", "-a", "add\\a000", "lib"}},
      {"--list --json", {"--list", "--json"}},
      {"--list", {"--list"}},
      {"--check", {"--check"}},
      {"--info --json", info_args},
  };
  long all_runs = 0;
  long all_failures = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool create = c.name == "create";
    kv::Workspace ref_ws;
    set_up(ref_ws, !create);
    const auto before = snapshot(ref_ws);
    const e2e::Result reference = ref_ws.run(c.args);
    ASSERT_EQ(reference.status, 0) << reference.err;
    const auto reference_files = snapshot(ref_ws);
    // The smallest limit under which the program starts with these arguments (whose size
    // counts), to 4 KiB: --version answers before anything else is done.
    std::vector<std::string> version{"--version"};
    version.insert(version.end(), c.args.begin(), c.args.end());
    auto starts = [&](long kib) { return under(ref_ws, kib, version).status == 0; };
    long start = 1024;
    while (start < kTop && !starts(start)) start *= 2;
    ASSERT_LT(start, kTop) << "kolvane does not start under any limit";
    for (long low = start / 2; start - low > 4;) {
      const long mid = (low + start) / 2;
      (starts(mid) ? start : low) = mid;
    }

    long runs = 0;
    long failures = 0;
    long violations = 0;
    auto violation = [&](long kib, const std::string& what) {
      ++violations;
      ADD_FAILURE() << c.name << " under " << kib << " KiB: " << what;
    };
    std::map<std::string, long> reports;  // by the last line of standard error
    bool succeeded = false;
    for (long kib = start; !succeeded && kib < kTop; kib += step()) {
      kv::Workspace ws;
      set_up(ws, !create);
      const e2e::Result r = under(ws, kib, c.args);
      const auto files = snapshot(ws);
      ++runs;
      if (r.status == 0) {
        succeeded = true;
        if (r.out != reference.out || r.err != reference.err) violation(kib, "output differs");
        if (files != reference_files) violation(kib, "files differ from the untouched run");
        continue;
      }
      ++failures;
      ++reports[r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1)];
      if (r.signal != 0 || r.status != 1) {
        violation(kib, "status " + std::to_string(r.status) + ", signal " +
                           std::to_string(r.signal) + ": " + r.err);
      }
      if (r.err.empty() || r.err.back() != '\n') violation(kib, "no report: \"" + r.err + "\"");
      if (!reference.out.starts_with(r.out))
        violation(kib, "other output: " + r.out.substr(0, 200));
      if (files != before) violation(kib, "the directory changed");
    }
    EXPECT_TRUE(succeeded);
    all_runs += runs;
    all_failures += failures;
    std::printf("low memory %-14s runs %4ld  status 1 %4ld  violations %ld (from %ld KiB)\n",
                c.name.c_str(), runs, failures, violations, start);
    for (const auto& [line, n] : reports) std::printf("    %4ld  %s", n, line.c_str());
  }
  EXPECT_GT(all_failures, 0) << "the sweep began too high to fail";
  std::printf("low memory: %ld runs, %ld with status 1\n", all_runs, all_failures);
}

// --list, --list --json and --info --json keep nothing of what they print: a catalog of 100,000
// entries (13 MB) and 4,000 shader files are listed under a limit of 24 MiB of address space,
// byte for byte as without it (the program that built the whole listing first ran out).
TEST_F(KolvaneLowMemory, ListingsDoNotGrowWithTheCatalog) {
  kv::Workspace ws;
  std::string big;
  for (int i = 0; i < 100000; ++i) {
    big += "(3 \"e" + std::to_string(i) +
           "\")\r\n(11 \"Ka\" \"0.25\")\r\n(13 \"tint\" \"1 1 1\")\r\n" +
           "(12 \"origin\" \"0 0 1\")\r\n(14 \"texname\" \"wood\")\r\n(11 \"Kd\" \"0.5\")\r\n\r\n";
  }
  ws.dir.write("shaders.txt", big);
  std::vector<std::string> info{"--info", "--json"};
  for (int i = 0; i < 4000; ++i) {
    ws.dir.write("lib/" + numbered("n", i) + ".slo", kv::varied_slo(numbered("n", i), i, 4));
    info.push_back("lib/" + numbered("n", i) + ".slo");
  }
  for (const auto& args :
       {std::vector<std::string>{"--list", "--json"}, std::vector<std::string>{"--list"}, info}) {
    SCOPED_TRACE(args.size() > 1 ? args[0] + " " + args[1] : args[0]);
    const e2e::Result free = ws.run(args);
    ASSERT_EQ(free.status, 0) << free.err;
    const e2e::Result limited = under(ws, 24 * 1024, args);
    EXPECT_EQ(limited.status, 0) << limited.err;
    EXPECT_TRUE(limited.out == free.out);
    EXPECT_EQ(limited.err, free.err);
  }
}

}  // namespace

// The file search's read-ahead (the files read and their shaders parsed on other threads) is a
// fast path only: kolvane run with it (on one reading thread, or three that also parse) and
// without it (KV_READ_AHEAD=0) must leave the same catalogs and print the same messages with the
// same status, on generated and damaged shader files and libraries and on the fault sweep's
// directories, and count the same file operations of the fault seam.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "kolvane/kolvane_e2e.h"
#include "reliability/scenario.h"
#include "slo/slo_builder.h"

namespace {

// `prefix` and the number (built so, GCC 12 reports no false -Wrestrict).
std::string numbered(char prefix, int n) {
  std::string s(1, prefix);
  s += std::to_string(n);
  return s;
}

struct Outcome {
  e2e::Result result;
  std::map<std::string, std::string> files;  // the files named by the case, after the run
  std::string operations;                    // counted by kolvane-fault ("" without it)
};

// Runs `program` with `args` in a fresh workspace that `set_up` fills, with KV_READ_AHEAD set to
// `read_ahead`: "0" (off), "1" (one thread that only reads) or "3" (three threads that read and
// parse, whatever the machine's processors).
template <class SetUp>
Outcome run_case(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& outputs, SetUp set_up,
                 const std::string& read_ahead, bool count = false) {
  kv::Workspace ws;
  set_up(ws);
  std::map<std::string, std::string> env;
  env["KV_READ_AHEAD"] = read_ahead;
  const std::string count_file = ws.home / "count";
  if (count) env["KV_FAULT_COUNT"] = count_file;
  Outcome o;
  o.result = e2e::run(program, ws.options(args, env));
  for (const std::string& name : outputs) o.files[name] = ws.file(name);
  if (count) {
    std::ifstream in(count_file);
    std::getline(in, o.operations);
  }
  return o;
}

template <class SetUp>
void expect_same(const std::string& what, const std::vector<std::string>& args,
                 const std::vector<std::string>& outputs, SetUp set_up) {
  SCOPED_TRACE(what);
  const Outcome off = run_case(e2e::kolvane_path(), args, outputs, set_up, "0");
  for (const std::string ahead : {"1", "3"}) {
    SCOPED_TRACE("KV_READ_AHEAD=" + ahead);
    const Outcome on = run_case(e2e::kolvane_path(), args, outputs, set_up, ahead);
    EXPECT_EQ(on.result.status, off.result.status);
    EXPECT_EQ(on.result.signal, off.result.signal);
    EXPECT_EQ(on.result.out, off.result.out);
    EXPECT_EQ(on.result.err, off.result.err);
    EXPECT_EQ(on.files, off.files);
  }
  if (std::string(KV_KOLVANE_FAULT).empty()) return;
  const Outcome on_count = run_case(KV_KOLVANE_FAULT, args, outputs, set_up, "3", true);
  const Outcome off_count = run_case(KV_KOLVANE_FAULT, args, outputs, set_up, "0", true);
  EXPECT_FALSE(off_count.operations.empty());
  EXPECT_EQ(on_count.operations, off_count.operations);
  EXPECT_EQ(on_count.result.out, off.result.out);
}

// A directory of generated shaders with damaged ones among them: cut short, empty, bytes
// changed, written with CR LF, too large to be read ahead, an upper-case extension, links (one
// to a shader, one that leads nowhere), a directory and an unreadable file with shader names, a
// duplicate, and names in upper case.
void generated_and_damaged(const kv::Workspace& ws) {
  for (int i = 0; i < 400; ++i) {
    const std::string name = numbered('g', 1000 + i);
    const std::string text = kv::varied_slo(name, i, i % 7);
    if (i % 37 == 5) {
      ws.dir.write("lib/" + name + ".slo", text.substr(0, text.size() / 2));
    } else if (i % 37 == 11) {
      ws.dir.write("lib/" + name + ".slo", "");
    } else if (i % 37 == 17) {
      std::string changed = text;
      for (std::size_t k = 3; k < changed.size(); k += 11) changed[k] = '\x7f';
      ws.dir.write("lib/" + name + ".slo", changed);
    } else if (i % 37 == 23) {
      ws.dir.write("lib/" + name + ".SLO", text);
    } else {
      ws.dir.write("lib/" + name + ".slo", text);
    }
  }
  ws.dir.write("lib/huge.slo", kv::varied_slo("huge", 3, 20000));  // more than is read ahead
  ws.dir.write("lib/dup.slo", kv::varied_slo("g1000", 0, 0));
  ws.dir.write("lib/crlf.slo", kv::crlf(kv::varied_slo("crlf", 2, 1)));
  ws.dir.mkdir("lib/adir.slo");
  ws.dir.write("lib/locked.slo", kv::varied_slo("locked", 4, 0));
  ::chmod((ws.dir / "lib/locked.slo").c_str(), 0);
  ASSERT_EQ(::symlink("g1001.slo", (ws.dir / "lib/link.slo").c_str()), 0);
  ASSERT_EQ(::symlink("missing.slo", (ws.dir / "lib/dangling.slo").c_str()), 0);
  ws.dir.write("LIB2/UPPER.SLO", kv::varied_slo("upper", 5, 2));
  ws.dir.write("LIB2/Mixed.Slo", kv::varied_slo("mixed", 6, 2));
  ws.dir.write("LIB2/.hidden.slo", kv::varied_slo("hidden", 7, 2));
}

TEST(ReadAheadE2e, GeneratedAndDamagedFilesGiveTheSameRun) {
  expect_same("creation", {"lib"}, {"shaders.txt", "shaders.bak"}, generated_and_damaged);
  expect_same("two directories, one by another case", {"-d", "out", "lib", "lib2", "./lib/"},
              {"out/shaders.txt"}, [](const kv::Workspace& ws) {
                generated_and_damaged(ws);
                ws.dir.mkdir("out");
              });
  expect_same("current directory", {}, {"shaders.txt"}, [](const kv::Workspace& ws) {
    for (int i = 0; i < 50; ++i) {
      const std::string name = numbered('c', i);
      ws.dir.write(name + ".slo", i % 9 == 4 ? "junk" : kv::varied_slo(name, i, 1));
    }
  });
  expect_same("update with a search", {"-x", "g1003", "lib2"}, {"shaders.txt", "shaders.bak"},
              [](const kv::Workspace& ws) {
                generated_and_damaged(ws);
                // The old catalog is kolvane's own, from a first run.
                ws.dir.write("lib3/g1003.slo", kv::varied_slo("g1003", 3, 0));
                e2e::run(e2e::kolvane_path(), ws.options({"lib3"}));
              });
}

// Libraries among the shader files: whole ones, one whose directory is damaged, one with a
// member cut short and one with a member whose bytes were changed, a member that a shader file
// duplicates, and a library too large to be read ahead.
void libraries(const kv::Workspace& ws) {
  generated_and_damaged(ws);
  for (int n = 0; n < 12; ++n) {
    std::vector<std::pair<std::string, std::string>> members;
    for (int m = 0; m < 6; ++m) {
      const std::string name = numbered('m', n * 10 + m);
      std::string text = kv::varied_slo(name, n * 7 + m, m);
      if (n == 3 && m == 2) text = text.substr(0, text.size() / 3);
      if (n == 4 && m == 1) {
        for (std::size_t k = 5; k < text.size(); k += 13) text[k] = '#';
      }
      members.emplace_back(n == 5 && m == 0 ? "g1002" : name, text);
    }
    std::string bytes = slo_library(members);
    if (n == 6) bytes.resize(bytes.size() - 6);  // the directory without its end
    ws.dir.write("lib/" + numbered('l', n) + (n == 7 ? ".SLB" : ".slb"), bytes);
  }
  std::vector<std::pair<std::string, std::string>> large;
  for (int m = 0; m < 60; ++m) large.emplace_back(numbered('z', m), kv::varied_slo("z", m, 400));
  ws.dir.write("lib/large.slb", slo_library(large));
}

TEST(ReadAheadE2e, LibrariesGiveTheSameRun) {
  expect_same("creation with libraries", {"--libraries", "lib"}, {"shaders.txt"}, libraries);
  expect_same("refresh with libraries and pruning", {"--refresh", "--prune", "--libraries", "lib"},
              {"shaders.txt", "shaders.bak"}, [](const kv::Workspace& ws) {
                libraries(ws);
                e2e::run(e2e::kolvane_path(), ws.options({"--libraries", "lib"}));
                ws.dir.write("lib/l2.slb", slo_library({{"m20", kv::varied_slo("m20", 99, 3)}}));
              });
}

TEST(ReadAheadE2e, TheFaultSweepsDirectoriesGiveTheSameRun) {
  for (const sweep::Scenario& sc :
       {sweep::make_create(e2e::kolvane_path(), 0), sweep::make_update(e2e::kolvane_path(), 0)}) {
    const std::vector<std::string> outputs = {sc.host_path("shaders.txt"),
                                              sc.host_path("shaders.bak")};
    expect_same(sc.name, sc.args, outputs, [&sc](const kv::Workspace& ws) { sc.set_up(ws); });
  }
}

}  // namespace

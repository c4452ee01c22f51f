/*
 * Checks how an argument list turns into a run_state, calling the code inside the test process.
 * The ParseArgs tests go through parse, which captures standard output and turns a RunExit into a
 * status, so that lists, destination, printed text and status can be compared together. The
 * remaining tests call filepath, set_legal_dir and path_list_element directly, mostly over tables
 * of cases. Directories with a colon in their name are created beforehand, because the expected
 * answer depends on whether they exist.
 */
#include "kolvane/cmdline.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "kolvane/search_path.h"
#include "support/e2e.h"
#include "tg/tgpath.h"
#include "util/text.h"

namespace {

struct Outcome {
  std::unique_ptr<run_state> rs = std::make_unique<run_state>();
  std::string out;
  int status = -1;  // -1: parse_args returned
};

Outcome parse(std::vector<std::string> args) {
  Outcome o;
  // The pointers borrow from args, so they are good only until parse returns. The program name
  // fills argv[0], and the count passed on includes it.
  std::vector<const char*> argv{"kolvane"};
  for (const auto& a : args) argv.push_back(a.c_str());
  testing::internal::CaptureStdout();
  // Only RunExit is caught, and what parse_args stored before throwing stays readable in o.rs. Any
  // other exception would leave with the capture still running.
  try {
    parse_args(static_cast<int>(argv.size()), argv.data(), *o.rs);
  } catch (const RunExit& e) {
    o.status = e.status;
  }
  o.out = testing::internal::GetCapturedStdout();
  return o;
}

std::string entry_text(const std::vector<slo_file_entry>& list) {
  std::string s;
  for (const auto& e : list) s += "[" + e.dir + "|" + e.name.value_or("<none>") + "]";
  return s;
}

TEST(ParseArgs, ListsInCommandLineOrder) {
  // Directories and options are mixed on purpose: "shaders" and "D:\s" reach search_list although
  // options stand between them. "a\b.slo" splits into a and b, "c" has no directory and gets ".",
  // and the repeated "wood" is kept twice.
  Outcome o = parse({"shaders", "-x", "wood", "-r", "a\\b.slo", "D:\\s", "-a", "c", "-x", "wood"});
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.out, "");
  ASSERT_EQ(o.rs->search_list.size(), 2u);
  EXPECT_EQ(o.rs->search_list[0], "shaders");
  EXPECT_EQ(o.rs->search_list[1], "D:\\s");
  EXPECT_EQ(entry_text(o.rs->rep_list), "[a|b]");
  EXPECT_EQ(entry_text(o.rs->add_list), "[.|c]");
  ASSERT_EQ(o.rs->del_list.size(), 2u);
  EXPECT_EQ(o.rs->del_list[1], "wood");
  EXPECT_EQ(o.rs->dest_dir, ".");
}

TEST(ParseArgs, OptionValuesThatBeginWithADashEndTheRun) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // A word with a leading dash is refused as a value even where it is itself a valid option: in
  // "-r -a x" the run ends at -r, and x is never taken as a file to add.
  const Case cases[] = {
      {{"-r", "-a", "x"}, "*** error: no shader file after `-r'.\n"},
      {{"-a", "-x"}, "*** error: no shader file after `-a'.\n"},
      {{"-d", "-r"}, "*** error: no destination directory after `-d'.\n"},
      {{"-x", "-d"}, "*** error: no shader name after `-x'.\n"},
  };
  for (const Case& c : cases) {
    Outcome o = parse(c.args);
    EXPECT_EQ(o.status, 1) << c.args[0];
    EXPECT_EQ(o.out, c.out);
  }
}

TEST(ParseArgs, DestinationDirectory) {
  const e2e::TempDir t;
  t.mkdir("at 10:30");
  const std::string colon_dir = t / "at 10:30";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string dest;
    std::string out;
  };
  // One backslash is added unless the path already ends in one, and the last -d wins. A refused
  // value leaves the earlier one standing: after "one", "ab:c" ends the run with "one\" still set,
  // and "two" is not reached.
  const Case cases[] = {
      {{"-d", "D:"}, -1, "D:\\", ""},
      {{"-d", "D:\\"}, -1, "D:\\", ""},
      {{"-d", "\\"}, -1, "\\", ""},
      {{"-d", "out"}, -1, "out\\", ""},
      {{"-d", "one", "-d", "two"}, -1, "two\\", ""},
      {{"-d", colon_dir}, -1, colon_dir + "\\", ""},
      // A bad destination ends the run before anything is written anywhere.
      {{"-d", "one", "-d", "ab:c", "-d", "two"}, 1, "one\\", "*** error: bad path (ab:c)\n"},
      {{"-d", t / "none:here"}, 1, ".", "*** error: bad path (" + t / "none:here" + ")\n"},
  };
  for (const Case& c : cases) {
    Outcome o = parse(c.args);
    EXPECT_EQ(o.status, c.status) << c.args.back();
    EXPECT_EQ(o.rs->dest_dir, c.dest) << c.args.back();
    EXPECT_EQ(o.out, c.out);
  }
}

TEST(Filepath, SplitsDirectoryAndBaseName) {
  const e2e::TempDir t;
  t.mkdir("build_10:30");
  const std::string colon_dir = t / "build_10:30";
  struct Case {
    std::string arg;
    int result;
    std::string dir;
    std::string name;
    std::string out;
  };
  // Result 1 means refused, not always with a message ("a:b:c" prints nothing). Only a final .slo
  // is cut, in any letter case: "lib.wood.SLO" gives lib.wood, while "plastic.slob" stays whole.
  // One letter before a colon passes as a drive, so "x:y\plastic" is accepted where "ab:c\plastic"
  // is not.
  const Case cases[] = {
      {"plastic", 0, ".", "plastic", ""},
      {"plastic.slo", 0, ".", "plastic", ""},
      {"PLASTIC.SLO", 0, ".", "PLASTIC", ""},
      // The directory part ends at the last separator of either kind and is kept in DOS form.
      {"up/Plastic.Slo", 0, "up", "Plastic", ""},
      {"./plastic.slo", 0, ".", "plastic", ""},
      {"../lib/plastic", 0, "..\\lib", "plastic", ""},
      {"v1.2/plastic.slo", 0, "v1.2", "plastic", ""},
      {".hidden/lib.wood", 0, ".hidden", "lib.wood", ""},
      {"/tmp/v1.2/plastic.slo", 0, "\\tmp\\v1.2", "plastic", ""},
      {"/plastic.slo", 0, "", "plastic", ""},
      {"D:/x/plastic", 0, "D:\\x", "plastic", ""},
      {"up/", 1, "", "", "*** error: `up/' is an illegal filename.  Ignored.\n"},
      {"lib.wood.SLO", 0, ".", "lib.wood", ""},
      {"plastic.slob", 0, ".", "plastic.slob", ""},
      {"D:plastic.slo", 0, "D:", "plastic", ""},
      {"shaders\\plastic", 0, "shaders", "plastic", ""},
      {"D:\\x\\plastic.slo", 0, "D:\\x", "plastic", ""},
      {"D:\\plastic", 0, "D:", "plastic", ""},
      {"lib.wood", 0, ".", "lib.wood", ""},
      {"a:b:c", 1, "", "", ""},
      {"shaders\\", 1, "", "", "*** error: `shaders\\' is an illegal filename.  Ignored.\n"},
      {"x:y\\plastic", 0, "x:y", "plastic", ""},
      {"ab:c\\plastic", 1, "", "", "*** error: bad path (ab:c\\)\n"},
      // A colon of an existing directory's own name.
      {colon_dir + "\\plastic.slo", 0, colon_dir, "plastic", ""},
      {colon_dir + "/plastic.slo", 0, util::with_backslashes(colon_dir), "plastic", ""},
      {"ab:c/plastic", 1, "", "", "*** error: bad path (ab:c/)\n"},
      {colon_dir + "/x:y", 0, util::with_backslashes(colon_dir), "x:y", ""},
  };
  for (const Case& c : cases) {
    // Each case gets its own copy and a new entry, so nothing left by one call can reach the next.
    std::string arg = c.arg;
    slo_file_entry e;
    testing::internal::CaptureStdout();
    const int r = filepath(arg, e);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, c.result) << c.arg;
    EXPECT_EQ(out, c.out) << c.arg;
    if (r == 0) {
      EXPECT_EQ(e.dir, c.dir) << c.arg;
      EXPECT_EQ(e.name.value_or(""), c.name) << c.arg;
    }
  }
}

TEST(SetLegalDir, Forms) {
  const e2e::TempDir t;
  t.mkdir("at 10:30");
  const std::string colon_dir = t / "at 10:30";
  struct Case {
    std::string in;
    bool with_backslash;
    std::optional<std::string> out;
  };
  // With the flag set, the result is a plain directory ending in one backslash; without it, a
  // path-list element. "D:\shaders\" then loses its last backslash and has its colon escaped,
  // giving D\:\shaders. No value means the directory was refused.
  const Case cases[] = {
      {"shaders", true, "shaders\\"},
      {"shaders\\", true, "shaders\\"},
      {"shaders\\", false, "shaders"},
      {"shaders", false, "shaders"},
      {"D:shaders", false, "D\\:shaders"},
      {"D:", false, "D\\:"},
      {"D:\\", false, "D\\:"},
      {"D:\\shaders\\", false, "D\\:\\shaders"},
      {"a:b", false, "a\\:b"},
      {"ab:c", true, std::nullopt},
      {"ab:c", false, std::nullopt},
      {std::string(300, 'x'), true, std::string(300, 'x') + "\\"},
      // Every character the path-list rules would read otherwise is escaped.
      {"build;1", false, "build*;1"},
      {"a&b@c*d", false, "a*&b*@c**d"},
      {"\\", false, ""},
      {colon_dir, true, colon_dir + "\\"},
      {colon_dir + "\\", false, path_list_element(colon_dir)},
  };
  for (const Case& c : cases) {
    std::optional<std::string> dir = c.in;
    testing::internal::CaptureStdout();
    set_legal_dir(dir, c.with_backslash);
    // Ends the capture and drops the text; messages are not compared here.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(dir, c.out) << c.in << " " << c.with_backslash;
  }
}

// The search path form of a directory, whatever its name holds, is read back by the path-list
// rules as that one directory, with nothing substituted.
TEST(PathListElement, ReadsBackAsTheDirectory) {
  // The fixed seed makes every run try the same names, so a failure can be repeated.
  std::mt19937 random(14);
  const std::string alphabet = "a:;&@*\\/. ";
  for (int round = 0; round < 20000; ++round) {
    std::string dir;
    const int length = 1 + static_cast<int>(random() % 10);
    for (int i = 0; i < length; ++i) dir += alphabet[random() % alphabet.size()];
    TgPath p;
    // Known values for the old and standard paths: a substitution left active by poor escaping
    // would bring "old" or "std" into the elements compared below.
    p.path = "old";
    p.standard = "std";
    ASSERT_EQ(TgPathChange(&p, path_list_element(dir).c_str()), TgOk);
    ASSERT_EQ(tg_path_elements(*p.path), std::vector<std::string>{dir}) << dir;
  }
}

}  // namespace

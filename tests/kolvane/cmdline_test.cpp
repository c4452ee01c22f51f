#include "kolvane/cmdline.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Outcome {
  std::unique_ptr<run_state> rs = std::make_unique<run_state>();
  std::string out;
  int status = -1;  // -1: parse_args returned
};

Outcome parse(std::vector<std::string> args) {
  Outcome o;
  std::vector<const char*> argv{"kolvane"};
  for (const auto& a : args) argv.push_back(a.c_str());
  testing::internal::CaptureStdout();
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
  struct Case {
    std::vector<std::string> args;
    std::string dest;
    std::string out;
  };
  const Case cases[] = {
      {{"-d", "D:"}, "D:\\", ""},
      {{"-d", "D:\\"}, "D:\\", ""},
      {{"-d", "\\"}, "\\", ""},
      {{"-d", "out"}, "out\\", ""},
      {{"-d", "one", "-d", "two"}, "two\\", ""},
      {{"-d", "one", "-d", "ab:c"}, "one\\", "*** error: bad path (ab:c)\n"},
  };
  for (const Case& c : cases) {
    Outcome o = parse(c.args);
    EXPECT_EQ(o.status, -1);
    EXPECT_EQ(o.rs->dest_dir, c.dest) << c.args.back();
    EXPECT_EQ(o.out, c.out);
  }
}

TEST(Filepath, SplitsDirectoryAndBaseName) {
  struct Case {
    std::string arg;
    int result;
    std::string dir;
    std::string name;
    std::string out;
  };
  const Case cases[] = {
      {"plastic", 0, ".", "plastic", ""},
      {"plastic.slo", 0, ".", "plastic", ""},
      {"PLASTIC.SLO", 0, ".", "PLASTIC.SLO", ""},
      {"D:plastic.slo", 0, "D:", "plastic", ""},
      {"shaders\\plastic", 0, "shaders", "plastic", ""},
      {"D:\\x\\plastic.slo", 0, "D:\\x", "plastic", ""},
      {"D:\\plastic", 0, "D:", "plastic", ""},
      {"lib.wood", 0, ".", "lib.wood", ""},
      {"a:b:c", 1, "", "", ""},
      {"shaders\\", 1, "", "", "*** error: `shaders\\' is an illegal filename.  Ignored.\n"},
      {"x:y\\plastic", 0, "x:y", "plastic", ""},
      {"ab:c\\plastic", 1, "", "", "*** error: bad path (ab:c\\)\n"},
  };
  for (const Case& c : cases) {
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
  struct Case {
    std::string in;
    bool with_backslash;
    std::optional<std::string> out;
  };
  const Case cases[] = {
      {"shaders", true, "shaders\\"},
      {"shaders\\", true, "shaders\\"},
      {"shaders\\", false, "shaders"},
      {"shaders", false, "shaders"},
      {"D:shaders", false, "D\\:shaders"},
      {"D:", false, "D\\:"},
      {"D:\\", false, "D:"},
      {"D:\\shaders\\", false, "D:\\shaders"},
      {"a:b", false, "a\\:b"},
      {"ab:c", true, std::nullopt},
      {std::string(300, 'x'), true, std::string(300, 'x') + "\\"},
  };
  for (const Case& c : cases) {
    std::optional<std::string> dir = c.in;
    testing::internal::CaptureStdout();
    set_legal_dir(dir, c.with_backslash);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(dir, c.out) << c.in << " " << c.with_backslash;
  }
}

}  // namespace

// kolvane's command line as a user meets it: banner, usage text, the wait for Enter and the
// console interrupt.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/e2e.h"

namespace {

const char kBanner[] = "KOLVANE 1.0 (1/14/91)\n";

// Compared byte for byte with standard output, so the doubled spaces and tabs count. The Enter
// prompt is not part of it, since that goes to standard error.
const char kUsageOut[] =
    "\nusage:  kolvane [-d dir] [-r file] [-a file] [-x shader] dir1 dir2 ...\n"
    "\twhere <dir> is a directory path\n"
    "\t      <file> is a .slo file\n"
    "\t      <shader> is a shader name\n\n"
    "  This utility creates and  maintains  the shaders.txt  file used by\n"
    "Corvantix and Brastel.  It will search through a list of directories\n"
    "given as arguments for compiled shader (.slo) files,  read them, and\n"
    "save information about the shaders they contain in shaders.txt.\n\n"
    "\n\nOPTIONS:\n\n"
    "\t[dirs]\tThe directory list.  This list determines where kolvane\n"
    "\t\tsearches for .slo files. The default is the current dir-\n"
    "\t\tectory.\n\n"
    "\t-d\tDestination directory.  This tells kolvane where to put\n"
    "\t\tthe shaders.txt  file.  The default  is the current dir-\n"
    "\t\tectory.\n\n"
    "\t-r\tReplace.  Given a specific .slo  file, this option reads\n"
    "\t\tin its shader and places it in shaders.txt.  If a shader\n"
    "\t\tof  the  same name is  already in  shaders.txt, the  old\n"
    "\t\tshader is replaced.\n\n"
    "\t-a\tAdd.  Given a specific .slo file, this  option  reads in\n"
    "\t\tits shader and places it in shaders.txt.  If a shader of\n"
    "\t\tthe same name is  already in shaders.txt, the new shader\n"
    "\t\tis NOT added.\n\n"
    "\t-x\tDelete.  Given  a shader name, this  option removes  the\n"
    "\t\tshader from shaders.txt.\n";

// No value for input means standard input is closed; an empty string means input that is there but
// ends at once.
e2e::Result kolvane(std::vector<std::string> args, std::optional<std::string> input) {
  e2e::Options o;
  o.args = std::move(args);
  o.input = std::move(input);
  return e2e::run(e2e::kolvane_path(), o);
}

TEST(KolvaneUsage, BadOptionsShowTheUsageText) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // "-dx" is not read as -d with the value x. "-D" and "-?" bring the usage text without an error
  // line, and "-?" does so even after a directory. A final "-d" has no value at all, unlike one
  // followed by another option, which ends without usage.
  const Case cases[] = {
      {{"-dx"}, "*** error: illegal option `-dx'\n"},
      {{"-"}, "*** error: illegal option `-'\n"},
      {{"-D", "x"}, ""},
      {{"shaders", "-?", "x"}, ""},
      {{"-d"}, "*** error: no argument following option `-d'\n"},
  };
  for (const Case& c : cases) {
    // Standard input closed: the wait for Enter ends at once.
    e2e::Result r = kolvane(c.args, std::nullopt);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.out, kBanner + c.message + kUsageOut) << c.args[0];
    EXPECT_EQ(r.err, "Press Enter to continue...") << c.args[0];
  }
}

TEST(KolvaneUsage, WaitEndsAtALineEndOrTheEndOfInput) {
  for (const std::string input : {"\n", "some text\nmore\n", ""}) {
    e2e::Result r = kolvane({"-?"}, input);
    EXPECT_EQ(r.status, 1);
    // The explicit std::string is needed because two character arrays cannot be added; above,
    // c.message already is a string.
    EXPECT_EQ(r.out, kBanner + std::string(kUsageOut));
    EXPECT_EQ(r.err, "Press Enter to continue...");
  }
}

// A dash word in place of a value prints one error line only. The empty standard error shows that
// the run never reached the Enter prompt.
TEST(KolvaneUsage, DashValuesEndWithoutUsage) {
  e2e::Result r = kolvane({"-r", "-a", "x"}, std::nullopt);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, std::string(kBanner) + "*** error: no shader file after `-r'.\n");
  EXPECT_EQ(r.err, "");
}

// A signal at the "Press Enter" prompt ends the run at once with 128 + its number, as a shell
// reports a run that a signal ended.
TEST(KolvaneInterrupt, SignalAtThePromptEndsWith128PlusTheSignal) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    e2e::Options o;
    o.args = {"-?"};
    o.input = std::nullopt;
    // Keep standard input open and empty so that the wait blocks: a pipe nobody writes to.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    e2e::TempDir dir;
    o.cwd = dir.path();
    o.input_fd = fds[0];
    e2e::Process p(e2e::kolvane_path(), o);
    ::close(fds[0]);
    // The signal must not be sent before the prompt is out, or it could strike during startup and
    // test something else.
    ASSERT_TRUE(p.wait_for("Press Enter to continue..."));
    p.signal(sig);
    // The write end of the pipe stays open until the process has finished. Closing it sooner would
    // give the prompt an end of input, which also ends the wait, but with status 1.
    e2e::Result r = p.finish();
    ::close(fds[1]);
    // Zero here means the process exited by itself instead of being killed by the signal. SIGINT
    // is 2, so its status is 130; SIGTERM (15) gives 143 and SIGHUP (1) gives 129.
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 128 + sig);
    EXPECT_EQ(r.err, "Press Enter to continue...\nCancelled.\n");
  }
}

}  // namespace

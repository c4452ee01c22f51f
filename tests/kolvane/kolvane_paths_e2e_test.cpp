// End-to-end tests of paths as a Linux user types them, for every file option and directory
// argument, and of the exit statuses a script relies on: values that name no place, entries
// written without their default, a file size limit.
#include <gtest/gtest.h>

#include <filesystem>

#include "kolvane_e2e.h"
#include "support/files.h"
#include "util/text.h"

namespace {

using kv::entry;
using kv::kBanner;

// A workspace whose runs start in work/, beside up/: each shader file is found under a name of
// its own, so the entry shows which file was read.
class KolvanePaths : public ::testing::Test, public kv::Workspace {
 protected:
  KolvanePaths() {
    for (const auto& [file, shader] : kFiles) dir.write(file, kv::bare_slo(shader));
  }
  static constexpr std::pair<const char*, const char*> kFiles[] = {
      {"work/plastic.slo", "here"},
      {"work/lib/plastic.slo", "lib"},
      {"work/.hidden/plastic.slo", "hidden"},
      {"work/v1.2/plastic.slo", "dotted"},
      {"work/with space/plastic.slo", "space"},
      {"up/plastic.slo", "up"},
  };

  e2e::Result run_in_work(std::vector<std::string> args) const {
    e2e::Options o = options(std::move(args));
    o.cwd = dir / "work";
    return e2e::run(e2e::kolvane_path(), o);
  }
  std::string work_file(const std::string& name) const { return file("work/" + name); }
  void clean() const {
    for (const char* f : {"shaders.txt", "shaders.bak"}) std::remove((dir / "work/" + f).c_str());
  }
};

struct PathForm {
  std::string what;
  std::string dir;     // the directory as typed, for a directory argument
  std::string shader;  // the shader of the file in it
};

// Every form, for a directory and for the file plastic.slo in it.
std::vector<PathForm> path_forms(const std::string& root) {
  const std::string work = root + "/work";
  return {
      {"relative", "lib", "lib"},
      {"./", ".", "here"},
      {"./ and a directory", "./lib", "lib"},
      {"../", "../up", "up"},
      {"hidden folder", ".hidden", "hidden"},
      {"folder with full stops", "v1.2", "dotted"},
      {"through .. and a folder with full stops", "./v1.2/../lib", "lib"},
      {"with spaces", "with space", "space"},
      {"absolute", work + "/lib", "lib"},
      {"absolute through a hidden folder", work + "/.hidden", "hidden"},
      {"absolute through a folder with full stops", work + "/v1.2", "dotted"},
      {"absolute through ..", work + "/../up", "up"},
  };
}

// -a, -r and --info read the file that the path names, and show it in its DOS form: the path
// as typed with backslashes, "." and ".." as they stand, no ".\" before an absolute path.
TEST_F(KolvanePaths, FileOptionsReadEveryPathForm) {
  for (const PathForm& form : path_forms(dir.path())) {
    for (const std::string extension : {".slo", ""}) {
      const std::string arg = form.dir + "/plastic" + extension;
      const std::string shown = util::with_backslashes(form.dir + "/plastic.slo");
      SCOPED_TRACE(form.what + ": " + arg);
      clean();
      e2e::Result r = run_in_work({"-a", arg});
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(r.out, kBanner + ("\tAdded `" + form.shader + "' from " + shown + "\n"));
      EXPECT_EQ(work_file("shaders.txt"), entry(form.shader));

      r = run_in_work({"-r", arg});
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(r.out, kBanner + ("\tAdding/replacing `" + form.shader + "' from " + shown + "\n"));
      EXPECT_EQ(work_file("shaders.txt"), entry(form.shader));

      r = run_in_work({"--info", arg});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, "surface " + form.shader + "\n");
    }
  }
  // The DOS forms as before: a drive, backslashes, a directory written with either separator.
  clean();
  const e2e::Result r =
      run_in_work({"-a", "C:plastic", "-a", "v1.2\\plastic.SLO", "-a", ".\\lib/..\\up\\x"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, std::string(kBanner) +
                       "\tAdded `here' from C:plastic.slo\n"
                       "\tAdded `dotted' from v1.2\\plastic.slo\n"
                       "*** Error: couldn't read `.\\lib/..\\up\\x.slo'\n");
}

// A full stop in the name still names a library member, also in a folder with full stops; a
// file option that ends with a separator names no file.
TEST_F(KolvanePaths, FullStopsOfTheNameAndSeparatorsAtTheEnd) {
  dir.write("work/v1.2/extras.slb", slo_library({{"glossy", kv::bare_slo("glossy")}}));
  e2e::Result r = run_in_work({"-a", "./v1.2/extras.glossy", "-a", "v1.2/", "-a", "lib\\"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, std::string(kBanner) +
                       "*** error: `v1.2/' is an illegal filename.  Ignored.\n"
                       "*** error: `lib\\' is an illegal filename.  Ignored.\n"
                       "\tAdded `glossy' from .\\v1.2\\extras.glossy.slo\n");
  EXPECT_EQ(work_file("shaders.txt"), entry("glossy"));
}

// A directory argument (searched, refreshed) and -d take every form alike.
TEST_F(KolvanePaths, DirectoriesOfEveryPathForm) {
  for (const PathForm& form : path_forms(dir.path())) {
    SCOPED_TRACE(form.what + ": " + form.dir);
    clean();
    const std::string searched = (form.dir == "." ? "\nSearching through current directory:\n"
                                                  : "\nSearching through `" + form.dir + "':\n") +
                                 "\tAdded `" + form.shader + "' from plastic.slo\n";
    e2e::Result r = run_in_work({form.dir});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kBanner + searched);
    EXPECT_EQ(work_file("shaders.txt"), entry(form.shader));

    std::remove((dir / "work/shaders.txt").c_str());
    run_in_work({"-a", "lib/plastic"});
    r = run_in_work({"--refresh", form.dir});
    EXPECT_EQ(r.status, 0) << r.err;
    if (form.shader != "lib") {
      EXPECT_EQ(work_file("shaders.txt"), entry("lib") + entry(form.shader));
    }

    std::filesystem::remove_all(dir / "dest");
    dir.mkdir("dest");
    r = run_in_work({"-d", dir / "dest", "-a", form.dir + "/plastic"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(file("dest/shaders.txt"), entry(form.shader));
    const std::string dest = form.dir + "/out";
    const std::string dest_on_host = dest[0] == '/' ? dest : dir / "work/" + dest;
    std::filesystem::remove_all(dest_on_host);
    std::filesystem::create_directories(dest_on_host);
    r = run_in_work({"-d", dest, "-a", "plastic"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(e2e::read_file(dest_on_host + "/shaders.txt"), entry("here"));
    EXPECT_EQ(run_in_work({"--list", "-d", dest}).out, "surface here\n");
    EXPECT_EQ(run_in_work({"--check", "-d", dest}).out,
              util::with_backslashes(dest) + "\\shaders.txt: 1 entry, no problems\n");
    std::filesystem::remove_all(dest_on_host);
  }
}

// An empty directory or file (an unset shell variable) is a bad path: status 1, nothing written.
TEST_F(KolvanePaths, EmptyValuesAreBadPaths) {
  const std::vector<std::string> refused[] = {
      {"-d", ""},        {"-d", "lib", "-d", ""},  {"-a", ""}, {"-r", ""}, {""}, {"lib", ""},
      {"--refresh", ""}, {"-x", "here", "-d", ""},
  };
  for (const std::vector<std::string>& args : refused) {
    SCOPED_TRACE(args.back() + " after " + args[0]);
    const e2e::Result r = run_in_work(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, std::string(kBanner) + "*** error: bad path ()\n");
    EXPECT_FALSE(dir.exists("work/shaders.txt"));
    EXPECT_FALSE(dir.exists("work/lib/shaders.txt"));
  }
  for (const std::string mode : {"--list", "--check"}) {
    const e2e::Result r = run_in_work({mode, "-d", ""});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "kolvane: bad path ()\nTry `kolvane --help' for more information.\n");
  }
}

// A default text that the catalog cannot hold is written empty, with a warning, and the run
// ends with 2 like the other partial results; the entry stays in the catalog.
TEST_F(KolvanePaths, UnstorableDefaultsEndWithTwo) {
  dir.write("work/maps/mapped.slo",
            SloBuilder("mapped", SloBuilder::surface).param_string("map", "c:\\maps/a").text());
  const std::string warning =
      "***\tDefault text `c:\\maps/a' of parameter `map' of shader `mapped' cannot be stored in "
      "shaders.txt (dropped).\n";
  const std::string written = kv::crlf("(3 \"mapped\")\n(14 \"map\" \"\")\n\n");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"maps"}, {"-a", "maps/mapped"}, {"-r", "maps/mapped"}, {"-q", "maps"}}) {
    SCOPED_TRACE(args[0]);
    clean();
    const e2e::Result r = run_in_work(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, warning);
    EXPECT_EQ(work_file("shaders.txt"), written);
  }
  // Read back, the entry is the empty text it was written as: nothing is dropped again.
  const e2e::Result again = run_in_work({"--refresh", "maps"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(run_in_work({"--check"}).status, 0);
}

// A write past the file size limit (ulimit -f) fails as on a full disk: the run ends with its
// message and status 1, and removes what it made; the old catalog stays.
TEST_F(KolvanePaths, FileSizeLimitIsAFullDisk) {
  SloBuilder big("big", SloBuilder::surface);
  for (int i = 0; i < 40; ++i) big.param_color("a_rather_long_parameter_name_" + std::to_string(i));
  dir.write("work/big/big.slo", big.text());
  const std::string old = entry("here");
  struct Case {
    std::vector<std::string> args;
    bool update;
    std::string err;
  };
  const Case cases[] = {
      {{"big"}, false, "Disk error writing to .\\shaders.txt: File too large\n"},
      {{"-a", "big/big"}, true, "Disk error writing to .\\shaders.tmp: File too large\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    clean();
    if (c.update) dir.write("work/shaders.txt", old);
    e2e::Options o = options({"-c", "ulimit -f 1; exec \"$0\" \"$@\"", e2e::kolvane_path()});
    o.args.insert(o.args.end(), c.args.begin(), c.args.end());
    o.cwd = dir / "work";
    const e2e::Result r = e2e::run("/bin/sh", o);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(work_file("shaders.txt"), c.update ? old : "(absent)");
    for (const char* temp : {"shaders.tmp", "shaders.bak.tmp", "shaders.bak"}) {
      EXPECT_FALSE(dir.exists(std::string("work/") + temp)) << temp;
    }
  }
}

}  // namespace

// kolvane creating "shaders.txt": the directories searched and how they are named, the entries
// written, the shaders refused, duplicates, and the new catalog that gets no entry.
#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "kolvane/kolvane_e2e.h"

namespace {

using kv::crlf;
using kv::kBanner;

// What kv::plastic_slo() becomes in the catalog. The first line holds the shader's type code and
// name, then comes one line per parameter in declaration order with its type code, name and
// default text, and a blank line closes the entry. Surface is 3 here; float, color, point and
// string parameters are 11 to 14.
const std::string kPlasticEntry = crlf(
    "(3 \"plastic\")\n"
    "(11 \"Ks\" \"0.5\")\n"
    "(12 \"specularcolor\" \"1,0.5,0.25\")\n"
    "(13 \"from\" \"0,0,1\")\n"
    "(14 \"texname\" \"wood\")\n"
    "\n");

// A fresh workspace is built for each test, so no catalog is carried from one test into another.
class KolvaneCreate : public ::testing::Test, public kv::Workspace {};

// With no arguments the working directory is searched. Upper-case letters sort below lower-case
// ones in byte order, so LIGHT.SLO is read before plastic.slo although it is written later here.
// Its parameters have no defaults and get empty texts.
TEST_F(KolvaneCreate, NoArgumentsCatalogueTheCurrentDirectory) {
  dir.write("plastic.slo", kv::plastic_slo());
  // Names come as stored, in byte order; base names and source texts are lower case.
  dir.write("LIGHT.SLO", SloBuilder("pointlight", SloBuilder::light)
                             .param_float("intensity")
                             .param_color("lightcolor")
                             .param_point("from")
                             .param_string("shadowname")
                             .text());
  dir.write("notes.txt", "not a shader\n");
  // A directory must not be read as a shader file, even if its name ends in .slo.
  dir.mkdir("sub.slo");
  const e2e::Result r = run({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string(kBanner) +
                       "\nSearching through current directory:\n"
                       "\tAdded `pointlight' from light.slo\n"
                       "\tAdded `plastic' from plastic.slo\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(file("shaders.txt"), crlf("(1 \"pointlight\")\n"
                                      "(11 \"intensity\" \"\")\n"
                                      "(12 \"lightcolor\" \"\")\n"
                                      "(13 \"from\" \"\")\n"
                                      "(14 \"shadowname\" \"\")\n"
                                      "\n") +
                                     kPlasticEntry);
  // Creating a catalog where there was none leaves neither a backup nor a temporary file behind.
  EXPECT_FALSE(dir.exists("shaders.bak"));
  EXPECT_FALSE(dir.exists("shaders.tmp"));
}

TEST_F(KolvaneCreate, DefaultTextsAreGeneralFormatOfTheWidenedValue) {
  dir.write("numbers.slo", SloBuilder("numbers", SloBuilder::volume)
                               .param_float("whole", 1)
                               .param_float("large", 100000)
                               .param_float("rounded", 1234567)
                               .param_float("tiny", 1e-7f)
                               .param_float("negative", -2.5f)
                               .param_float("tenth", 0.1f)
                               .param_float("zero", 0)
                               .param_color("grey", {0.5f, 0.5f, 0.5f})
                               .param_point("up", {0, 1, 0}, "world")
                               .param_string("blanks", "a  b")
                               .param_string("empty", "")
                               .text());
  // The environment asks for a locale with a decimal comma; the texts do not follow it.
  const e2e::Result r = run({}, {{"LC_ALL", "de_DE.UTF-8"}, {"LANG", "de_DE.UTF-8"}});
  EXPECT_EQ(r.status, 0);
  // The texts carry six significant digits: 1234567 becomes 1.23457e+06, while 100000 still fits
  // and stays plain. 0.1f widens to about 0.1000000015 and rounds back to 0.1. The two blanks
  // inside "a  b" are kept, and an empty string default looks the same as no default.
  EXPECT_EQ(file("shaders.txt"), crlf("(4 \"numbers\")\n"
                                      "(11 \"whole\" \"1\")\n"
                                      "(11 \"large\" \"100000\")\n"
                                      "(11 \"rounded\" \"1.23457e+06\")\n"
                                      "(11 \"tiny\" \"1e-07\")\n"
                                      "(11 \"negative\" \"-2.5\")\n"
                                      "(11 \"tenth\" \"0.1\")\n"
                                      "(11 \"zero\" \"0\")\n"
                                      "(12 \"grey\" \"0.5,0.5,0.5\")\n"
                                      "(13 \"up\" \"0,1,0\")\n"
                                      "(14 \"blanks\" \"a  b\")\n"
                                      "(14 \"empty\" \"\")\n"
                                      "\n"));
}

// A directory that fails does not stop the search. The missing one gets its heading and a system
// error, while x:y:z is refused before any heading is printed.
TEST_F(KolvaneCreate, ListedDirectoriesInOrderWithTheirFailures) {
  dir.mkdir("empty");
  dir.write("empty/readme.txt", "no shaders here\n");
  dir.write("lib/plastic.slo", kv::plastic_slo());
  dir.write("more/bump.slo", kv::bare_slo("bump", SloBuilder::displacement));
  const e2e::Result r = run({"missing", "empty", "lib", "x:y:z", "more"});
  // Status 2 tells of a run that finished with failures, and the catalog is still written. The
  // empty directory is not one of them: searched alone, it gives status 0.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, std::string(kBanner) +
                       "\nSearching through `missing':\n"
                       "\nSearching through `empty':\n"
                       "***\tNo shader files found.\n"
                       "\nSearching through `lib':\n"
                       "\tAdded `plastic' from plastic.slo\n"
                       "*** error: bad path (x:y:z)\n"
                       "\nSearching through `more':\n"
                       "\tAdded `bump' from bump.slo\n");
  EXPECT_EQ(r.err, "missing: " + std::string(std::strerror(ENOENT)) + "\n");
  // Entries stand in the order in which they were found, not sorted by name: plastic from lib
  // comes before bump from more.
  EXPECT_EQ(file("shaders.txt"), kPlasticEntry + crlf("(2 \"bump\")\n\n"));
}

// Every form of a directory text finds its own directory, and the shader reader is handed the
// same directory (a shader it cannot open would be reported as a bad shader file).
TEST_F(KolvaneCreate, DirectoryFormsFindTheirShaders) {
  // This directory plays drive D, mapped through DOS_DRIVE_D in the child's environment.
  e2e::TempDir drive_d;
  drive_d.write("root.slo", kv::bare_slo("root"));
  drive_d.write("shaders/plastic.slo", kv::plastic_slo());
  // This host's drive C: is its root directory.
  dir.write("shaders/local.slo", kv::bare_slo("local"));
  // Turns the absolute path into its drive form: a working directory /tmp/w would give
  // C:\tmp\w\shaders\.
  std::string c_form = "C:" + dir.path() + "\\shaders\\";
  for (char& c : c_form) {
    if (c == '/') c = '\\';
  }
  struct Case {
    std::string arg;
    std::string shader;
  };
  // The shader reported reveals which directory was searched: local lies in shaders on this host,
  // plastic in shaders on drive D and root at the top of drive D. Case does not matter on the
  // drive, so d:\SHADERS finds shaders.
  const Case cases[] = {
      {"shaders", "local"},       {"shaders\\", "local"},       {"D:\\shaders", "plastic"},
      {"d:\\SHADERS", "plastic"}, {"D:\\shaders\\", "plastic"}, {"D:", "root"},
      {"D:\\", "root"},           {"D:shaders", "plastic"},     {c_form, "local"},
      {"./shaders", "local"},
  };
  for (const Case& c : cases) {
    // A new workspace per case means that no shaders.txt from the previous case is present. The C:
    // form still points into the fixture's own directory, which is why local.slo is written there
    // as well.
    kv::Workspace ws;
    ws.dir.write("shaders/local.slo", kv::bare_slo("local"));
    const e2e::Result r = ws.run({c.arg}, {{"DOS_DRIVE_D", drive_d.path()}});
    EXPECT_EQ(r.status, 0) << c.arg;
    // The heading repeats the argument exactly as it was given, with its own case and separators.
    EXPECT_EQ(r.out, std::string(kBanner) + "\nSearching through `" + c.arg + "':\n" + "\tAdded `" +
                         c.shader + "' from " + c.shader + ".slo\n")
        << c.arg;
    EXPECT_EQ(r.err, "") << c.arg;
  }
}

// The error is ENODEV, not the ENOENT of a missing directory. As neither directory yields an
// entry, the new catalog is removed and the note is printed.
TEST_F(KolvaneCreate, UnmappedDriveIsASystemError) {
  // a:b has its colon in second place, so it is a drive-relative directory: drive A has no disk.
  const e2e::Result r = run({"a:b", "A:\\"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, std::string(kBanner) +
                       "\nSearching through `a:b':\n"
                       "\nSearching through `A:\\':\n"
                       "\nNote: .\\shaders.txt was not created.\n");
  const std::string no_disk = std::strerror(ENODEV);
  EXPECT_EQ(r.err, "a:b: " + no_disk + "\nA:\\: " + no_disk + "\n");
  EXPECT_FALSE(dir.exists("shaders.txt"));
}

// The letter prefixes fix the order in which the files are read and so the order of the messages.
// z_good.slo comes last to show that the run continues after every refusal. Unreadable files are
// reported on standard output, the other refusals on standard error.
TEST_F(KolvaneCreate, RefusedShadersAreReportedAndSkipped) {
  dir.write("a_bad.slo", "this is not a shader object\n");
  dir.write("b_empty.slo", "");
  dir.write("c_imager.slo", SloBuilder("vignette", SloBuilder::imager).text());
  dir.write("d_untyped.slo", SloBuilder("plain", SloBuilder::untyped).text());
  dir.write("e_scalar.slo", SloBuilder("number", static_cast<SloBuilder::Type>(4)).text());
  SloBuilder bad_param("layered", SloBuilder::surface);
  bad_param.param_float("Ks", 0.5f);
  // The bad parameter stands between two good ones. The whole shader is refused: not even Ks,
  // which was read before it, may reach the catalog.
  bad_param.symbol({.name = "base", .type = 13, .storage = SloBuilder::kParameter});
  bad_param.param_float("after", 1);
  dir.write("f_param.slo", bad_param.text());
  dir.write("g_name.slo", kv::bare_slo("wood#1"));
  dir.write("h_pname.slo", SloBuilder("marble", SloBuilder::surface).param_float("K$").text());
  // Here only the default text cannot be stored. The shader is kept and texname gets an empty
  // text, unlike the two files before it, where a name is at fault and the shader is lost.
  dir.write("i_default.slo", SloBuilder("mapped", SloBuilder::surface)
                                 .param_float("Kd", 0.5f)
                                 .param_string("texname", "C:\\maps\\wood.tex")
                                 .text());
  dir.write("z_good.slo", kv::plastic_slo());
  const e2e::Result r = run({});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, std::string(kBanner) +
                       "\nSearching through current directory:\n"
                       "***\ta_bad.slo: Bad shader file.\n\n"
                       "***\tb_empty.slo: Bad shader file.\n\n"
                       "\tAdded `mapped' from i_default.slo\n"
                       "\tAdded `plastic' from z_good.slo\n");
  EXPECT_EQ(r.err,
            "***\tIllegal shader type `imager' from c_imager.slo (ignored)\n"
            "***\tIllegal shader type `unknown type' from d_untyped.slo (ignored)\n"
            "***\tSupport shader type `scalar' from e_scalar.slo (ignored)\n"
            "***\tIllegal parameter type `surface' from f_param (ignored)\n"
            "***\tShader name `wood#1' from g_name.slo cannot be stored in shaders.txt "
            "(ignored)\n"
            "***\tParameter name `K$' of shader `marble' from h_pname.slo cannot be stored in "
            "shaders.txt (ignored)\n"
            "***\tDefault text `C:\\maps\\wood.tex' of parameter `texname' of shader `mapped' "
            "cannot be stored in shaders.txt (dropped).\n");
  const std::string catalog = crlf(
                                  "(3 \"mapped\")\n"
                                  "(11 \"Kd\" \"0.5\")\n"
                                  "(14 \"texname\" \"\")\n"
                                  "\n") +
                              kPlasticEntry;
  // Eight of the ten files leave no trace; mapped and plastic follow each other in reading order.
  EXPECT_EQ(file("shaders.txt"), catalog);

  // What was written reads back: an update with nothing to change rewrites it unchanged.
  const e2e::Result again = run({"-x", "none"});
  EXPECT_EQ(again.status, 2);  // -x none deletes nothing
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(file("shaders.txt"), catalog);
}

// A shader name that the catalog's bucket refuses (its first character has no slot) ends the
// run with the catalog error; the new catalog, which lacks the shaders still to come, goes.
TEST_F(KolvaneCreate, CatalogErrorLeavesNoCatalog) {
  dir.write("lib/a.slo", kv::bare_slo("alpha"));
  // The bad character comes first in the name. In wood#1 of the previous test it stands later, and
  // there the shader is merely skipped.
  dir.write("lib/b.slo", kv::bare_slo("+beta"));
  dir.write("lib/c.slo", kv::bare_slo("gamma"));
  const e2e::Result r = run({"lib"});
  // Status 1 marks a run that was broken off, in contrast to 2 for one that went on. alpha had
  // been read before the error, yet its entry goes with the file.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "*** Error: bad character found (+) on line 1, column 1 of shaders.txt.\n");
  EXPECT_FALSE(dir.exists("shaders.txt"));
}

// Shaders are matched by the name stored inside them. The second file is called other.slo and
// holds a light, but it still counts as a duplicate of the surface shader plastic. A duplicate is
// not a failure, so the status stays 0.
TEST_F(KolvaneCreate, DuplicatesAcrossDirectoriesKeepTheFirst) {
  dir.write("one/a/plastic.slo", kv::plastic_slo());
  dir.write("two/b/other.slo", kv::bare_slo("plastic", SloBuilder::light));
  const e2e::Result r = run({"one/a", "two/b"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string(kBanner) +
                       "\nSearching through `one/a':\n"
                       "\tAdded `plastic' from plastic.slo\n"
                       "\nSearching through `two/b':\n"
                       "***\tDuplicate shader `plastic' (ignored):\n"
                       "\toriginally from one\\a\\plastic.slo\n"
                       "\tduplicated in two\\b\\other.slo\n"
                       "\n");
  EXPECT_EQ(file("shaders.txt"), kPlasticEntry);
}

// A search that finds nothing to store leaves no shaders.txt, and the note names the place where
// it would have been, including a -d directory. Status 0 or 2 depends on whether something failed:
// a refused shader or an unreadable -a file gives 2, an empty directory does not.
TEST_F(KolvaneCreate, ACatalogWithoutEntriesIsRemovedAgain) {
  dir.write("empty/notes.txt", "x");
  dir.write("refused/imager.slo", SloBuilder("vignette", SloBuilder::imager).text());
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
  };
  const Case cases[] = {
      {{},
       "\nSearching through current directory:\n"
       "***\tNo shader files found.\n"
       "\nNote: .\\shaders.txt was not created.\n",
       "",
       0},
      {{"empty", "refused"},
       "\nSearching through `empty':\n"
       "***\tNo shader files found.\n"
       "\nSearching through `refused':\n"
       "\nNote: .\\shaders.txt was not created.\n",
       "***\tIllegal shader type `imager' from imager.slo (ignored)\n",
       2},
      {{"-d", "out", "empty"},
       "\nSearching through `empty':\n"
       "***\tNo shader files found.\n"
       "\nNote: out\\shaders.txt was not created.\n",
       "",
       0},
      {{"-a", "missing", "empty"},
       "*** Error: couldn't read `.\\missing.slo'\n"
       "\nSearching through `empty':\n"
       "***\tNo shader files found.\n"
       "\nNote: .\\shaders.txt was not created.\n",
       "",
       2},
  };
  dir.mkdir("out");
  for (const Case& c : cases) {
    const e2e::Result r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, kBanner + c.out);
    EXPECT_EQ(r.err, c.err);
    // The cases share one workspace, so this also makes sure that the next case starts without a
    // catalog.
    EXPECT_FALSE(dir.exists("shaders.txt"));
    EXPECT_FALSE(dir.exists("out/shaders.txt"));
  }
}

// When options are given without directories, the working directory is not searched, so
// ignored.slo stays out.
TEST_F(KolvaneCreate, OptionsOnlyWriteReplacementsThenAdditionsAndNoSearch) {
  dir.write("plastic.slo", kv::plastic_slo());
  dir.write("lib/bump.slo", kv::bare_slo("bump", SloBuilder::displacement));
  dir.write("ignored.slo", kv::bare_slo("ignored"));
  const e2e::Result r =
      run({"-a", "plastic.slo", "-x", "gone", "-r", "lib\\bump", "-a", "missing.slo"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, std::string(kBanner) +
                       "*** Can't delete shaders from an empty file!\n"
                       "\tAdding/replacing `bump' from lib\\bump.slo\n"
                       "\tAdded `plastic' from .\\plastic.slo\n"
                       "*** Error: couldn't read `.\\missing.slo'\n");
  // bump precedes plastic because replacements are written before additions, although -a
  // plastic.slo came first among the arguments.
  EXPECT_EQ(file("shaders.txt"), crlf("(2 \"bump\")\n\n") + kPlasticEntry);
}

// Without a directory search, a catalog that received no entry is kept, whereas a search would
// remove it.
TEST_F(KolvaneCreate, OptionsOnlyKeepAnEmptyCatalog) {
  dir.write("imager.slo", SloBuilder("vignette", SloBuilder::imager).text());
  // The source text made from this name has 28 + 1 + 10 = 39 characters, enough for the broken
  // message line; .\imager.slo has 12 and stays on one line.
  const std::string long_dir = "a_directory_with_a_long_name";
  dir.write(long_dir + "/imager.slo", SloBuilder("vignette", SloBuilder::imager).text());
  const e2e::Result r = run({"-a", "missing", "-a", "imager", "-r", long_dir + "\\imager"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, std::string(kBanner) + "*** Error: couldn't read `.\\missing.slo'\n");
  // A source text of more than 30 characters puts "from" on a line of its own.
  EXPECT_EQ(r.err, "***\tIllegal shader type `imager'\n\tfrom " + long_dir +
                       "\\imager.slo (ignored)\n"
                       "***\tIllegal shader type `imager' from .\\imager.slo (ignored)\n");
  // The empty string means that the file exists with no bytes in it; a missing file would read as
  // "(absent)".
  EXPECT_EQ(file("shaders.txt"), "");
}

}  // namespace

// kolvane's long options: --help and --version, the read-only looks --list, --info and --check
// on the examples and on malformed catalogs, their JSON read back with a JSON parser, and the
// DOS-style command line that stays as it was beside them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "kolvane/kolvane_e2e.h"
#include "kolvane/kolvane_terminal.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using kv::run_on_terminal;
using kv::TerminalRun;
using nlohmann::json;

const fs::path kExamples = fs::path(KV_SOURCE_DIR) / "examples";

const char kUsageStart[] =
    "\nusage:  kolvane [-d dir] [-r file] [-a file] [-x shader] dir1 dir2 ...\n";
const char kUsageEnd[] = "\t\tshader from shaders.txt.\n";
const char kTryHelp[] = "Try `kolvane --help' for more information.\n";

// Every regular file under `dir` with its bytes.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    files[fs::relative(entry.path(), dir).string()] = e2e::read_file(entry.path()).value_or("");
  }
  return files;
}

// A workspace holding a copy of the examples.
class Examples : public kv::Workspace {
 public:
  Examples() {
    fs::copy(kExamples, dir.path(), fs::copy_options::recursive);
    fs::remove(fs::path(dir.path()) / "shaders.txt");
  }
};

// The catalog of examples/shaders as --list shows it.
const char kExamplesListed[] =
    "displacement dented\n"
    "    float   Km       \"1\"\n"
    "    float   power    \"\"\n"
    "    point   origin   \"\"\n"
    "    string  mapname  \"dents\"\n"
    "\n"
    "surface plastic\n"
    "    float   Ka             \"1\"\n"
    "    float   Kd             \"0.5\"\n"
    "    float   Ks             \"0.5\"\n"
    "    float   roughness      \"0.1\"\n"
    "    color   specularcolor  \"1,1,1\"\n"
    "    string  texname        \"\"\n"
    "\n"
    "light pointlight\n"
    "    float  intensity   \"1\"\n"
    "    color  lightcolor  \"1,0.9,0.75\"\n"
    "    point  from        \"0,0,0\"\n"
    "\n"
    "volume thickfog\n"
    "    float  distance    \"25\"\n"
    "    color  background  \"\"\n";

// ---- --help and --version -------------------------------------------------------------------

std::string help_text() {
  const e2e::Result r = kv::Workspace().run({"--help"});
  return r.out;
}

TEST(KolvaneHelp, HelpNamesEveryOption) {
  const std::string help = help_text();
  EXPECT_EQ(
      help.rfind("Usage: kolvane [-q] [-d dir] [-r file] [-a file] [-x shader] [dir ...]\n", 0),
      0u);
  for (const char* option :
       {"  -d dir ", "  -r file ", "  -a file ", "  -x shader ", "  -q, --quiet ", "  --refresh ",
        "  --list ", "  --info ", "  --check ", "  --json ", "  --help ", "  --version "}) {
    EXPECT_NE(help.find(std::string("\n") + option), std::string::npos) << option;
  }
  EXPECT_EQ(help.find('\r'), std::string::npos);
}

// --help and --version win wherever they stand among the long options, print on standard
// output, and do nothing else: no banner, no catalog.
TEST(KolvaneHelp, HelpAndVersionAnswerAloneAndDoNothingElse) {
  const std::string help = help_text();
  const std::string version = std::string("kolvane ") + KOLVANE_VERSION + "\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"--help"}, help},
      {{"--version"}, version},
      {{"--list", "--help"}, help},
      {{"--version", "--help"}, version},
      {{"-d", "sub", "--help"}, help},
      {{"shaders", "--info", "--version"}, version},
      {{"--check", "--json", "--help"}, help},  // a misuse beside it does not count
  };
  for (const Case& c : cases) {
    kv::Workspace ws;
    const e2e::Result r = ws.run(c.args);
    EXPECT_EQ(r.status, 0) << c.args[0];
    EXPECT_EQ(r.out, c.out) << c.args[0];
    EXPECT_EQ(r.err, "") << c.args[0];
    EXPECT_TRUE(snapshot(ws.dir.path()).empty()) << c.args[0];
  }
}

// At a terminal the usage waits for Enter; --help does not.
TEST(KolvaneHelp, HelpAtATerminalDoesNotWait) {
  kv::Workspace ws;
  const TerminalRun help = run_on_terminal(ws, {"--help"});
  EXPECT_TRUE(help.ended);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, help_text());

  const TerminalRun waiting = run_on_terminal(ws, {"-?"}, "", std::chrono::seconds(2));
  EXPECT_FALSE(waiting.ended);
  EXPECT_NE(waiting.out.find("Press Enter to continue..."), std::string::npos);
  const TerminalRun answered = run_on_terminal(ws, {"-?"}, "Press Enter to continue...");
  EXPECT_TRUE(answered.ended);
  EXPECT_EQ(answered.status, 1);
}

// ---- The command line beside the long options ---------------------------------------------

// An argument that begins with "--" and is no option gets one line on standard error, before
// anything is printed or written, also at a terminal; a single-dash option that the command line
// refuses first gets the usage.
TEST(KolvaneLongOptions, UnknownOptions) {
  struct Case {
    std::vector<std::string> args;
    std::string named;
  };
  const Case cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"--lis"}, "--lis"},
      {{"--list", "--bogus"}, "--bogus"},
      {{"--info", "x.slo", "--"}, "--"},
      {{"-q", "-d", "out", "dir", "--lsit", "-D"}, "--lsit"},
      {{"--refresh", "--lsit", "-r", "x"}, "--lsit"},
      {{"--list", "-D"}, "-D"},
      {{"--check", "-dx", "--"}, "-dx"},
      {{"-D", "--lsit"}, "-D"},
  };
  for (const Case& c : cases) {
    const kv::Workspace ws;
    const e2e::Result r = ws.run(c.args);
    EXPECT_EQ(r.status, 1) << c.named;
    if (c.named.starts_with("--")) {
      EXPECT_EQ(r.out, "") << c.named;
      EXPECT_EQ(r.err, "kolvane: unknown option `" + c.named + "'; see `kolvane --help'\n");
      EXPECT_FALSE(ws.dir.exists("shaders.txt"));
      continue;
    }
    const std::string start =
        std::string(kv::kBanner) +
        (c.named == "-D" && c.args[0] == "-D" ? ""
                                              : "*** error: illegal option `" + c.named + "'\n") +
        kUsageStart;
    EXPECT_EQ(r.out.substr(0, start.size()), start) << c.named;
    EXPECT_TRUE(r.out.ends_with(kUsageEnd)) << c.named;
    EXPECT_EQ(r.err, "Press Enter to continue...") << c.named;
  }
  const kv::Workspace ws;
  const TerminalRun typo = run_on_terminal(ws, {"--lsit"}, "", std::chrono::seconds(5));
  EXPECT_TRUE(typo.ended);
  EXPECT_EQ(typo.status, 1);
  EXPECT_EQ(typo.out, "kolvane: unknown option `--lsit'; see `kolvane --help'\n");
}

// A long option where the DOS-style command line takes a value, or after an argument it
// refuses, is left to that command line.
TEST(KolvaneLongOptions, TheDosStyleCommandLineDecidesFirst) {
  struct Case {
    std::vector<std::string> args;
    std::string out;  // after the banner
    bool usage;
  };
  const Case cases[] = {
      {{"-x", "--list"}, "*** error: no shader name after `-x'.\n", false},
      {{"-r", "-a", "--help"}, "*** error: no shader file after `-r'.\n", false},
      {{"-D", "x", "--help"}, "", true},
      {{"-dx", "--version"}, "*** error: illegal option `-dx'\n", true},
  };
  for (const Case& c : cases) {
    const e2e::Result r = kv::Workspace().run(c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    const std::string start = std::string(kv::kBanner) + c.out;
    if (c.usage) {
      EXPECT_EQ(r.out.substr(0, start.size() + sizeof kUsageStart - 1), start + kUsageStart);
      EXPECT_EQ(r.err, "Press Enter to continue...");
    } else {
      EXPECT_EQ(r.out, start);
      EXPECT_EQ(r.err, "");
    }
  }
}

TEST(KolvaneLongOptions, MisusesAreDiagnosedOnStandardError) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--json"}, "--json goes with --list or --info"},
      {{"--check", "--json"}, "--json goes with --list or --info"},
      {{"--list", "--check"}, "--list and --check cannot be used together"},
      {{"--info"}, "--info needs a shader file"},
      {{"--list", "shaders"}, "--list takes no directory (`shaders')"},
      {{"--check", "-x", "plastic"}, "-x does not go with --check"},
      {{"--info", "-d", "sub", "x.slo"}, "-d does not go with --info"},
      {{"--list", "-d"}, "-d needs a directory"},
      {{"--list", "-d", "a:b:c"}, "bad path (a:b:c)"},
  };
  for (const Case& c : cases) {
    kv::Workspace ws;
    const e2e::Result r = ws.run(c.args);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.out, "") << c.message;
    EXPECT_EQ(r.err, "kolvane: " + c.message + "\n" + kTryHelp);
    EXPECT_TRUE(snapshot(ws.dir.path()).empty()) << c.message;
  }
}

// Output that does not arrive is no success: a full disk behind standard output.
TEST(KolvaneLongOptions, OutputThatCannotBeWrittenFails) {
  Examples ws;
  ASSERT_EQ(ws.run({"shaders"}).status, 2);  // the imager shader is refused
  for (const std::string args :
       {"--help", "--version", "--list", "--list --json", "--info shaders\\\\dented", "--check"}) {
    e2e::Options o = ws.options({"-c", e2e::kolvane_path() + " " + args + " >/dev/full"});
    const e2e::Result r = e2e::run("/bin/sh", o);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_EQ(r.err, "kolvane: writing to standard output: No space left on device\n") << args;
  }
}

// ---- --list and --check ---------------------------------------------------------------------

TEST(KolvaneList, TheExamplesCatalogAndNothingChanges) {
  Examples ws;
  ASSERT_EQ(ws.run({"shaders"}).status, 2);  // the imager shader is refused
  const auto before = snapshot(ws.dir.path());
  const e2e::Result listed = ws.run({"--list"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.out, kExamplesListed);
  EXPECT_EQ(listed.err, "");
  const e2e::Result checked = ws.run({"--check"});
  EXPECT_EQ(checked.status, 0);
  EXPECT_EQ(checked.out, ".\\shaders.txt: 4 entries, no problems\n");
  EXPECT_EQ(checked.err, "");
  EXPECT_EQ(ws.run({"--info", "shaders\\plastic", "extras.glossy", "nosuch"}).status, 1);
  EXPECT_EQ(ws.run({"--list", "--json"}).status, 0);
  EXPECT_EQ(snapshot(ws.dir.path()), before);  // no backup, no temporary file, no new catalog
}

TEST(KolvaneList, DestinationDirectory) {
  Examples ws;
  ASSERT_EQ(ws.run({"-d", "sub\\cat", "shaders"}).status, 1);  // no such directory yet
  ws.dir.mkdir("sub/cat");
  ASSERT_EQ(ws.run({"-d", "sub\\cat", "shaders"}).status, 2);
  for (const std::string dest : {"sub\\cat", "sub\\cat\\", "sub/cat"}) {
    const e2e::Result r = ws.run({"--list", "-d", dest});
    EXPECT_EQ(r.status, 0) << dest;
    EXPECT_EQ(r.out, kExamplesListed) << dest;
  }
  const e2e::Result checked = ws.run({"-d", "sub\\cat", "--check"});
  EXPECT_EQ(checked.out, "sub\\cat\\shaders.txt: 4 entries, no problems\n");
  for (const char* mode : {"--list", "--check"}) {
    const e2e::Result none = ws.run({mode});
    EXPECT_EQ(none.status, 1) << mode;
    EXPECT_EQ(none.out, "") << mode;
    EXPECT_EQ(none.err, "kolvane: .\\shaders.txt: No such file or directory\n") << mode;
  }
}

// Each catalog as --check reports it (standard output) and as --list shows it: its entries on
// standard output, the reader's problems on standard error, nothing listed after an error.
TEST(KolvaneCheck, MalformedCatalogs) {
  struct Case {
    const char* what;
    std::string catalog;
    std::string check_out;
    std::string list_out;
    std::string list_err;
  };
  const Case cases[] = {
      {"empty", "", ".\\shaders.txt: 0 entries, no problems\n", "", ""},
      {"syntax error",
       kv::crlf("(3 \"plastic\")\n(11 \"Ks\" \"1\")\n\n(1 \"spot\")\n(11 \"Ks\")\n\n"),
       ".\\shaders.txt:5:10: syntax error\n"
       ".\\shaders.txt: 1 entry, 1 problem\n",
       "", ".\\shaders.txt:5:10: syntax error\n"},
      {"invalid character", "(3 \"pl:astic\")\n\n",
       ".\\shaders.txt:1:7: invalid character\n"
       ".\\shaders.txt: 0 entries, 1 problem\n",
       "", ".\\shaders.txt:1:7: invalid character\n"},
      {"parameter type", "(3 \"plastic\")\n(16 \"Ka\" \"1\")\n\n",
       ".\\shaders.txt:2:14: Nonexistant parameter type \"16\"\n"
       ".\\shaders.txt: 0 entries, 1 problem\n",
       "", ".\\shaders.txt:2:14: Nonexistant parameter type \"16\"\n"},
      {"passed over and refused by an update",
       kv::crlf("(3 \"plastic\")\n(11 \"Ks\" \"1\")\n\n"
                "(7 \"weird\")\n(11 \"x\" \"1\")\n\n"
                "(1 \"plastic\")\n\n"
                "(3 \"+x\")\n\n"
                "(5 \"later\")\n(15 \"K d\" \"a  b\")\n\n"
                "\n"
                "(2 \"lost\")\n\n"),
       ".\\shaders.txt:4:2: Shader type \"7\" from `shaders.txt' is out of range (ignored).\n"
       ".\\shaders.txt:7:1: Duplicate shader `plastic' (ignored), first on line 1\n"
       ".\\shaders.txt:9:5: bad character found (+)\n"
       ".\\shaders.txt:15: text from this line on is not part of the catalog\n"
       ".\\shaders.txt: 4 entries, 4 problems\n",
       "surface plastic\n"
       "    float  Ks  \"1\"\n"
       "\n"
       "light plastic\n"
       "\n"
       "surface +x\n"
       "\n"
       "reserved later\n"
       "    reserved  Kd  \"a  b\"\n",
       ".\\shaders.txt:4:2: Shader type \"7\" from `shaders.txt' is out of range (ignored).\n"
       ".\\shaders.txt:15: text from this line on is not part of the catalog\n"},
      {"text behind a Ctrl-Z", kv::crlf("(1 \"spot\")\n\n") + "\x1a\r\n(2 \"lost\")\n\n",
       ".\\shaders.txt:4: text from this line on is not part of the catalog\n"
       ".\\shaders.txt: 1 entry, 1 problem\n",
       "light spot\n", ".\\shaders.txt:4: text from this line on is not part of the catalog\n"},
      {"a Ctrl-Z with blanks behind it", kv::crlf("(1 \"spot\")\n\n") + "\x1a \r\n\x1a",
       ".\\shaders.txt: 1 entry, no problems\n", "light spot\n", ""},
  };
  for (const Case& c : cases) {
    kv::Workspace ws;
    ws.dir.write("shaders.txt", c.catalog);
    const e2e::Result checked = ws.run({"--check"});
    EXPECT_EQ(checked.out, c.check_out) << c.what;
    EXPECT_EQ(checked.err, "") << c.what;
    EXPECT_EQ(checked.status, c.check_out.ends_with("no problems\n") ? 0 : 1) << c.what;
    const e2e::Result listed = ws.run({"--list"});
    EXPECT_EQ(listed.out, c.list_out) << c.what;
    EXPECT_EQ(listed.err, c.list_err) << c.what;
    int list_status = c.list_out.empty() && !c.list_err.empty() ? 1 : 0;
    // Text behind the catalog's end is shown as unread, after the entries, with status 2.
    if (c.list_err.ends_with("is not part of the catalog\n")) list_status = 2;
    EXPECT_EQ(listed.status, list_status) << c.what;
    EXPECT_EQ(snapshot(ws.dir.path()),
              (std::map<std::string, std::string>{{"shaders.txt", c.catalog}}))
        << c.what;
  }
}

// ---- --info ---------------------------------------------------------------------------------

// Each file as -a would read it: its entry, or on standard error the message of the run (and
// the shader reader's report, where there is one).
TEST(KolvaneInfo, EntriesAndRefusals) {
  Examples ws;
  ws.dir.write("bad.slo", "not a shader\n");
  ws.dir.write("colon.slo", SloBuilder("colon", SloBuilder::light)
                                .param_string("map", "c:\\maps")
                                .param_float("Kd", 0.25f)
                                .text());
  ws.dir.write("plus.slo", kv::bare_slo("+plus"));
  ws.dir.write("hash.slo", kv::bare_slo("wood#1"));
  struct Case {
    std::string arg;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"shaders/thickfog.slo",
       "volume thickfog\n"
       "    float  distance    \"25\"\n"
       "    color  background  \"\"\n",
       ""},
      {"extras.glossy",
       "surface glossy\n"
       "    float   Ks             \"0.75\"\n"
       "    float   sharpness      \"0.05\"\n"
       "    color   specularcolor  \"1,1,1\"\n"
       "    string  envname        \"studio\"\n",
       ""},
      {"colon",
       "light colon\n"
       "    string  map  \"\"\n"
       "    float   Kd   \"0.25\"\n",
       "***\tDefault text `c:\\maps' of parameter `map' of shader `colon' cannot be stored in "
       "shaders.txt (dropped).\n"},
      {"shaders\\vignette.slo", "",
       "***\tIllegal shader type `imager' from shaders\\vignette.slo (ignored)\n"},
      {"nosuch.slo", "",
       "*** Error: couldn't read `.\\nosuch.slo'\n\tSlo_OpenFile: nosuch: not found\n"},
      {"bad.slo", "",
       "*** Error: couldn't read `.\\bad.slo'\n\tSlo_GetDefFile: bad: bad shader header\n"},
      {"plus", "", "*** Error: bad character found (+) in .\\plus.slo\n"},
      {"hash", "",
       "***\tShader name `wood#1' from .\\hash.slo cannot be stored in shaders.txt (ignored)\n"},
      {"shaders\\", "", "*** error: `shaders\\' is an illegal filename.  Ignored.\n"},
      {"a:b:c", "", "*** error: bad path (a:b:c)\n"},
  };
  const auto before = snapshot(ws.dir.path());
  std::vector<std::string> all = {"--info"};
  std::string all_out;
  std::string all_err;
  for (const Case& c : cases) {
    const e2e::Result r = ws.run({"--info", c.arg});
    EXPECT_EQ(r.out, c.out) << c.arg;
    EXPECT_EQ(r.err, c.err) << c.arg;
    EXPECT_EQ(r.status, c.out.empty() ? 1 : 0) << c.arg;
    all.push_back(c.arg);
    if (!c.out.empty()) all_out += (all_out.empty() ? "" : "\n") + c.out;
    all_err += c.err;
  }
  // Several files: the entries one after the other, the refusals among them.
  const e2e::Result r = ws.run(all);
  EXPECT_EQ(r.out, all_out);
  EXPECT_EQ(r.err, all_err);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(snapshot(ws.dir.path()), before);
}

// Two files of one shader name are two entries: each file is read anew.
TEST(KolvaneInfo, FilesOfOneShaderNameAreEachReadAnew) {
  Examples ws;
  const e2e::Result r = ws.run({"--info", "shaders\\plastic", "revised\\plastic"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\"0.5\""), std::string::npos);
  EXPECT_NE(r.out.find("tint"), std::string::npos);
}

// ---- JSON -----------------------------------------------------------------------------------

struct Param {
  int type;
  std::string type_name;
  std::string name;
  std::string default_text;
};
struct Shader {
  int type;
  std::string type_name;
  std::string name;
  std::vector<Param> params;
};

void expect_shader(const json& got, const Shader& want) {
  SCOPED_TRACE(want.name);
  EXPECT_EQ(got.at("type"), want.type);
  EXPECT_EQ(got.at("type_name"), want.type_name);
  EXPECT_EQ(got.at("name"), want.name);
  ASSERT_EQ(got.at("parameters").size(), want.params.size());
  for (std::size_t i = 0; i < want.params.size(); ++i) {
    const json& p = got.at("parameters")[i];
    EXPECT_EQ(p.at("type"), want.params[i].type);
    EXPECT_EQ(p.at("type_name"), want.params[i].type_name);
    EXPECT_EQ(p.at("name"), want.params[i].name);
    EXPECT_EQ(p.at("default"), want.params[i].default_text);
  }
}

// The catalog is written from the table, in the writer's form with CR LF; --list --json reads
// back to the same table, every code and its word.
TEST(KolvaneJson, ListReadsBackAsTheCatalog) {
  const std::vector<Shader> shaders = {
      {1, "light", "spot", {{11, "float", "intensity", "1"}, {12, "color", "lightcolor", "1,1,1"}}},
      {2, "displacement", "dents", {{13, "point", "origin", ""}}},
      {3, "surface", "paper", {{14, "string", "texname", "a b  c"}}},
      {4, "volume", "fog", {}},
      {5, "reserved", "(odd)+,-.", {{15, "reserved", "_x9", "()+,-._ 0123456789"}}},
  };
  std::string catalog;
  for (const Shader& s : shaders) {
    catalog += "(" + std::to_string(s.type) + " \"" + s.name + "\")\n";
    for (const Param& p : s.params) {
      catalog += "(" + std::to_string(p.type) + " \"" + p.name + "\" \"" + p.default_text + "\")\n";
    }
    catalog += "\n";
  }
  kv::Workspace ws;
  ws.dir.write("shaders.txt", kv::crlf(catalog));
  const e2e::Result r = ws.run({"--list", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json got = json::parse(r.out);
  ASSERT_TRUE(got.is_array());
  ASSERT_EQ(got.size(), shaders.size());
  for (std::size_t i = 0; i < shaders.size(); ++i) expect_shader(got[i], shaders[i]);
  EXPECT_EQ(json::parse(ws.run({"--list", "--json"}).out), got);

  ws.dir.write("shaders.txt", "");
  EXPECT_EQ(json::parse(ws.run({"--list", "--json"}).out), json::array());
}

// --info --json shows the entry that -a writes into a catalog: the same as --list --json of
// that catalog, with the file it came from.
TEST(KolvaneJson, InfoIsWhatTheCatalogWouldHold) {
  Examples ws;
  ws.dir.write("colon.slo",
               SloBuilder("colon", SloBuilder::light).param_string("map", "c:\\maps").text());
  const std::vector<std::string> files = {"shaders\\dented", "extras.spotlight", "colon"};
  std::vector<std::string> args = {"--info", "--json"};
  args.insert(args.end(), files.begin(), files.end());
  const e2e::Result info = ws.run(args);
  ASSERT_EQ(info.status, 0) << info.err;
  json got = json::parse(info.out);
  std::vector<std::string> add;
  for (const std::string& f : files) add.insert(add.end(), {"-a", f});
  ASSERT_EQ(ws.run(add).status, 2);  // colon's default is written empty
  const json catalog = json::parse(ws.run({"--list", "--json"}).out);
  ASSERT_EQ(got.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(got[i].at("file"), files[i]);
    got[i].erase("file");
  }
  EXPECT_EQ(got, catalog);
}

// Names of files and shaders may hold any byte: the JSON is pure ASCII and parses, valid UTF-8
// comes back as it was and any other byte as U+FFFD.
TEST(KolvaneJson, BytesOutsideAsciiInInfo) {
  kv::Workspace ws;
  ws.dir.write("caf\xc3\xa9.slo", kv::bare_slo("cafe"));
  ws.dir.write("odd.slo", kv::bare_slo("odd\xff"));
  ws.dir.write("str.slo",
               SloBuilder("str", SloBuilder::surface).param_string("s", "\xc3\xa9\xff").text());
  const e2e::Result r = ws.run({"--info", "--json", "caf\xc3\xa9.slo", "odd", "str", "x\xfe\xff"});
  EXPECT_EQ(r.status, 1);
  for (char c : r.out) EXPECT_EQ(static_cast<unsigned char>(c) & 0x80, 0) << r.out;
  const json got = json::parse(r.out);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].at("file"), "caf\xc3\xa9.slo");
  EXPECT_EQ(got[0].at("name"), "cafe");
  EXPECT_EQ(got[1].at("file"), "odd");
  EXPECT_EQ(got[1].at("error"),
            "Shader name `odd\xef\xbf\xbd' from .\\odd.slo cannot be stored in shaders.txt "
            "(ignored)");
  EXPECT_EQ(got[2].at("parameters")[0].at("default"), "");
  EXPECT_EQ(got[3].at("file"), "x\xef\xbf\xbd\xef\xbf\xbd");
  EXPECT_EQ(got[3].at("error").get<std::string>().rfind("Error: couldn't read `.\\x", 0), 0u);
}

}  // namespace

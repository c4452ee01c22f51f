// Shader files and shader libraries: opening by name, the library header and directory, and the
// stream operations.
#include "tg/slolib.h"

#include <cstdio>

#include "tg/tgshader.h"
#include "tg_fixture.h"

namespace {

// A library: header "SLOB" + offset, members, then the directory at that offset.
struct Member {
  // Four characters with the dot, such as ".slo"; the offset digits follow it directly, so another
  // length would shift every later field of the entry.
  std::string kind;
  std::string name;
  std::string text;
};

// Zero-padded to the eight digits an offset field holds: 13 becomes "0000000d".
std::string hex8(long v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08lx", v);
  return buf;
}

// Builds the bytes in one pass: an entry's offset is the header length plus the text gathered so
// far, so it must be taken before the member's own text is appended. For kMembers the texts take
// 11, 16, 10 and 11 bytes, which puts the directory at 13 + 48 = 61, written "0000003d". An empty
// `end` leaves the directory without its closing line.
std::string library(const std::vector<Member>& members, const std::string& magic = "SLOB",
                    const std::string& end = "SLOE\n") {
  std::string body;
  std::string directory;
  // Magic, eight hex digits and the line end make 13 bytes. The sum assumes a four-character
  // `magic`; with another length all offsets would be wrong.
  const std::size_t header = 4 + 8 + 1;
  for (const Member& m : members) {
    directory += m.kind + hex8(static_cast<long>(header + body.size())) + m.name + "\n";
    body += m.text;
  }
  return magic + hex8(static_cast<long>(header + body.size())) + "\n" + body + directory + end;
}

// The two "beta" entries differ only in kind, with the ".sli" one first, so a search by name alone
// would return the wrong text. "Gamma" has a capital to show that case counts.
const std::vector<Member> kMembers = {
    {".slo", "alpha", "alpha text\n"},
    {".sli", "beta", "beta other kind\n"},
    {".slo", "beta", "beta text\n"},
    {".slo", "Gamma", "gamma text\n"},
};

class TgShaders : public TgTest {
 protected:
  // The base SetUp comes first, because it enters the empty directory and clears the environment
  // that TgInitialize would otherwise read configuration from. TgInitialize also switches the
  // default open mode to binary, which the CR LF check below relies on.
  void SetUp() override {
    TgTest::SetUp();
    TgInitialize();
    TgShaderInit();
  }
  // The first line of the shader `name` opens at, or the status.
  std::string first_line(const char* name, TgStatus expect = TgOk) {
    // Starts as null so that a failed open can be seen to leave it untouched.
    dos::File* f = nullptr;
    const TgStatus status = ShaderOpen(name, &f, ".slo");
    EXPECT_EQ(status, expect) << name;
    if (status != TgOk) {
      EXPECT_EQ(f, nullptr) << name;
      return "(none)";
    }
    char line[200];
    std::string text = TgShaderGetS(f, line, sizeof line) == TgOk ? line : "(eof)";
    EXPECT_EQ(TgShaderClose(f), TgOk);
    return text;
  }
};

TEST_F(TgShaders, PlainNamesAlongTheShaderPath) {
  dir.write("plastic.slo", "plastic here\r\n");
  dir.write("lib/wood.slo", "wood in lib\n");
  dir.write("lib/a_very_long_shader_name.slo", "long\n");
  EXPECT_EQ(first_line("plastic"), "plastic here\r\n");  // untranslated: the CR stays
  // The file lies only in lib, which is not yet on the path.
  EXPECT_EQ(first_line("wood", TgErrNotFound), "(none)");
  // The "&" is replaced by ".;." and the colon becomes ";", so lib is searched first and the
  // current directory still is, as the repeated "plastic" lookup shows.
  ASSERT_EQ(TgShaderPathChange("lib:&"), TgOk);
  EXPECT_STREQ(TgShaderPathInForce(), "lib;.;.");
  EXPECT_EQ(first_line("wood"), "wood in lib\n");
  EXPECT_EQ(first_line("plastic"), "plastic here\r\n");
  EXPECT_EQ(first_line("a_very_long_shader_name"), "long\n");
  // A name with a directory is opened as it stands, without the path.
  ASSERT_EQ(TgShaderPathChange("nowhere"), TgOk);
  EXPECT_EQ(first_line("lib/wood"), "wood in lib\n");
  EXPECT_EQ(first_line("wood", TgErrNotFound), "(none)");
}

TEST_F(TgShaders, LibraryMembers) {
  dir.write("shaders.slb", library(kMembers));
  EXPECT_EQ(first_line("shaders.alpha"), "alpha text\n");
  EXPECT_EQ(first_line("shaders.beta"), "beta text\n");  // the ".sli" entry passed over
  EXPECT_EQ(first_line("shaders.Gamma"), "gamma text\n");
  EXPECT_EQ(first_line("shaders.gamma", TgErrNotFound), "(none)");
  EXPECT_EQ(first_line("shaders.delta", TgErrNotFound), "(none)");
  EXPECT_EQ(first_line("missing.alpha", TgErrNotFound), "(none)");
  // Any "." makes a library reference, split at the last one.
  dir.write("sub.d/plain.slo", "plain\n");
  // The last "." splits this into library "sub" and member "d/plain", so the plain file just
  // written is never considered.
  EXPECT_EQ(first_line("sub.d/plain", TgErrNotFound), "(none)");
  dir.write("sub.d/lib.slb", library(kMembers));
  // Here the last "." leaves "sub.d/lib" as the library and "alpha" as the member.
  EXPECT_EQ(first_line("sub.d/lib.alpha"), "alpha text\n");
}

// A library name is looked up as a "/shaderlib/<name>" default or along the shader path. Neither
// configured file lies on "nowhere;libs", so "conf" and "drv" can only come from the defaults,
// while "found" has no default and needs the path.
TEST_F(TgShaders, LibraryFilesConfiguredOrAlongThePath) {
  dir.write("libs/found.slb", library(kMembers));
  dir.write("elsewhere/configured.slb", library({{".slo", "alpha", "configured\n"}}));
  dir.write("drive/on_x.slb", library({{".slo", "alpha", "on drive x\n"}}));
  // Makes drive x: stand for a host directory; the fixture restores this variable afterwards.
  set_env("DOS_DRIVE_X", dir / "drive");
  scan("/shaderlib/conf elsewhere/configured.slb\n/shaderlib/drv x:\\on_x.slb\n");
  ASSERT_EQ(TgShaderPathChange("nowhere;libs"), TgOk);
  EXPECT_EQ(first_line("found.alpha"), "alpha text\n");
  EXPECT_EQ(first_line("conf.alpha"), "configured\n");
  EXPECT_EQ(first_line("drv.alpha"), "on drive x\n");
}

struct LibCase {
  const char* what;
  std::string bytes;
  const char* shader;
  TgStatus status;
  // Compared only when `status` is TgOk; the failing cases leave it empty.
  const char* line;
};

// Most cases put the directory at 0000000d, right behind the header, and give the member offset 0,
// so a successful open reads back the header line itself. With CR LF the stored name is "zeta"
// plus a CR and does not match, yet "SLOE" with a CR still ends the search: the status is
// TgErrNotFound, not TgErrEndOfFile.
TEST_F(TgShaders, LibraryFormat) {
  const std::string entries = ".slo0000000dzeta\nSLOE\n";  // zeta's text at 13
  const LibCase cases[] = {
      {"SLOB", "SLOB00000017\nzeta text\n" + entries, "zeta", TgOk, "zeta text\n"},
      {"SLOL", "SLOL00000017\nzeta text\n" + entries, "zeta", TgOk, "zeta text\n"},
      {"hex forms", "SLOL  0x17  \nzeta text\n" + entries, "zeta", TgOk, "zeta text\n"},
      {"bad magic", "SLOX00000017\nzeta text\n" + entries, "zeta", TgErrNotLibrary, ""},
      {"short header", "SLO\n", "zeta", TgErrNotLibrary, ""},
      {"empty file", "", "zeta", TgErrEndOfFile, ""},
      {"negative directory", "SLOB-0000001\n", "zeta", TgErrBadOffset, ""},
      {"negative member", "SLOB0000000d\n.slo-0000001zeta\nSLOE\n", "zeta", TgErrBadOffset, ""},
      {"short entry of the kind", "SLOB0000000d\n.slo0000000\nSLOE\n", "zeta", TgErrBadOffset, ""},
      {"short entry of another kind", "SLOB0000000d\n.sli\n.slo00000000zeta\nSLOE\n", "zeta", TgOk,
       "SLOB0000000d\n"},
      {"empty name", "SLOB0000000d\n.slo00000000\nSLOE\n", "", TgOk, "SLOB0000000d\n"},
      {"empty name is no other name", "SLOB0000000d\n.slo00000000\nSLOE\n", "zeta", TgErrNotFound,
       ""},
      {"CR LF entry", "SLOB0000000d\n.slo00000000zeta\r\nSLOE\r\n", "zeta", TgErrNotFound, ""},
      {"no SLOE", "SLOB0000000d\n.slo00000000other\n", "zeta", TgErrEndOfFile, ""},
      {"SLOE ends the search", "SLOB0000000d\nSLOE\n.slo00000000zeta\n", "zeta", TgErrNotFound, ""},
      {"directory at the start", "SLOB00000000\n.slo00000000zeta\nSLOE\n", "zeta", TgOk,
       "SLOB00000000\n"},
  };
  for (const LibCase& c : cases) {
    dir.write("case.slb", c.bytes);
    // An empty `shader` gives "case.", a reference to the member with the empty name.
    const std::string name = std::string("case.") + c.shader;
    EXPECT_EQ(first_line(name.c_str(), c.status), c.status == TgOk ? c.line : "(none)") << c.what;
  }
}

TEST_F(TgShaders, LongLibraryLinesSplit) {
  // 140 characters a line: a longer entry's tail is read as an entry of its own.
  const std::string name(140 - 12, 'n');
  // Kind and offset take 12 characters, so 128 n's fill the line to 140 and the "x" falls to the
  // next read. That tail has no ".slo" kind and is passed over; the last entry is a real member
  // named "x", which must not be taken for the long name's end.
  const std::string lib = "SLOB0000000d\n.slo00000000" + name + "x\n.slo00000000x\nSLOE\n";
  dir.write("long.slb", lib);
  EXPECT_EQ(first_line(("long." + name + "x").c_str(), TgErrNotFound), "(none)");
  EXPECT_EQ(first_line(("long." + name).c_str()), "SLOB0000000d\n");
}

// The offset is the eight characters behind the first four, read as hex with optional blanks, sign
// and "0x". Reading stops at the first other character ("12zz3456" gives 0x12), a ninth digit is
// ignored, no digits give 0, and values above INT32_MAX are held there.
TEST_F(TgShaders, LineOffsets) {
  const std::pair<const char*, long> cases[] = {
      {"SLOB00000040", 0x40},         {"SLOB-0000001", -1},
      {"SLOBffffffff", INT32_MAX},    {"SLOB80000000", INT32_MAX},
      {"SLOB7fffffff", INT32_MAX},    {"SLOB  0x1f  ", 0x1f},
      {"SLOB12zz3456", 0x12},         {"SLOB", 0},
      {"SLOB000000401", 0x40},        {".slo\t+10name", 0x10},
      {".slo-800000000", -0x8000000},
  };
  for (const auto& [line, offset] : cases) EXPECT_EQ(tg_line_offset(line), offset) << line;
}

TEST_F(TgShaders, LibraryStreamOperations) {
  dir.write("bytes.slb", "0123456789");
  dos::File* f = nullptr;
  ASSERT_EQ(TgShaderLibOpen("bytes.slb", 1, &f), TgOk);
  // Origin 1 is from the end, 2 from the current position.
  ASSERT_EQ(TgShaderLibSeek(f, 1, -3), TgOk);
  EXPECT_EQ(TgShaderLibTell(f), 7);
  // Position 2 from the start, then 3 further, gives 5.
  ASSERT_EQ(TgShaderLibSeek(f, 0, 2), TgOk);
  ASSERT_EQ(TgShaderLibSeek(f, 2, 3), TgOk);
  EXPECT_EQ(TgShaderLibTell(f), 5);
  // Room for three characters and the NUL, so the read from position 5 stops at "567".
  char line[4];
  ASSERT_EQ(TgShaderLibGetS(f, line, sizeof line), TgOk);
  EXPECT_STREQ(line, "567");
  // A position before the start and an unknown origin are both refused with the same status.
  EXPECT_EQ(TgShaderLibSeek(f, 0, -1), TgErrFileOp);
  EXPECT_EQ(TgShaderLibSeek(f, 3, 0), TgErrFileOp);
  ASSERT_EQ(TgShaderLibSeek(f, 1, 0), TgOk);
  EXPECT_EQ(TgShaderLibGetS(f, line, sizeof line), TgErrEndOfFile);
  EXPECT_EQ(TgShaderLibClose(f), TgOk);
}

}  // namespace

namespace {

// The whole directory of a library, as the search and --info take it: every member of the kind
// in order (others passed over), each at the offset its entry gives, or the status of the damage.
TEST(ShaderLibDirectory, EveryMemberOfTheKindInOrder) {
  struct Case {
    const char* what;
    std::string bytes;
    TgStatus status;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"members of two kinds", library(kMembers), TgOk, {"alpha", "beta", "Gamma"}},
      {"no member", library({}), TgOk, {}},
      {"no SLOE line", library(kMembers, "SLOB", ""), TgErrEndOfFile, {}},
      {"an entry too short", "SLOB0000000d\n.slo0000000\nSLOE\n", TgErrBadOffset, {}},
      {"a short entry of another kind", "SLOB0000000d\n.sli\nSLOE\n", TgOk, {}},
      {"a negative offset", "SLOB0000000d\n.slo-0000001x\nSLOE\n", TgErrBadOffset, {}},
      {"an empty name", "SLOB0000000d\n.slo0000000d\nSLOE\n", TgOk, {""}},
  };
  for (const Case& c : cases) {
    dos::File* f = dos::memopen(c.bytes, "rb");
    // Must come before the directory read, which goes on from the stream this call has positioned.
    // Every case has a sound header, so a failure status can only come from the directory.
    ASSERT_EQ(ShaderLibReadHeader(f), TgOk) << c.what;
    std::vector<ShaderLibMember> members;
    EXPECT_EQ(ShaderLibReadDirectory(f, ".slo", members), c.status) << c.what;
    // After a failure the contents of `members` are left unchecked.
    if (c.status == TgOk) {
      std::vector<std::string> names;
      std::vector<long> offsets;
      for (const ShaderLibMember& m : members) {
        names.push_back(m.name);
        offsets.push_back(m.offset);
      }
      EXPECT_EQ(names, c.names) << c.what;
      // Each offset is where the member's text begins.
      if (names.size() == 3) {
        // The texts begin at 13, 24, 40 and 50; 24 belongs to the ".sli" member, which is skipped
        // but still takes up its 16 bytes.
        EXPECT_EQ(offsets, (std::vector<long>{13, 40, 50}));
      }
    }
    dos::fclose(f);
  }
}

}  // namespace

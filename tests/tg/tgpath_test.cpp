// Search paths: the colon rule, the substitutions, and opening along a path or directly.
#include "tg/tgpath.h"

#include "tg_fixture.h"

namespace {

using TgSearchPath = TgTest;

// An unescaped colon separates directories and a backslash before it keeps it, so "C:\dir" falls
// apart into "C" and "\dir" while "C\:\dir" stays whole. A colon at the very start is left alone.
// "*" does not protect a colon: "a*:b" becomes "a**;b".
TEST_F(TgSearchPath, ColonRule) {
  const std::pair<const char*, const char*> cases[] = {
      {"a:b", "a;b"},
      {"a;b", "a;b"},
      {"C\\:\\dir", "C:\\dir"},
      {"C:\\dir", "C;\\dir"},
      {":abc", ":abc"},
      {"\\:abc", ":abc"},
      {"a::b", "a;;b"},
      {"a\\::b", "a:;b"},
      {"a:", "a;"},
      {"C\\:\\shaders:D\\:\\more", "C:\\shaders;D:\\more"},
      {"", ""},
      // "*" pairs stay as they are; a lone "*" becomes a pair.
      {"a*;b", "a*;b"},
      {"*&*@**", "*&*@**"},
      {"a*b", "a**b"},
      {"a*", "a**"},
      {"a*:b", "a**;b"},
      {"a*;:b", "a*;;b"},
      {"C\\:\\;D\\:\\x", "C:\\;D:\\x"},  // a backslash before ";" stays a separator's
  };
  for (const auto& [list, converted] : cases) {
    EXPECT_EQ(tg_convert_path_list(list), converted) << "list: " << list;
  }
}

// The two paths a TgPath holds before the change, the list passed in, and the path in force
// afterwards.
struct ChangeCase {
  const char* standard;  // nullptr: none
  const char* in_force;  // nullptr: none
  const char* list;
  const char* result;
};

// "&" stands for the path in force and "@" for the standard path, and one marker at most is
// replaced: "&;@" becomes "old;@". A marker without a value stays as text and leaves the turn to
// the other, so with no path in force "&;@" becomes "&;std". "*&" and "*@" are escaped and do not
// count.
TEST_F(TgSearchPath, OneSubstitutionAChange) {
  const ChangeCase cases[] = {
      {"std", "old", "&;@", "old;@"},           {"std", nullptr, "&;@", "&;std"},
      {"std", "old", "x;@;@", "x;std;@"},       {"std", "old", "&;&", "old;&"},
      {nullptr, "old", "@;x", "@;x"},           {nullptr, nullptr, "&;@", "&;@"},
      {"std", "old", "C\\:\\x:&", "C:\\x;old"}, {"std", "old", "plain", "plain"},
      {"s\\:1", "old", "@", "s\\:1"},  // the stored standard path is not converted again
      {"std", "old", "a*&b;&", "a*&b;old"},     {"std", "old", "*@;@", "*@;std"},
      {"std", "o*;d", "&;x", "o*;d;x"},
  };
  for (const ChangeCase& c : cases) {
    TgPath p;
    // A null leaves the field unset, which differs from an empty path: an unset one cannot be
    // substituted.
    if (c.standard) p.standard = c.standard;
    if (c.in_force) p.path = c.in_force;
    ASSERT_EQ(TgPathChange(&p, c.list), TgOk);
    EXPECT_EQ(p.path.value_or("(none)"), c.result) << "list: " << c.list;
  }
}

struct InitCase {
  const char* config;
  const char* standard;
  const char* path;
};

// Without "/shaderpath" the path is "." followed by the standard path, and that same default is
// what "&" stands for: "&;/extra" gives ".;/std;/extra". Markers within the standard path are kept
// as they are, even once it has been inserted.
TEST_F(TgSearchPath, InitFromTheConfiguration) {
  const InitCase cases[] = {
      {"", ".", ".;."},
      {"/standardshaderpath C\\:\\shaders:D\\:\\more\n", "C:\\shaders;D:\\more",
       ".;C:\\shaders;D:\\more"},
      {"/standardshaderpath /std\n/shaderpath &;/extra\n", "/std", ".;/std;/extra"},
      {"/standardshaderpath /std\n/shaderpath /mine;@\n", "/std", "/mine;/std"},
      {"/shaderpath /only\n", ".", "/only"},
      {"/standardshaderpath @/std&\n", "@/std&", ".;@/std&"},
  };
  for (const InitCase& c : cases) {
    // Each case needs its own state, or keys scanned for an earlier case would still be found
    // here.
    TgState fresh;
    TgState::Scope use_fresh(fresh);
    // Must come before TgPathInit, which takes both paths from the defaults and falls back on its
    // "." argument for the standard one.
    scan(c.config);
    TgPath p;
    p.path_key = "/shaderpath";
    p.standard_key = "/standardshaderpath";
    TgPathInit(&p, ".");
    EXPECT_EQ(p.standard.value_or("(none)"), c.standard) << c.config;
    EXPECT_EQ(p.path.value_or("(none)"), c.path) << c.config;
  }
}

class TgPathOpen : public TgTest {
 protected:
  std::string open_read(TgPath& p, const char* name, TgStatus expect = TgOk) {
    // With a null start, a failed open that left the pointer alone would go unnoticed.
    dos::File* f = reinterpret_cast<dos::File*>(&p);  // must be overwritten
    EXPECT_EQ(TgPathFOpen(&p, name, kTgRead, &f), expect) << name;
    if (f == nullptr) return "(none)";
    std::string text = slurp(f);
    dos::fclose(f);
    return text;
  }
  // Sets the path directly, without TgPathChange, so the list must already use ";" and gets no
  // substitution.
  static TgPath path(const char* list) {
    TgPath p;
    p.path = list;
    return p;
  }
};

TEST_F(TgPathOpen, TriesEachDirectoryInTurn) {
  // Makes directory a exist without the shader, so the search has to go on past it.
  dir.write("a/only_b_not", "");
  dir.write("b/shader.slo", "in b");
  dir.write("c/shader.slo", "in c");
  // This file would be found if an empty element meant the current directory. The first path has
  // several empty elements and still has to give "in b"; only "." reaches this one.
  dir.write("shader.slo", "here");
  TgPath p = path(";;a;;b;c;");
  EXPECT_EQ(open_read(p, "shader.slo"), "in b");
  p = path(".;b");
  EXPECT_EQ(open_read(p, "shader.slo"), "here");
  p = path("a");
  EXPECT_EQ(open_read(p, "shader.slo", TgErrNotFound), "(none)");
  // A path of nothing but empty elements is in force and yet names no directory, so the search
  // fails instead of trying the bare name.
  for (const char* empty : {"", ";", ";;;"}) {
    p = path(empty);
    EXPECT_EQ(open_read(p, "shader.slo", TgErrNotFound), "(none)") << "path: " << empty;
  }
}

TEST_F(TgPathOpen, EscapedCharactersBelongToTheirDirectory) {
  dir.write("a;b&c@d*e/shader.slo", "escaped");
  // If "*;" were taken for a separator, the search would reach directory a and return this text.
  dir.write("a/shader.slo", "a alone");
  TgPath p;
  // The conversion keeps the "*" pairs; they are resolved only when the path is split, after the
  // separators have been found.
  ASSERT_EQ(TgPathChange(&p, "none;a*;b*&c*@d**e;a"), TgOk);
  EXPECT_EQ(tg_path_elements(*p.path), (std::vector<std::string>{"none", "a;b&c@d*e", "a"}));
  EXPECT_EQ(open_read(p, "shader.slo"), "escaped");
  // A "*" before an ordinary character is kept, the empty element is dropped, and "*;" gives a
  // directory named ";".
  EXPECT_EQ(tg_path_elements("x*y;;*;"), (std::vector<std::string>{"x*y", ";"}));
}

TEST_F(TgPathOpen, NamesWithADirectoryOrDriveAreOpenedDirectly) {
  dir.write("sub/shader.slo", "sub");
  // The file that a search along path b would find, so reading "sub" shows that the path was not
  // used.
  dir.write("b/sub/shader.slo", "along the path");
  dir.write("drive/shader.slo", "drive x");
  set_env("DOS_DRIVE_X", dir / "drive");
  TgPath p = path("b");
  EXPECT_EQ(open_read(p, "sub/shader.slo"), "sub");
  EXPECT_EQ(open_read(p, "sub\\shader.slo"), "sub");
  EXPECT_EQ(open_read(p, "x:shader.slo"), "drive x");
  // Without a path in force every name is opened as it stands.
  TgPath none;
  EXPECT_EQ(open_read(none, "sub/shader.slo"), "sub");
}

TEST_F(TgPathOpen, LongNamesOpenUnderTheirShortForm) {
  // The stem has eleven characters, more than the eight that a short name holds, and the open must
  // still reach this file.
  dir.write("lib/wood_planks.slo", "planks");
  TgPath p = path("lib");
  EXPECT_EQ(open_read(p, "wood_planks.slo"), "planks");
}

TEST_F(TgPathOpen, ModesAreUntranslated) {
  // The default mode is text here; every open of this layer is untranslated all the same.
  TgPath p = path("out");
  dir.mkdir("out");
  dos::File* f = nullptr;
  ASSERT_EQ(TgPathFOpen(&p, "new.slo", kTgWrite, &f), TgOk);
  dos::fputs("one\n", f);
  dos::fclose(f);
  // The newline was written as a single byte, with no CR added. The stream is closed first so that
  // its buffered text is in the file.
  EXPECT_EQ(dir.read("out/new.slo"), "one\n");

  ASSERT_EQ(TgPathFOpen(&p, "new.slo", kTgAppend | kTgRead, &f), TgOk);
  dos::fputs("two\n", f);
  dos::fclose(f);
  EXPECT_EQ(dir.read("out/new.slo"), "one\ntwo\n");

  // Read with write keeps the contents and starts at the beginning, so "ONE" replaces three bytes
  // and the rest stays.
  ASSERT_EQ(TgPathFOpen(&p, "new.slo", kTgRead | kTgWrite, &f), TgOk);
  dos::fputs("ONE", f);
  dos::fclose(f);
  EXPECT_EQ(dir.read("out/new.slo"), "ONE\ntwo\n");

  // A text-mode read would turn the CR LF into a newline and stop at the Ctrl-Z, so both bytes
  // must come back.
  dir.write("out/crlf.slo", "a\r\nb\x1a");
  EXPECT_EQ(open_read(p, "crlf.slo"), "a\r\nb\x1a");

  // A write-only open of a missing directory fails like a missing file.
  EXPECT_EQ(TgPathFOpen(&p, "nodir/x.slo", kTgWrite, &f), TgErrNotFound);
  // The pointer still held the stream closed above; the failed open has to reset it to null.
  EXPECT_EQ(f, nullptr);
  // A mode with none of the read, write and append bits fails as not found, though the file
  // exists.
  EXPECT_EQ(TgPathFOpen(&p, "new.slo", 0, &f), TgErrNotFound);
  EXPECT_EQ(f, nullptr);
}

}  // namespace

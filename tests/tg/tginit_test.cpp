// Configuration defaults: the line format, lookups, and the order of the configuration files.
#include "tg/tginit.h"

#include "tg_fixture.h"

namespace {

using TgDefaults = TgTest;

struct LineCase {
  const char* text;
  const char* key;
  const char* value;  // nullptr: no entry
};

TEST_F(TgDefaults, LinesGiveEntries) {
  const LineCase cases[] = {
      {"key\n", "key", nullptr},
      {"key", "key", nullptr},
      {"key \n", "key", nullptr},
      {"key\t\n", "key", nullptr},
      {"key\r\n", "key", nullptr},
      {"key  \n", "key", ""},
      {"key \t\n", "key", ""},
      {"key value\n", "key", "value"},
      {"key value", "key", "value"},
      {"  \tkey value\n", "key", "value"},
      {"key \t two  words \t\n", "key", "two  words"},
      {"key value\r\n", "key", "value"},
      {"key\rvalue\n", "key", "value"},
      {"key\r\r value\r\n", "key", "value"},
      {"#key value\n", "#key", nullptr},
      {"   # key value\n", "key", nullptr},
      {"ke#y value\n", "ke#y", "value"},
      {"\n", "", nullptr},
      {"   \t \n", "", nullptr},
      {"Key value\n", "key", nullptr},
      {"key value\n", "Key", nullptr},
      {"/shaderpath /a:/b # not a comment\n", "/shaderpath", "/a:/b # not a comment"},
  };
  for (const LineCase& c : cases) {
    TgState fresh;
    TgState::Scope use_fresh(fresh);
    scan(c.text);
    EXPECT_EQ(str(TgSafeDefault(c.key)), str(c.value)) << "line: " << c.text;
  }
}

TEST_F(TgDefaults, LaterLineWinsAndLongLinesSplit) {
  scan("k first\nother x\nk second\n");
  EXPECT_STREQ(TgSafeDefault("k"), "second");
  EXPECT_STREQ(TgSafeDefault("other"), "x");

  // 1023 characters a line: the rest is a line of its own.
  TgState fresh;
  TgState::Scope use_fresh(fresh);
  const std::string value(1023 - 6, 'v');
  scan("long1 " + value + "tail2 rest\n");
  EXPECT_EQ(str(TgSafeDefault("long1")), value);
  EXPECT_STREQ(TgSafeDefault("tail2"), "rest");
}

TEST_F(TgDefaults, LookupsJoinComponents) {
  scan("/shaderlib/mylib /libs/my.slb\n/a/b/c deep\n/solo alone\n");
  EXPECT_STREQ(TgRefDefault("/shaderlib", "mylib", nullptr), "/libs/my.slb");
  EXPECT_STREQ(TgRefDefault("/a", "b", "c", nullptr), "deep");
  EXPECT_STREQ(TgRefDefault("/solo", nullptr), "alone");
  EXPECT_EQ(TgRefDefault("/shaderlib", "other", nullptr), nullptr);
  EXPECT_STREQ(TgRefDefault(nullptr, "solo", nullptr), "alone");  // an empty first component
  EXPECT_EQ(TgSafeDefault(nullptr), nullptr);

  const std::optional<std::string> copy = TgGetDefault("/a", "b", "c", nullptr);
  ASSERT_TRUE(copy);
  EXPECT_EQ(*copy, "deep");
  EXPECT_FALSE(TgGetDefault("/missing", nullptr));
  EXPECT_EQ(TgCloneString(nullptr), std::optional<std::string>(""));
}

TEST_F(TgDefaults, CmpcaseTakesBytesAsSigned) {
  EXPECT_EQ(cmpcase("abc", "abc"), 0);
  EXPECT_EQ(cmpcase("", ""), 0);
  EXPECT_NE(cmpcase("ab", "abc"), 0);
  EXPECT_EQ(cmpcase("abc", "abd"), 1);
  EXPECT_EQ(cmpcase("abc", "ab"), -'c');
  EXPECT_EQ(cmpcase("a", "A"), 'A' - 'a');
  EXPECT_EQ(cmpcase("\x80", "a"), 'a' + 128);  // 0x80 counts as -128
}

// The three configuration files, each with the key "from" set to its own name.
class TgConfigFiles : public TgTest {
 protected:
  void write_config(const std::string& name, const std::string& from, const std::string& more) {
    dir.write(name, "from " + from + "\n" + more);
  }
};

TEST_F(TgConfigFiles, SystemUserLocalInThatOrder) {
  write_config("sys/rendermn.ini", "system", "sys_only 1\nsys_user 1\nall 1\n");
  write_config("home/rendermn.ini", "user", "sys_user 2\nuser_local 2\nall 2\n");
  write_config("rendermn.ini", "local", "user_local 3\nall 3\n");
  set_env("RMANCONFIG", dir / "sys/rendermn.ini");
  set_env("HOME", dir / "home");
  TgInitialize();
  EXPECT_STREQ(TgSafeDefault("sys_only"), "1");
  EXPECT_STREQ(TgSafeDefault("sys_user"), "2");
  EXPECT_STREQ(TgSafeDefault("user_local"), "3");
  EXPECT_STREQ(TgSafeDefault("all"), "3");
}

TEST_F(TgConfigFiles, MissingRmanconfigTriesNothingElse) {
  dir.write("bin/rendermn.ini", "on_path yes\n");
  set_env("PATH", dir / "bin");
  set_env("RMANCONFIG", dir / "nothing.ini");
  TgInitialize();
  EXPECT_EQ(TgSafeDefault("on_path"), nullptr);
}

TEST_F(TgConfigFiles, SystemFileFoundAlongPath) {
  dir.write("bin/rendermn.ini", "on_path yes\nboth path\n");
  dir.write("home/rendermn.ini", "both user\n");
  set_env("PATH", dir / "empty" + ":" + dir / "bin");
  set_env("HOME", dir / "home");
  TgInitialize();
  EXPECT_STREQ(TgSafeDefault("on_path"), "yes");
  EXPECT_STREQ(TgSafeDefault("both"), "user");
}

TEST_F(TgConfigFiles, LocalFileIsAlsoTheSystemFile) {
  // The search along PATH starts in the current directory, so the local file is read twice and
  // a file along PATH is not read at all.
  dir.write("bin/rendermn.ini", "on_path yes\nk path\n");
  dir.write("home/rendermn.ini", "k user\nuser_only u\n");
  dir.write("rendermn.ini", "k local\n");
  set_env("PATH", dir / "bin");
  set_env("HOME", dir / "home");
  TgInitialize();
  EXPECT_EQ(TgSafeDefault("on_path"), nullptr);
  EXPECT_STREQ(TgSafeDefault("k"), "local");
  EXPECT_STREQ(TgSafeDefault("user_only"), "u");
}

TEST_F(TgConfigFiles, NoFileAtAllAndSecondCalls) {
  TgInitialize();
  EXPECT_EQ(TgSafeDefault("from"), nullptr);
  // A second call reads again while nothing has been read ...
  write_config("rendermn.ini", "local", "");
  TgInitialize();
  EXPECT_STREQ(TgSafeDefault("from"), "local");
  // ... and never once something has.
  write_config("rendermn.ini", "changed", "");
  TgInitialize();
  EXPECT_STREQ(TgSafeDefault("from"), "local");
}

TEST_F(TgConfigFiles, ReadUntranslatedAfterSwitchingTheDefaultMode) {
  // In text mode a Ctrl-Z would end the file; untranslated it is an ordinary byte.
  dir.write("rendermn.ini", "before 1\r\n\x1a\r\nafter 2\r\n");
  ASSERT_EQ(dos::default_mode(), dos::Mode::text);
  TgInitialize();
  EXPECT_EQ(dos::default_mode(), dos::Mode::binary);
  EXPECT_STREQ(TgSafeDefault("before"), "1");
  EXPECT_STREQ(TgSafeDefault("after"), "2");
}

TEST_F(TgConfigFiles, FileNamesPassThroughTheNameMap) {
  // The parameter file maps the local file's name onto another file; a long RMANCONFIG name is
  // opened under its short form.
  dir.write("rendermn.ini", "rendermn.ini other.ini\n");
  dir.write("other.ini", "from other\n");
  dir.write("sys/system_settings.ini", "sys long\n");
  set_env("RMANCONFIG", dir / "sys/system_settings.ini");
  TgInitialize();
  EXPECT_STREQ(TgSafeDefault("from"), "other");
  EXPECT_STREQ(TgSafeDefault("sys"), "long");
  EXPECT_EQ(TgSafeDefault("rendermn.ini"), nullptr);
}

TEST_F(TgConfigFiles, CleanupForgetsEverything) {
  write_config("rendermn.ini", "local", "");
  TgInitialize();
  ASSERT_STREQ(TgSafeDefault("from"), "local");
  TgCleanup();
  EXPECT_EQ(TgSafeDefault("from"), nullptr);
}

}  // namespace

// Fixture of the file-access layer's tests: each test runs in a fresh temporary directory as the
// working directory, with RMANCONFIG, HOME and PATH unset (a test sets what it needs), the
// default open mode back at text, and a fresh TgState in use.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "dos/dos.h"
#include "support/e2e.h"
#include "tg/tgstate.h"

class TgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"RMANCONFIG", "HOME", "PATH", "DOS_DRIVE_X"}) {
      const char* value = std::getenv(name);
      saved_env_[name] = value ? std::optional<std::string>(value) : std::nullopt;
      ::unsetenv(name);
    }
    char* cwd = ::getcwd(nullptr, 0);
    saved_cwd_ = cwd;
    std::free(cwd);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    dos::set_default_mode(dos::Mode::text);
  }

  void TearDown() override {
    dos::set_default_mode(dos::Mode::text);
    ASSERT_EQ(::chdir(saved_cwd_.c_str()), 0);
    for (const auto& [name, value] : saved_env_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

  static void set_env(const char* name, const std::string& value) {
    ::setenv(name, value.c_str(), 1);
  }

  // Reads configuration text as one configuration file would be read.
  static void scan(const std::string& text) { scan_defaults(dos::memopen(text, "rb")); }

  // The whole rest of a stream.
  static std::string slurp(dos::File* f) {
    std::string s;
    for (int c; (c = dos::fgetc(f)) != dos::kEOF;) s += static_cast<char>(c);
    return s;
  }

  static std::string str(const char* s) { return s ? s : "(null)"; }

  e2e::TempDir dir;
  TgState state;
  TgState::Scope use{state};

 private:
  std::map<std::string, std::optional<std::string>> saved_env_;
  std::string saved_cwd_;
};

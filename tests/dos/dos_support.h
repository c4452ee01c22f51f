// Helpers of the platform layer's tests: a working directory and an environment variable for
// the scope of a test, whole files through the layer's streams, the names a search finds, and
// a host path as a DOS path.
#pragma once

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"

namespace dostest {

// Works in a directory of its own and restores the working directory afterwards.
class InDir {
 public:
  explicit InDir(const std::string& dir) {
    char buf[PATH_MAX];
    EXPECT_NE(::getcwd(buf, sizeof buf), nullptr);
    old_ = buf;
    EXPECT_EQ(::chdir(dir.c_str()), 0);
  }
  ~InDir() { EXPECT_EQ(::chdir(old_.c_str()), 0); }

 private:
  std::string old_;
};

// Sets an environment variable for the scope of a test.
class Env {
 public:
  Env(const char* name, const std::string& value) : name_(name) {
    ::setenv(name, value.c_str(), 1);
  }
  ~Env() { ::unsetenv(name_); }

 private:
  const char* name_;
};

inline std::string slurp(const std::string& dos_path, std::string_view mode = "rb") {
  dos::File* f = dos::fopen(dos_path, mode);
  if (f == nullptr) return "<none: " + std::string(std::strerror(errno)) + ">";
  std::string s;
  for (int c; (c = dos::fgetc(f)) != dos::kEOF;) s += static_cast<char>(c);
  dos::fclose(f);
  return s;
}

inline bool put(const std::string& dos_path, std::string_view mode, std::string_view bytes) {
  dos::File* f = dos::fopen(dos_path, mode);
  if (f == nullptr) return false;
  bool ok = dos::fwrite(bytes.data(), bytes.size(), f) == bytes.size();
  return dos::fclose(f) == 0 && ok;
}

inline std::vector<std::string> find_all(const std::string& pattern, int* first_rc = nullptr) {
  dos::FindState st;
  dos::FindData fd;
  std::vector<std::string> out;
  int rc = dos::find_first(pattern, st, fd);
  if (first_rc) *first_rc = rc;
  while (rc == 0) {
    EXPECT_EQ(fd.attrib, dos::kAttrArchive);
    out.push_back(fd.name);
    rc = dos::find_next(st, fd);
  }
  return out;
}

inline std::string dos_of(const std::string& host) {  // absolute host path as a C: DOS path
  std::string s = "C:" + host;
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

}  // namespace dostest

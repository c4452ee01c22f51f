// What the tests look at in the host's files: the bytes of a file whole, and what kind of entry
// a name is (a link is not followed).
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace e2e {

// The bytes of a file, or none when it cannot be opened.
inline std::optional<std::string> read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline bool is_link(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

inline bool is_regular(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

inline bool is_fifo(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Whether a name exists at all, a link that leads nowhere included.
inline bool present(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace e2e

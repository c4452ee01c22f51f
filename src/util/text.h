// Small text helpers shared by the modules.
#pragma once

#include <algorithm>
#include <string>

namespace util {

// Replaces every "/" of `path` by a backslash, the DOS separator.
inline void to_backslashes(std::string& path) {
  std::replace(path.begin(), path.end(), '/', '\\');
}

// `path` as messages show it: with backslashes for its slashes.
inline std::string with_backslashes(std::string path) {
  to_backslashes(path);
  return path;
}

}  // namespace util

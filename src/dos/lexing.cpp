// DOS paths taken apart without touching the disk: drive letters, separators, "." and "..",
// and the host path they name when every component is taken as spelled.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "dos/dos.h"
#include "dos/internal.h"
#include "util/text.h"

namespace dos {
namespace detail {
namespace {

// The host directory of drive `letter` (upper case, not 'C'), or none when unmapped.
std::optional<std::string> drive_root(char letter) {
  char var[] = "DOS_DRIVE_X";
  // Index 10 is the final X of the template, so letter 'D' asks for DOS_DRIVE_D.
  var[10] = letter;
  const char* v = std::getenv(var);
  // A variable set to nothing counts as unmapped, just like one that is not set.
  if (v == nullptr || *v == '\0') return std::nullopt;
  struct stat st;
  if (::stat(v, &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return std::string(v);
}

// Lexically normalises an absolute path: no empty or "." components, ".." applied.
std::string normalise_abs(std::string_view p) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < p.size()) {
    while (i < p.size() && p[i] == '/') ++i;
    std::size_t j = i;
    while (j < p.size() && p[j] != '/') ++j;
    std::string_view c = p.substr(i, j - i);
    if (c.empty() || c == ".") {
    } else if (c == "..") {
      // At the root there is nothing left to drop, so ".." is ignored there: "/a/../../b" becomes
      // "/b".
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(c);
    }
    i = j;
  }
  std::string out = "/";
  for (auto c : parts) append_comp(out, c);
  return out;
}

}  // namespace

// Retries with a doubled buffer while getcwd reports ERANGE. Any other failure returns false with
// errno still set by getcwd and `out` untouched.
bool get_cwd(std::string& out) {
  std::string buf(256, '\0');
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) {
      buf.resize(std::strlen(buf.c_str()));
      out = std::move(buf);
      return true;
    }
    if (errno != ERANGE) return false;
    buf.resize(buf.size() * 2);
  }
}

void append_comp(std::string& s, std::string_view comp) {
  // The test on the last character keeps a root of "/" from turning "a" into "//a".
  if (s.empty() || s.back() != '/') s += '/';
  s.append(comp);
}

// Makes a host path absolute and normalised.
bool absolute(std::string_view p, std::string& out) {
  if (!p.empty() && p[0] == '/') {
    out = normalise_abs(p);
    return true;
  }
  std::string cwd;
  if (!get_cwd(cwd)) return false;
  cwd += '/';
  cwd.append(p);
  out = normalise_abs(cwd);
  return true;
}

// The absolute, normalised host directory a lexed path starts at.
bool abs_root(const Lexed& l, std::string& out) {
  if (l.relative) {
    std::string cwd;
    if (!get_cwd(cwd)) return false;
    // The climbs are left to normalise_abs, which stops at the root: from /a/b, three of them give
    // "/".
    for (int i = 0; i < l.up; ++i) cwd += "/..";
    out = normalise_abs(cwd);
    return true;
  }
  return absolute(l.root, out);
}

bool lex(std::string_view p, Lexed& out) {
  out = Lexed{};
  std::size_t i = 0;
  if (p.size() >= 2 && p[1] == ':' &&
      ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
    // Clearing bit 0x20 turns 'c' (0x63) into 'C' (0x43); the range test above ensures that only
    // letters get here.
    char letter = static_cast<char>(p[0] & ~0x20);
    i = 2;
    if (letter == 'C') {
      // "C:\x" starts at the host root, while "C:x" starts at the working directory.
      if (i < p.size() && is_sep(p[i])) {
        out.root.assign(1, '/');
      } else {
        out.relative = true;
      }
    } else {
      auto root = drive_root(letter);
      if (!root) {
        errno = ENODEV;
        return false;
      }
      // Other drives are never relative: "D:x" and "D:\x" both start at the mapped directory.
      out.root = std::move(*root);
    }
  } else if (!p.empty() && is_sep(p[0])) {
    out.root.assign(1, '/');
  } else {
    out.relative = true;
  }
  while (i < p.size()) {
    while (i < p.size() && is_sep(p[i])) ++i;
    std::size_t j = i;
    while (j < p.size() && !is_sep(p[j])) ++j;
    std::string_view c = p.substr(i, j - i);
    i = j;
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      // A ".." first cancels a component already read, and only a relative path counts the
      // surplus: "..\a\..\..\b" ends with up 2 and the single component b. A rooted path drops the
      // surplus, so it cannot climb out of its drive's directory by spelling.
      if (!out.comps.empty()) {
        out.comps.pop_back();
      } else if (out.relative) {
        ++out.up;
      }
      continue;
    }
    out.comps.push_back(c);
  }
  return true;
}

// A relative path stays relative to the working directory: up 2 with component b gives "../../b".
std::string exact_path(const Lexed& l) {
  std::string s;
  if (l.relative) {
    for (int i = 0; i < l.up; ++i) s += i == 0 ? ".." : "/..";
    for (auto c : l.comps) {
      if (!s.empty()) s += '/';
      s.append(c);
    }
    // An empty relative path names the working directory itself, since host calls reject an empty
    // string.
    if (s.empty()) s.assign(1, '.');
    return s;
  }
  s = l.root;
  for (auto c : l.comps) append_comp(s, c);
  return s;
}

}  // namespace detail

char current_drive() {
  return 'C';
}

std::string current_directory(char drive) {
  char letter = static_cast<char>(drive & ~0x20);
  if (letter != 'C') return std::string();  // other drives stand in their root (or are unmapped)
  std::string cwd;
  if (!detail::get_cwd(cwd)) return std::string();
  // The leading slash is left out, so at the host root the result is empty, the same as on
  // failure.
  std::size_t i = 0;
  while (i < cwd.size() && cwd[i] == '/') ++i;
  std::string out = cwd.substr(i);
  util::to_backslashes(out);
  return out;
}

std::string spelled_host_path(std::string_view dos_path) {
  // lex sets errno for an unmapped drive; restoring it leaves the empty result as the only sign of
  // failure.
  const int saved = errno;
  detail::Lexed lexed;
  std::string path;
  if (!dos_path.empty() && detail::lex(dos_path, lexed)) path = detail::exact_path(lexed);
  errno = saved;
  return path;
}

}  // namespace dos

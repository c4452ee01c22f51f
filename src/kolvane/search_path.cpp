/*
 * Turns a directory argument into a DOS folder ending in a backslash or an escaped element of the
 * shader reader's path list. Legalising comes first, then "." or a bare drive is expanded;
 * open_slo does that expansion itself before it sets the reader's path and shader.
 */
#include "kolvane/search_path.h"

#include <cctype>
#include <cstdio>

#include "dos/dos.h"
#include "kolvane/out_of_memory.h"
#include "kolvane/runstate.h"
#include "slo/slo.h"
#include "util/memory.h"

bool bad_path(const std::string& s) {
  // Only the last colon is tested: "D:x" has it at 1 and passes, "ab:c" has it at 2 and needs an
  // existing directory.
  const std::size_t colon = s.rfind(':');
  return colon != std::string::npos && colon != 1 &&
         dos::entry_kind(s) != dos::EntryKind::directory;
}

bool is_slo_extension(std::string_view text) {
  if (text.size() != 4 || text[0] != '.') return false;
  for (std::size_t i = 1; i < 4; ++i) {
    if ((text[i] | 0x20) != ".slo"[i]) return false;
  }
  return true;
}

std::string path_list_element(std::string_view dir) {
  std::string out;
  out.reserve(dir.size() + 2);
  for (const char c : dir) {
    if (c == ':') {
      out += '\\';
    } else if (c == ';' || c == '&' || c == '@' || c == '*') {
      out += '*';
    }
    out += c;
  }
  return out;
}

void set_legal_dir(std::optional<std::string>& dir, bool with_backslash) {
  if (!dir) return;
  std::string& s = *dir;
  if (bad_path(s)) {
    std::printf("*** error: bad path (%s)\n", s.c_str());
    dir.reset();
    return;
  }
  try {
    if (with_backslash) {
      if (s.empty() || s.back() != '\\') s += '\\';
      return;
    }
    if (!s.empty() && s.back() == '\\') s.pop_back();
    s = path_list_element(s);
  } catch (const std::bad_alloc&) {
    throw OutOfMemoryReport("*** error: out of memory (set_legal_dir)\n");
  }
}

std::string search_path_buffer(const std::string& dir) {
  // Sizes are unsigned, so without the test a text over 100 characters would wrap to a huge room.
  return util::copy_with_room(dir, dir.size() < 100 ? 100 - dir.size() : 0);
}

void expand_dir(std::string& dir) {
  char drive;
  if (dir == ".") {
    drive = dos::current_drive();
  } else if (dir.size() == 3 && dir[1] == '\\' && dir[2] == ':') {
    drive = static_cast<char>(std::toupper(static_cast<unsigned char>(dir[0])));
  } else {
    return;
  }
  // The result has at least four characters and matches neither form above, so search_dir can
  // expand the same text twice.
  dir = util::copy_with_room("", 0);
  dir += drive;
  dir += "\\:\\";
  dir += path_list_element(dos::current_directory(drive));
}

bool open_slo(const std::string& dir, const std::string& name) {
  std::string path = search_path_buffer(dir);
  expand_dir(path);
  Slo_SetPath(path.c_str());
  Slo_SetShader(name.c_str());
  const char* shader = Slo_GetName();
  if (shader == nullptr || *shader == '\0') {
    Slo_EndShader();
    return false;
  }
  // The shader stays active, since callers go on to query its name, type and arguments.
  return true;
}

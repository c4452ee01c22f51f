/*
 * Reads a library's header and then its directory, turning each failing status into a short damage
 * text instead of reporting it. A caller tests that text first, then seeks to a member before
 * reading it.
 */
#include "kolvane/library.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const char* header_damage(TgStatus status) {
  switch (status) {
    case TgErrEndOfFile:
      return "no header line";
    case TgErrNotLibrary:
      return "no SLOB or SLOL header";
    case TgErrBadOffset:
      return "negative directory offset";
    default:
      return "directory offset out of reach";
  }
}

const char* directory_damage(TgStatus status) {
  switch (status) {
    case TgErrEndOfFile:
      return "directory without its SLOE line";
    case TgErrBadOffset:
      return "bad directory entry";
    default:
      return "out of memory";
  }
}

}  // namespace

library_directory read_library_directory(dos::File* stream) {
  library_directory dir;
  if (stream == nullptr) {
    dir.damage = std::strerror(errno);
  } else if (const TgStatus header = ShaderLibReadHeader(stream); header != TgOk) {
    dir.damage = header_damage(header);
  } else if (const TgStatus read = ShaderLibReadDirectory(stream, ".slo", dir.members);
             read != TgOk) {
    // Entries read before the bad one are dropped, so a damaged library does not hand out part of
    // its members.
    dir.members.clear();
    dir.damage = directory_damage(read);
  }
  return dir;
}

bool seek_member(dos::File* stream, const ShaderLibMember& member) {
  return dos::fseek(stream, member.offset, SEEK_SET) == 0;
}

bool is_library_name(std::string_view name) {
  const std::size_t cut = name.find_last_of("\\/");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  // Five characters are the extension plus at least one before it: "dir\.slb" leaves four after
  // the cut and is refused.
  if (name.size() < 5) return false;
  const std::string_view ext = name.substr(name.size() - 4);
  return ext[0] == '.' && (ext[1] | 0x20) == 's' && (ext[2] | 0x20) == 'l' &&
         (ext[3] | 0x20) == 'b';
}

// Shader libraries (".slb") read whole: the directory of a library that the search found
// (--libraries) or that --info names, and the name of a member as "-a library.member" names it.
// Each member is then read from the library's own stream, at its offset, by the shader reader.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"
#include "tg/slolib.h"

// The compiled-shader members of a library, in its directory's order, or what is wrong with it.
struct library_directory {
  std::vector<ShaderLibMember> members;
  std::string damage;  // empty when the header and the whole directory were read
};

// Reads the header and the directory of the library open on `stream` (from its start). A null
// `stream`, a library that did not open, is damaged by the reason that errno holds.
library_directory read_library_directory(dos::File* stream);

// Positions `stream` at a member's text. False when the offset cannot be reached.
bool seek_member(dos::File* stream, const ShaderLibMember& member);

// True for a file name whose last component ends in ".slb" (any case).
bool is_library_name(std::string_view name);

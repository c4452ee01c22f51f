// Search paths: a list of directories, taken from two configuration keys and changed at run
// time, along which plain file names are opened. TgPathInit reads the configuration and
// TgPathFOpen maps names through the TgState in use; TgPathChange works on the path alone.
//
// Path lists separate elements with ";" or ":"; a backslash before ":" keeps the ":" in the
// element (a drive). In a new list the first "&" stands for the path in force, or else the
// first "@" for the standard path; one substitution a change. A "*" before ";", "&", "@" or
// "*" makes that character part of the element, so that a directory of any name can be
// written as one element ("*" is no character of a DOS name, so no list written for DOS holds
// these pairs); any other "*" is an ordinary character.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"
#include "tg/tgstatus.h"

struct TgPath {
  std::optional<std::string> path;      // the path in force, converted and expanded
  const char* path_key = nullptr;       // configuration key of the initial path list
  std::optional<std::string> standard;  // the standard path, converted
  const char* standard_key = nullptr;   // configuration key of the standard path
};

// Open flags of TgPathFOpen.
inline constexpr int kTgRead = 1;
inline constexpr int kTgWrite = 2;
inline constexpr int kTgAppend = 8;

// Sets the standard path (configured, else `default_standard`), then the path from ".;@" and
// the configured path list.
void TgPathInit(TgPath* p, const char* default_standard);

// Puts `new_list` in force. TgOk, or TgErrNoMemory with the old path kept.
TgStatus TgPathChange(TgPath* p, const char* new_list);

// Opens `name` untranslated in each directory of the path in turn (directly when it holds "/",
// a backslash or ":"), every candidate passed through MSDOSMapFile. TgOk with the stream in
// *out; TgErrNotFound with *out null; TgErrNoMemory with *out untouched.
TgStatus TgPathFOpen(TgPath* p, const char* name, int flags, dos::File** out);

// The colon rule: ":" after anything but a backslash becomes ";", a backslash before ":" is
// dropped, a ":" in the first position stays. The "*" pairs are kept, and a lone "*" is written
// as a pair, so that every "*" of the result begins a pair.
std::string tg_convert_path_list(const char* list);

// The directories of a converted path list, in order: split at the ";" that no "*" escapes,
// each "*" pair turned into its second character, empty elements passed over.
std::vector<std::string> tg_path_elements(std::string_view path);

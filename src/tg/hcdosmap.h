// Mapping of the file names Subsystem 4 opens onto DOS names: from the parameter file's table of
// mappings, otherwise by shortening the last component to 8.3 form (trimname). Every mapping is
// remembered for the rest of the run (to TgCleanup).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The name to open for `name` (a leading "./" or ".\" dropped first). The text belongs to the
// name map, or is `name` itself (past that prefix) when no mapping could be made.
const char* MSDOSMapFile(const char* name);

// The PJW hash of a string, characters taken as signed; its low 16 bits.
std::uint16_t hashpjw(const char* name);

// `name` with "/" turned into backslashes and its last component cut to DOS form: at most 8
// characters before the first "." (the extension kept whole) and at most 13 in all. None when
// memory runs out.
std::optional<std::string> trimname(std::string_view name);

// Empties the name map and forgets the parameter file (part of TgCleanup).
void MSDOSMapReset();

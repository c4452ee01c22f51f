// Configuration defaults read from "rendermn.ini": the system file (RMANCONFIG, else
// "\rman/bin/rendermn.ini", else along PATH), the user file ($HOME/rendermn.ini) and the local
// file, in that order; a later line wins over an earlier one.
//
// TgInitialize switches the process-wide default open mode to untranslated and reads the files
// (again only while no entry has been read). TgRefDefault and TgGetDefault look up a key made of
// components joined with "/" (the list closed by nullptr); TgSafeDefault looks up a whole key.
//
// TgCleanup returns the whole layer to its state at start: the defaults list and the name map
// are emptied, the parameter file is forgotten and the shader search path is reset. Every text
// handed out before it is invalid afterwards. The default open mode stays untranslated.
#pragma once

#include <optional>
#include <string>

#include "dos/dos.h"

void TgInitialize();
void TgCleanup();

// The stored value (owned by the defaults list, valid to TgCleanup) or nullptr.
const char* TgRefDefault(const char* first, ...) __attribute__((sentinel));
// A copy of the stored value, or none when the key is absent or memory runs out.
std::optional<std::string> TgGetDefault(const char* first, ...) __attribute__((sentinel));
// One whole key, nothing joined; nullptr for a null key or an absent one.
const char* TgSafeDefault(const char* key);

// A copy of `s` (empty for nullptr), or none when memory runs out.
std::optional<std::string> TgCloneString(const char* s);

// 0 when equal; otherwise b's byte minus a's at the first difference (bytes as signed chars,
// the end of a string counting as 0).
int cmpcase(const char* a, const char* b);

// Reads one configuration file from its current position to its end into the defaults list
// and closes it. Offered for tests and fuzzers, which hand it a memory stream.
void scan_defaults(dos::File* file);

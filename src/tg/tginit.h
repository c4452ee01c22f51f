// Configuration defaults read from "rendermn.ini": the system file (RMANCONFIG, else
// "\rman/bin/rendermn.ini", else along PATH), the user file ($HOME/rendermn.ini) and the local
// file, in that order; a later line wins over an earlier one.
//
// TgInitialize switches the process-wide default open mode to untranslated and reads the files
// (again only while no entry has been read); the files themselves are opened untranslated by
// name, whatever the default. TgRefDefault and TgGetDefault look up a key made of components
// joined with "/" (the list closed by nullptr); TgSafeDefault looks up a whole key. All of them
// work on the defaults list of the TgState in use (tgstate.h).
//
// TgCleanup returns the state in use to its start: the defaults list and the name map are
// emptied, the parameter file is forgotten and the shader search path is set back. Every text
// handed out before it is invalid afterwards. The default open mode stays untranslated.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "dos/dos.h"

// The defaults list of one run: every entry read, in reading order, and for each key its latest
// entry, which is what a walk of the list from its head (the last line read) finds first.
class TgDefaults {
 public:
  // The value of the latest entry of `key` (valid as long as the list), or nullptr.
  const char* find(std::string_view key) const;
  // Adds an entry; when memory runs out, throws std::bad_alloc with nothing added.
  void add(std::string_view key, std::string_view value);
  bool empty() const { return entries_.empty(); }

 private:
  struct Entry {
    std::string name;
    std::string value;
  };
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::deque<Entry> entries_;  // elements never move, also when the list is moved
  std::unordered_map<std::string_view, const Entry*, Hash, std::equal_to<>> latest_;
};

void TgInitialize();
void TgCleanup();

// The stored value (owned by the defaults list, valid to TgCleanup) or nullptr.
const char* TgRefDefault(const char* first, ...) __attribute__((sentinel));
// A copy of the stored value, or none when the key is absent or memory runs out.
std::optional<std::string> TgGetDefault(const char* first, ...) __attribute__((sentinel));
// One whole key, nothing joined; nullptr for a null key or an absent one.
const char* TgSafeDefault(const char* key);

// A copy of `s` (empty for nullptr), or none when memory runs out. Needs no state.
std::optional<std::string> TgCloneString(const char* s);

// 0 when equal; otherwise b's byte minus a's at the first difference (bytes as signed chars,
// the end of a string counting as 0). Needs no state.
int cmpcase(const char* a, const char* b);

// Reads one configuration file from its current position to its end into the defaults list
// and closes it. Offered for tests and fuzzers, which hand it a memory stream.
void scan_defaults(dos::File* file);

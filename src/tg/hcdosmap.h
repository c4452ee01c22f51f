// Mapping of the file names the file-access layer opens onto the names to open: the parameter
// file's table of mappings first; else the name itself when it names an entry on the host (as
// spelled, or by the platform layer's case rule); else the name with its last component cut to
// 8.3 form (trimname), which the platform layer finds by its short form. A short form that is
// itself the name of an existing entry is never used for another name: that would open a
// different file, so the name is kept and its open fails. Every name mapped is remembered in
// the name map of the TgState in use (tgstate.h), for as long as that state lives (or to
// TgCleanup).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tg/param.h"

// The name map of one run: every name mapped so far and the parameter file's mappings, read on
// the first mapping. MSDOSMapFile is map() on the state in use.
class TgNameMap {
 public:
  const char* map(const char* name);

 private:
  void load_params();

  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  // What a long name maps to. A mapping of the parameter file stands; otherwise which of the
  // name and its short form to open depends on the disk, and is decided at each mapping.
  struct Entry {
    std::string dos_name;      // the mapped name, or the name in DOS form (trimname)
    bool from_params = false;  // a mapping of the parameter file
    bool shortened = false;    // trimname cut the last component
  };
  const char* choose(const std::string& long_name, const Entry& entry) const;

  bool params_tried_ = false;           // the parameter file was looked for
  std::unique_ptr<ParamIndex> params_;  // its mappings; null when it opened nowhere
  // Long name -> its entry. Nodes never move, so the names handed out stay valid.
  std::unordered_map<std::string, Entry, Hash, std::equal_to<>> names_;
};

// The name to open for `name` (a leading "./" or ".\" dropped first). The text belongs to the
// name map, or is `name` itself (past that prefix) when no mapping could be made. The same name
// gives the same text while the disk does not change what it names.
const char* MSDOSMapFile(const char* name);

// The PJW hash of a string, characters taken as signed; its low 16 bits. Needs no state.
std::uint16_t hashpjw(const char* name);

// `name` with "/" turned into backslashes and its last component cut to DOS form: at most 8
// characters before the first "." (the extension kept whole) and at most 13 in all. None when
// memory runs out. Needs no state.
std::optional<std::string> trimname(std::string_view name);

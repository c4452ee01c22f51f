// Mapping of the file names Subsystem 4 opens onto DOS names: from the parameter file's table of
// mappings, otherwise by shortening the last component to 8.3 form (trimname). Every mapping is
// remembered in the name map of the TgState in use (tgstate.h), for as long as that state lives
// (or to TgCleanup).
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
  bool params_tried_ = false;           // the parameter file was looked for
  std::unique_ptr<ParamIndex> params_;  // its mappings; null when it opened nowhere
  // Long name -> DOS name. Nodes never move, so the DOS names handed out stay valid.
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> names_;
};

// The name to open for `name` (a leading "./" or ".\" dropped first). The text belongs to the
// name map, or is `name` itself (past that prefix) when no mapping could be made.
const char* MSDOSMapFile(const char* name);

// The PJW hash of a string, characters taken as signed; its low 16 bits. Needs no state.
std::uint16_t hashpjw(const char* name);

// `name` with "/" turned into backslashes and its last component cut to DOS form: at most 8
// characters before the first "." (the extension kept whole) and at most 13 in all. None when
// memory runs out. Needs no state.
std::optional<std::string> trimname(std::string_view name);

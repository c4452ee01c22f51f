// The parameter file "rendermn.ini" as a table of name mappings: each line that is not a
// comment gives a long file name (its first word) and the DOS name to open for it (its second
// word). Lines are read 127 characters at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dos/dos.h"

// The parameter file opened for reading as text, directly or found along PATH; nullptr when it
// opens nowhere.
dos::File* OpenParams(const char* file_name);

// Reads lines from the stream's position; the DOS name of the first line that maps `name`, or
// none when the end of the file comes first (or memory runs out).
std::optional<std::string> GetParam(dos::File* stream, const char* name);

// The long name and DOS name that one line read from the parameter file maps, or none for a
// comment or a line of fewer than two words. Views into `line`.
std::optional<std::pair<std::string_view, std::string_view>> parse_param_line(const char* line);

// All mappings of a parameter file read once, in file order, with the position a streaming scan
// would be at: find() gives what GetParam from that position, and once more from the start
// after a miss, would give, and moves the position the same way.
class ParamIndex {
 public:
  // Reads `stream` from its position to its end (it is not closed).
  void load(dos::File* stream);
  // The DOS name for `long_name` (owned by the index) or nullptr.
  const char* find(std::string_view long_name);

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::vector<std::string> dos_names_;  // the DOS name of each mapping line, in file order
  // The mapping lines of each long name, ascending.
  std::unordered_map<std::string, std::vector<std::size_t>, Hash, std::equal_to<>> where_;
  std::size_t cursor_ = 0;  // the mapping line a scan reads next
};

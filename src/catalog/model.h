// The catalog model: the current shader, the bucket of the shaders accepted in this
// run, the catalog type codes and name rules, and catalog_error, the one fatal report of the
// catalog subsystem.
//
// The current shader is built from a catalog entry (parser) or from a shader object
// file (driver), then inserted into the bucket and written (writer) or
// discarded. The bucket keeps name, type code and source of every accepted shader, in 38 slots
// chosen by the first character of the name, each slot ordered byte-wise by name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/runstate.h"

// Catalog type codes.
inline constexpr int kShaderLight = 1;
inline constexpr int kShaderDisplacement = 2;
inline constexpr int kShaderSurface = 3;
inline constexpr int kShaderVolume = 4;
inline constexpr int kShaderTypeMax = 5;  // accepted by begin_shader, never produced
inline constexpr int kParamScalar = 11;
inline constexpr int kParamColor = 12;
inline constexpr int kParamPoint = 13;
inline constexpr int kParamString = 14;
inline constexpr int kParamTypeMax = 15;  // accepted by add_parameter, never produced

inline constexpr int kBucketSlots = 38;
inline constexpr std::size_t kMaxNameLength = 128;

struct catalog_param {
  int type = 0;              // 11 to 15
  std::string name;          // 1 to 128 characters
  std::string default_text;  // may be empty
};

struct catalog_shader {
  std::string name;                       // 1 to 128 characters
  int type = 0;                           // 1 to 5
  std::string source;                     // "shaders.txt", or the path of the shader object file
  std::vector<catalog_param> parameters;  // in the order they were added
};

// Makes the current shader. 0: made; -1: type out of range (warning on standard error, nothing
// made). A current shader that already exists is the fatal "Duplicate current shader" error
// (no clean-up); a bad name ends the run through check_name.
int begin_shader(int type, std::string_view name, std::string_view source);

// Appends a parameter to the current shader; every failure is fatal (catalog_error).
void add_parameter(int type, std::string_view name, std::string_view default_text);

// Inserts the current shader into the bucket. None: inserted (it stays the current shader until
// it is written). Otherwise the source of the bucket's shader of the same name (after a
// replacement, the new one) and nothing was inserted; the caller discards the current shader.
std::optional<std::string> add_to_bucket(int replace);

// The current shader's name (the stored copy); empty when there is no current shader.
std::string_view current_shader_name();

// The current shader, or nullptr when there is none (read by the writer).
const catalog_shader* current_shader();

// The entry text of the current shader: set by the parser when the shader was read from an
// entry in exactly the form that write_current_shader writes, so that the writer can write
// those bytes as they are. Empty when there is none; begin_shader, add_parameter and the end of
// the current shader clear it.
void set_current_entry_text(std::string_view text);
std::string_view current_entry_text();

// Releases the current shader, if any. Its bucket record, if it was inserted, stays.
void discard_current_shader();

// 1: the current shader's name is in del_list and that node (the first match) is struck out;
// 0: not found.
int in_del_list(std::vector<std::optional<std::string>>& list);

// 1: the current shader's name is a match name of rep_list; it is struck out and the current
// shader discarded; 0: not found.
int in_rep_list(std::vector<slo_file_entry>& list);

// Catalog code of a visible type code of the shader object reader (0 to 10): for a shader 1 to
// 4, or 0 for a parameter type; for a parameter 11 to 14; -1 when the type has no code.
int catalog_type_code(int visible_type, int is_shader);

// Returns only when `name` has 1 to 128 bytes; what is "shader name" or "parameter name".
void check_name(std::string_view what, std::string_view name);

// Bucket slot 0 to 37 of a name's first character; returns only for a valid character.
int bucket_slot(char c);

// "*** Error: %s on line %d, column %d of shaders.txt.\n" on standard error with the scanner's
// position, then abandon_update, then the end of the run with status 1 (dos::exit_program).
[[noreturn]] void catalog_error(std::string_view message);

// The records of one bucket slot in chain order (no parameters). For tests and diagnostics.
std::vector<catalog_shader> bucket_chain(int slot);

// For tests and fuzzers only: forgets the current shader and empties the bucket, as at the
// start of a run.
void catalog_reset_for_tests();

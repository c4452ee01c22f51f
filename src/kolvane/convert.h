// One shader of the shader object reader turned into the catalog's current shader: accepted
// types, default texts, rejections and the duplicate report.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dos/dos.h"
#include "kolvane/runstate.h"

struct slo_visdef;

// The callers of the conversion, which differ in their messages.
enum class convert_form { build, replace, add };

// Makes the current shader from the active shader. `base` is the file's base name (build
// form messages), `source` its source text. False when the shader was rejected (reported).
bool convert_shader(run_state& rs, const char* name, int type, int nargs, const std::string& source,
                    convert_form form, const std::string& base);

// What read_slo made of a found file.
enum class read_result {
  entry,      // the current shader holds the new entry and is in the bucket
  no_shader,  // the file holds no readable shader
  duplicate,  // a shader of that name is catalogued already (reported)
  rejected,   // its type or a parameter type has no catalog code (reported)
};

// Reads the shader of a found file: from `stream` when given (from its position; it stays
// open), else the shader `base` (lower-case base name of the file) through the search path.
read_result read_slo(run_state& rs, const std::string& base, const std::string& source,
                     dos::File* stream = nullptr);

// The default of a parameter as catalog text.
std::string default_text(const slo_visdef& record);

// Reports a shader whose name is already catalogued.
void report_duplicate(const std::string& name, const std::string& earlier, const std::string& place,
                      std::optional<char> separator, const std::optional<std::string>& file);

// True for a drive alone, as "D:".
bool is_bare_drive(std::string_view dir);

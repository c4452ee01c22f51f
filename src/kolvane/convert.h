// One shader of the shader object reader turned into the catalog's current shader: accepted
// types, default texts, rejections and the duplicate report.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "catalog/model.h"
#include "catalog/status.h"
#include "dos/dos.h"
#include "kolvane/runstate.h"
#include "slo/slodef.h"

struct slo_visdef;

// The callers of the conversion, which differ in their messages.
enum class convert_form { build, replace, add };

// What became of the active shader in its conversion.
struct conversion {
  enum class outcome {
    accepted,  // the catalog's current shader holds the whole entry
    rejected,  // its type, a parameter type or a name has no place in the catalog
    failed,    // the catalog refused it (`status`); a run ends on this
  };
  outcome result = outcome::accepted;
  std::string message;     // rejected: the form's message, as a run prints it on standard error
                           // (empty when the catalog's warning or nothing at all tells why)
  catalog::Status status;  // failed: why
};

// The one path from the active shader to the current shader of `catalog`: the accepted types,
// the name rules and the default texts. `base` is the file's base name (build form messages),
// `source` its source text. Prints nothing; only an accepted shader stays current.
conversion convert_active_shader(catalog::Catalog& catalog, const char* name, int type, int nargs,
                                 const std::string& source, convert_form form,
                                 const std::string& base);

// convert_active_shader on the run's catalog: a rejection is printed, a failure ends the run
// with the catalog error. False when the shader was rejected.
bool convert_shader(run_state& rs, const char* name, int type, int nargs, const std::string& source,
                    convert_form form, const std::string& base);

// Source text of a -r or -a file: dir\name.slo, or D:name.slo for a drive alone.
std::string shader_file_source(const slo_file_entry& entry);

// What read_slo made of a found file.
enum class read_result {
  entry,      // the current shader holds the new entry and is in the bucket
  no_shader,  // the file holds no readable shader
  duplicate,  // a shader of that name is catalogued already (reported)
  rejected,   // its type or a parameter type has no catalog code (reported)
  refreshed,  // a refresh brought the old entry of its name up to date (see refresh.h)
};

// Reads the shader of a found file: from `stream` when given (from its position; it stays
// open), else the shader `base` (lower-case base name of the file) through the search path.
// `ahead` is the shader of those bytes when it was read ahead already (Slo_ReadAhead): it is
// taken in place of the read.
read_result read_slo(run_state& rs, const std::string& base, const std::string& source,
                     dos::File* stream = nullptr, slo_defptr ahead = nullptr);

// The default of a parameter as catalog text.
std::string default_text(const slo_visdef& record);

// Reports a shader whose name is already catalogued, and counts it.
void report_duplicate(run_state& rs, const std::string& name, const std::string& earlier,
                      const std::string& place, std::optional<char> separator,
                      const std::optional<std::string>& file);

// True for a drive alone, as "D:".
bool is_bare_drive(std::string_view dir);

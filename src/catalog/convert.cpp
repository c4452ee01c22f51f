/*
 * Copies the shader that the object reader has open into the catalog's current shader, and words
 * the messages for what is refused. read_slo opens a shader by base name, has convert_shader check
 * it and build the current shader, then enters that in the bucket, which finds duplicates. On
 * success the shader stays current for the caller. The two forms of conversion differ only in how
 * messages name the origin: the build form prints the base name, the other one the source text.
 */
#include "catalog/convert.h"

#include <cstdio>

#include "catalog/model.h"
#include "catalog/runstate.h"
#include "catalog/writer.h"
#include "slo/slo.h"

namespace {

// Visible type codes of the shader object reader.
constexpr int kVisPoint = 1;
constexpr int kVisColor = 2;
constexpr int kVisScalar = 3;
constexpr int kVisString = 4;

const char* type_text(int type) { return Slo_TypetoStr(type); }

// " " before "from" for a short source text, a new indented line for a long one.
const char* from_separator(const std::string& source) {
  // A source of 30 characters stays on the message's line; one of 31 moves to its own.
  return source.size() <= 30 ? " " : "\n\t";
}

void report_type(const char* kind, int type, const std::string& source, convert_form form,
                 const std::string& base) {
  if (form == convert_form::build) {
    err_printf("***\t%s shader type `%s' from %s.slo%s", kind, type_text(type), base.c_str(),
               " (ignored)\n");
  } else {
    err_printf("***\t%s shader type `%s'%sfrom %s%s", kind, type_text(type),
               from_separator(source), source.c_str(), " (ignored)\n");
  }
}

// A name the catalog's reader could not read back is refused before anything is written.
void report_name(const char* what, const char* name, const std::string& source,
                 convert_form form, const std::string& base) {
  if (form == convert_form::build) {
    err_printf("***\tIllegal %s `%s' from %s.slo (ignored)\n", what, name, base.c_str());
  } else {
    err_printf("***\tIllegal %s `%s'%sfrom %s (ignored)\n", what, name, from_separator(source),
               source.c_str());
  }
}

}  // namespace

bool is_bare_drive(std::string_view dir) { return dir.size() == 2 && dir[1] == ':'; }

void to_backslashes(std::string& path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
}

// Gives an empty text when the parameter has no default or its type is not one of the four.
// Numbers keep six significant digits, so a third becomes 0.333333, and three of them with their
// commas fit easily in the buffer.
std::string default_text(const slo_visdef& record) {
  if (Slo_DefaultOf(record) == nullptr) return {};
  char buf[128];
  const float* v = record.value;
  switch (record.type) {
    case kVisPoint:
    case kVisColor:
      std::snprintf(buf, sizeof buf, "%g,%g,%g", static_cast<double>(v[0]),
                    static_cast<double>(v[1]), static_cast<double>(v[2]));
      return buf;
    case kVisScalar:
      std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v[0]));
      return buf;
    case kVisString:
      return static_cast<const char*>(Slo_DefaultOf(record));
    default:
      return {};
  }
}

bool convert_shader(const char* name, int type, int nargs, const std::string& source,
                    convert_form form, const std::string& base) {
  // Code 0 marks a parameter type such as a colour, reported as "Support"; -1 marks a type the
  // catalog has no code for, reported as "Illegal".
  const int code = catalog_type_code(type, 1);
  if (code == 0 || code == -1) {
    report_type(code == 0 ? "Support" : "Illegal", type, source, form, base);
    return false;
  }
  // Checked before begin_shader, so a refusal here leaves no current shader to discard.
  if (!storable_text(catalog_text::name, name)) {
    report_name("shader name", name, source, form, base);
    return false;
  }
  if (begin_shader(code, name, source) != 0) return false;
  const std::string& where = form == convert_form::build ? base : source;
  for (int i = 1; i <= nargs; ++i) {
    const slo_visdef* record = Slo_GetArgById(static_cast<short>(i));
    // From here on a failure must discard the half-built shader, because begin_shader refuses to
    // start while another one is current.
    if (record == nullptr) {
      discard_current_shader();
      return false;
    }
    const int pcode = catalog_type_code(record->type, 0);
    if (pcode < 0) {
      err_printf("***\tIllegal parameter type `%s' from %s %s", type_text(record->type),
                 where.c_str(), "(ignored)\n");
      discard_current_shader();
      return false;
    }
    if (!storable_text(catalog_text::name, record->name)) {
      discard_current_shader();
      report_name("parameter name", record->name, source, form, base);
      return false;
    }
    // A default text the catalog cannot hold is dropped, with a warning, by the writer.
    add_parameter(pcode, record->name, default_text(*record));
  }
  return true;
}

void report_duplicate(const std::string& name, const std::string& earlier,
                      const std::string& place, std::optional<char> separator,
                      const std::optional<std::string>& file) {
  std::string location = place;
  // Without a separator the place is printed alone and the file is not used. A bare drive takes no
  // separator: "C:" and "a.slo" give "C:a.slo".
  if (separator) {
    if (!is_bare_drive(place)) location += *separator;
    if (file) location += *file;
  }
  std::string original = earlier;
  to_backslashes(original);
  to_backslashes(location);
  std::printf("***\tDuplicate shader `%s' (ignored):\n", name.c_str());
  std::printf("\toriginally from %s\n", original.c_str());
  std::printf("\tduplicated in %s\n", location.c_str());
  std::printf("\n");
}

// Returns 0 when the shader is accepted, -1 when the reader gives no name, -2 for a duplicate and
// -3 when the conversion refuses it.
int read_slo(const std::string& base, const std::string& source) {
  Slo_SetShader(base.c_str());
  const char* name = Slo_GetName();
  const int type = Slo_GetType();
  const int nargs = Slo_GetNArgs();
  if (name == nullptr || *name == '\0') {
    Slo_EndShader();
    return -1;
  }
  if (!convert_shader(name, type, nargs, source, convert_form::build, base)) return -3;
  if (std::optional<std::string> earlier = add_to_bucket(0)) {
    // Reported before Slo_EndShader, since the name still points to the reader's text.
    report_duplicate(name, *earlier, source, std::nullopt, std::nullopt);
    discard_current_shader();
    Slo_EndShader();
    return -2;
  }
  return 0;
}

/*
 * Turns the shader that the Slo reader holds active into the current shader of a catalog, and
 * settles what becomes of a found file. read_slo makes a shader active, converts it, then lets a
 * refresh or the catalog's bucket decide whether it is an entry. The conversion itself prints
 * nothing: it hands back an outcome with a message or status, and convert_shader prints the one or
 * ends the run on the other. The reader's active shader and the catalog's current shader are
 * shared state, so the order of calls matters: a shader must be active before it is converted, and
 * converted before it goes into the bucket.
 */
#include "kolvane/convert.h"

#include <array>
#include <charconv>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "catalog/model.h"
#include "catalog/writer.h"
#include "kolvane/refresh.h"
#include "slo/slo.h"
#include "slo/sloahead.h"
#include "util/text.h"

namespace {

const char* type_text(int type) {
  return Slo_TypetoStr(static_cast<signed char>(type));
}

// "%g" of a single-precision value widened: the general form with six significant digits,
// without trailing zeros, in the C locale (std::to_chars formats exactly as printf's "%g" does,
// without its locale and format parsing).
std::string general_uncached(float value) {
  // Six significant digits of a widened float need at most 12 characters, as in "-1.17549e-38", so
  // the buffer cannot run out. The rounding also hides the widening: 0.1f becomes 0.100000001...
  // as a double and still gives "0.1".
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(value),
                               std::chars_format::general, 6);
  return std::string(buf, r.ptr);
}

// The same, with the texts of values met before kept by their bits: the shaders of a
// directory share most of their constants.
std::string general(float value) {
  struct Text {
    std::uint32_t bits = 0;
    std::uint8_t size = 0;  // 0: none yet (every text has a character)
    char text[15] = {};
  };
  // One table per thread, so no lock is needed. Each value has a single possible slot, and a later
  // value that falls on the same slot replaces the earlier text.
  thread_local std::array<Text, 256> texts;
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  // The product wraps at 32 bits and its top 8 bits pick one of the 256 slots: 1.0f has the bits
  // 0x3F800000 and lands in slot 103.
  Text& t = texts[(bits * 2654435761u) >> 24];
  // The size test matters for 0.0f: its bits are 0, the same as in an unused slot, which would
  // otherwise answer with an empty text. Comparing bits rather than values keeps 0 and -0 apart.
  if (t.size != 0 && t.bits == bits) return std::string(t.text, t.size);
  std::string text = general_uncached(value);
  if (text.size() <= sizeof t.text) {
    t.bits = bits;
    t.size = static_cast<std::uint8_t>(text.size());
    std::memcpy(t.text, text.data(), text.size());
  }
  return text;
}

// " " before "from" for a short source text, a new indented line for a long one.
const char* from_separator(const std::string& source) {
  return source.size() <= 30 ? " " : "\n\t";
}

// printf into a string: the messages of the conversion are made first and printed (or shown) by
// the caller.
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The measuring pass uses up args, so the writing pass needs its own copy, taken before the
  // first vsnprintf.
  va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  // The extra byte is the terminator, which lands on the string's own closing null. If measuring
  // failed, the text is empty and the size of 1 leaves room for nothing else.
  std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

std::string type_message(const char* kind, int type, const std::string& source, convert_form form,
                         const std::string& base) {
  if (form == convert_form::build) {
    return formatted("***\t%s shader type `%s' from %s.slo%s", kind, type_text(type), base.c_str(),
                     " (ignored)\n");
  }
  return formatted("***\t%s shader type `%s'%sfrom %s%s", kind, type_text(type),
                   from_separator(source), source.c_str(), " (ignored)\n");
}

// A shader or parameter name that shaders.txt cannot hold (its reader would refuse or change
// it) keeps the shader out of the catalog. `from` is the file as the form's messages name it.
std::string unstorable_name_message(const char* shader, const char* parameter,
                                    const std::string& from) {
  if (parameter == nullptr) {
    return formatted("***\tShader name `%s' from %s cannot be stored in shaders.txt (ignored)\n",
                     shader, from.c_str());
  }
  return formatted(
      "***\tParameter name `%s' of shader `%s' from %s cannot be stored in shaders.txt "
      "(ignored)\n",
      parameter, shader, from.c_str());
}

// Leaves the catalog alone: a caller that has already begun a shader must discard it first.
conversion rejected(std::string message) {
  return {conversion::outcome::rejected, std::move(message), catalog::Status::OK()};
}

conversion failed(catalog::Catalog& catalog, catalog::Status status) {
  catalog.discard_current_shader();
  return {conversion::outcome::failed, "", std::move(status)};
}

}  // namespace

bool is_bare_drive(std::string_view dir) {
  return dir.size() == 2 && dir[1] == ':';
}

std::string default_text(const slo_visdef& record) {
  const void* value = Slo_DefaultOf(record);
  if (value == nullptr) return {};
  switch (record.type) {
    case SLO_TYPE_POINT:
    // Three floats joined by commas without spaces, so 1, 0.5 and 0 give "1,0.5,0".
    case SLO_TYPE_COLOR: {
      const float* v = static_cast<const float*>(value);
      std::string text = general(v[0]);
      text += ',';
      text += general(v[1]);
      text += ',';
      text += general(v[2]);
      return text;
    }
    case SLO_TYPE_SCALAR:
      return general(*static_cast<const float*>(value));
    case SLO_TYPE_STRING:
      return static_cast<const char*>(value);
    default:
      return {};
  }
}

conversion convert_active_shader(catalog::Catalog& catalog, const char* name, int type, int nargs,
                                 const std::string& source, convert_form form,
                                 const std::string& base) {
  const int code = catalog::catalog_type_code(type, true);
  // Type and name are checked before begin_shader, so these rejections have no current shader to
  // discard.
  if (code == 0 || code == -1) {
    return rejected(type_message(code == 0 ? "Support" : "Illegal", type, source, form, base));
  }
  const std::string from = form == convert_form::build ? base + ".slo" : source;
  if (!catalog::storable_text(catalog::catalog_text::name, name)) {
    return rejected(unstorable_name_message(name, nullptr, from));
  }
  catalog::Result<bool> begun = catalog.begin_shader(code, name, source);
  if (!begun.ok()) return failed(catalog, begun.take_status());
  // Rejected with an empty message, so convert_shader prints nothing for it.
  if (!*begun) return rejected("");
  const std::string& where = form == convert_form::build ? base : source;
  // Parameter ids start at 1, so nargs itself is the last one. From here on every rejection has to
  // discard the partly filled shader.
  for (int i = 1; i <= nargs; ++i) {
    const slo_visdef* record = Slo_GetArgById(static_cast<short>(i));
    if (record == nullptr) {
      catalog.discard_current_shader();
      return rejected("");
    }
    const int pcode = catalog::catalog_type_code(record->type, false);
    // Only negative codes are refused here; unlike the shader's own type, a parameter code of 0
    // passes.
    if (pcode < 0) {
      catalog.discard_current_shader();
      return rejected(formatted("***\tIllegal parameter type `%s' from %s %s",
                                type_text(record->type), where.c_str(), "(ignored)\n"));
    }
    if (!catalog::storable_text(catalog::catalog_text::name, record->name)) {
      catalog.discard_current_shader();
      return rejected(unstorable_name_message(name, record->name, from));
    }
    // A default text the catalog cannot hold is dropped, with a warning, by the writer.
    if (catalog::Status added = catalog.add_parameter(pcode, record->name, default_text(*record));
        !added.ok()) {
      return failed(catalog, std::move(added));
    }
  }
  return {conversion::outcome::accepted, "", catalog::Status::OK()};
}

bool convert_shader(run_state& rs, const char* name, int type, int nargs, const std::string& source,
                    convert_form form, const std::string& base) {
  const conversion c = convert_active_shader(rs.catalog, name, type, nargs, source, form, base);
  switch (c.result) {
    case conversion::outcome::accepted:
      return true;
    case conversion::outcome::rejected:
      if (!c.message.empty()) err_printf("%s", c.message.c_str());
      return false;
    case conversion::outcome::failed:
      break;
  }
  // Reached only for a failed conversion. The call ends the run, so no value is returned after it.
  catalog_error(rs, c.status);
}

std::string shader_file_source(const slo_file_entry& entry) {
  std::string s = entry.dir;
  // On DOS paths "D:wood.slo" is relative to the drive's current directory, while a backslash
  // after the colon would make it the root.
  if (!is_bare_drive(entry.dir)) s += '\\';
  s += entry.name.value_or("");
  s += ".slo";
  return s;
}

void report_duplicate(run_state& rs, const std::string& name, const std::string& earlier,
                      const std::string& place, std::optional<char> separator,
                      const std::optional<std::string>& file) {
  ++rs.tally.duplicates;
  std::string location = place;
  // Without a separator, place is already the whole location and file is not used. With one,
  // "C:\lib" and "wood.slo" give "C:\lib\wood.slo", and a bare drive takes the file name directly.
  if (separator) {
    if (!is_bare_drive(place)) location += *separator;
    if (file) location += *file;
  }
  std::string original = earlier;
  util::to_backslashes(original);
  util::to_backslashes(location);
  std::printf("***\tDuplicate shader `%s' (ignored):\n", name.c_str());
  std::printf("\toriginally from %s\n", original.c_str());
  std::printf("\tduplicated in %s\n", location.c_str());
  std::printf("\n");
}

read_result read_slo(run_state& rs, const std::string& base, const std::string& source,
                     dos::File* stream, slo_defptr ahead) {
  // A shader read ahead wins over the stream, and the stream over the search by base name.
  if (ahead) {
    Slo_SetShaderDef(std::move(ahead));
  } else if (stream != nullptr) {
    Slo_SetShaderFile(stream);
  } else {
    Slo_SetShader(base.c_str());
  }
  const char* name = Slo_GetName();
  const int type = Slo_GetType();
  const int nargs = Slo_GetNArgs();
  if (name == nullptr || *name == '\0') {
    Slo_EndShader();
    return read_result::no_shader;
  }
  // Noted before the conversion, so a shader that is then rejected has been noted as well.
  note_found(rs, name);
  if (!convert_shader(rs, name, type, nargs, source, convert_form::build, base)) {
    return read_result::rejected;
  }
  // Asked before the bucket is tried, so that an entry the refresh takes care of is not reported
  // as a duplicate of its old self.
  if (rs.refresh && refresh_old_entry(rs, source)) {
    Slo_EndShader();
    return read_result::refreshed;
  }
  // An empty result means the shader went in; otherwise it holds the source of the entry already
  // there, which stays.
  if (const std::optional<std::string> earlier =
          check(rs, rs.catalog.add_to_bucket(catalog::on_duplicate::keep))) {
    report_duplicate(rs, name, *earlier, source, std::nullopt, std::nullopt);
    rs.catalog.discard_current_shader();
    Slo_EndShader();
    return read_result::duplicate;
  }
  return read_result::entry;
}

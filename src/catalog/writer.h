// The catalog file writer: writes the current shader of a Catalog as one "shaders.txt" entry,
//
//   (%d "%s")              header: shader type code and name
//   (%d "%s" "%s")         one line per parameter: type code, name, default text
//                          an empty line ends the entry
//
// and counts the entries it has written. storable_text is the one test of what the reader reads
// back unchanged, so that the writer never writes a catalog its own reader refuses.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalog/model.h"
#include "catalog/status.h"
#include "dos/dos.h"

namespace catalog {

enum class catalog_text { name, default_text };

// True when `text`, written as a name or as a default text, is read back unchanged: each byte a
// name character (A-Z a-z _ + , - .), a digit or a parenthesis, and in a default text also the
// space (a tab or line break would come back as a space; a name loses every blank); a default
// text has at most 256 bytes. A name's length is not tested here: 1 to 128 is check_name's rule.
bool storable_text(catalog_text kind, std::string_view text);

// The warning for a default text that cannot be stored and is written as the empty text:
//   "***\tDefault text `%s' of parameter `%s' of shader `%s' cannot be stored in shaders.txt
//   (dropped).\n"  (one line) with the dropped text, the parameter and the shader.
std::string unstorable_default_warning(std::string_view shader, std::string_view parameter,
                                       std::string_view text);

class Writer {
 public:
  // Warnings go to `reporter` (none: they are dropped).
  explicit Writer(Reporter* reporter = nullptr) : reporter_(reporter) {}

  // Writes the current shader of `catalog` to `out` as one entry, in one write call (an
  // interrupt never leaves half of it in a write-through stream), releases it and counts it.
  // A short write is write_failed, with the shader still current.
  //
  // A default text that storable_text refuses is written as the empty text, with the warning of
  // unstorable_default_warning. A shader or parameter name that it refuses is not written at all
  // (corrupt): the caller must skip such a shader before it reaches the bucket. With no current
  // shader the call is corrupt too.
  Status write_current_shader(Catalog& catalog, dos::File* out);

  // True when write_current_shader would write `shader` as exactly `text` with its lines ended as
  // `ends` says: then an entry text read in the writer's form holds this shader. Nothing is
  // reported.
  bool writes_as(const catalog_shader& shader, std::string_view text, line_end ends);

  // The line end the writer puts: LF for a text stream, which makes it CR LF on the disk (the
  // default), or CR LF for an untranslated stream. An entry text read with the other line end
  // is written with this one.
  void set_line_end(line_end ends) { line_end_ = ends; }

  // Entries written (a long, so it does not wrap).
  long shader_count() const { return shader_count_; }
  void set_shader_count(long count) { shader_count_ = count; }

 private:
  // The entry text of the current shader, its line ends made this writer's.
  std::string_view entry_text_with_line_ends(std::string_view text);
  // `shader` formatted as one entry in entry_, its lines ended as `ends` says, a dropped default
  // text reported to `reporter` (none: not reported): its size.
  std::size_t format_entry(const catalog_shader& shader, line_end ends, Reporter* reporter);
  // The names of `shader` that the reader would refuse or change: corrupt.
  static Status check_names(const catalog_shader& shader);

  Reporter* reporter_;
  line_end line_end_ = line_end::lf;
  long shader_count_ = 0;
  std::vector<char> entry_;  // the entry being formatted; kept for its storage
};

}  // namespace catalog

// The catalog model: the current shader, the bucket of the shaders accepted in one run, the
// catalog type codes and the name rules.
//
// A Catalog's current shader is built from a catalog entry (Parser) or from a shader object
// file (the program), then inserted into the bucket and written (Writer) or discarded. The
// bucket keeps name, type code and source of every accepted shader; it only serves to find a
// second shader of the same name. Names are compared byte-wise, so Wood and wood are two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/status.h"

namespace catalog {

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

// The rules of the model that every way of making a shader keeps (begin_shader, add_parameter,
// and the parser's match of entries in the writer's form, which is derived from them): the type
// codes accepted, and a name of 1 to kMaxNameLength bytes.
constexpr bool is_shader_type(int type) {
  return type >= kShaderLight && type <= kShaderTypeMax;
}
constexpr bool is_param_type(int type) {
  return type >= kParamScalar && type <= kParamTypeMax;
}
constexpr bool is_name_length(std::size_t size) {
  return size - 1 < kMaxNameLength;  // 0 wraps round
}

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

// How the lines of an entry's text end: with LF, as a text stream gives and takes them, or with
// CR LF, as they stand in the file.
enum class line_end { lf, crlf };

// What add_to_bucket does with a shader whose name the bucket holds already.
enum class on_duplicate {
  keep,     // the bucket's shader stays as it is
  replace,  // the bucket's shader takes the new one's type and source
};

// Catalog code of a visible type code of the shader object reader: for a shader 1 to 4, or 0
// for a parameter type given as a shader type; for a parameter 11 to 14; -1 when the type has
// no code at all.
int catalog_type_code(int visible_type, bool is_shader);

// OK when `name` has 1 to 128 bytes; `what` ("shader name", "parameter name") is for the
// message of the corrupt status otherwise.
Status bad_name(std::string_view what, std::string_view name);
inline Status check_name(std::string_view what, std::string_view name) {
  if (is_name_length(name.size())) return Status::OK();
  return bad_name(what, name);
}

// Bucket slot 0 to 37 of a name's first character, or the corrupt status "bad character found".
Result<int> bucket_slot(char c);

// The warning of begin_shader for a type code out of range.
std::string out_of_range_warning(int type, std::string_view source);

// Appends the parameters of an entry text in the writer's form, as begin_shader_from_entry takes
// it, to `parameters`: what current_shader() gives of such an entry.
void read_entry_parameters(std::string_view entry_text, line_end ends,
                           std::vector<catalog_param>& parameters);

class Catalog {
 public:
  // Warnings go to `reporter` (none: they are dropped).
  explicit Catalog(Reporter* reporter = nullptr);
  ~Catalog();
  Catalog(const Catalog&) = delete;
  Catalog& operator=(const Catalog&) = delete;

  // Makes the current shader: true. A type code out of range makes nothing (a warning naming
  // the source is reported): false. A current shader that exists already is duplicate_current;
  // a bad name is corrupt (check_name).
  Result<bool> begin_shader(int type, std::string_view name, std::string_view source);

  // begin_shader for an entry that the parser has read whole in exactly the writer's form, each
  // of its parameter lines within add_parameter's rules: `entry_text` is that entry, from its
  // header's "(" to the line break of its empty line, its lines ended as `ends` says, and `name`
  // lies within it. It becomes the current entry text, and the name and the parameters are taken
  // from it only when current_shader() is asked for the whole shader.
  Result<bool> begin_shader_from_entry(int type, std::string_view name, std::string_view source,
                                       std::string_view entry_text, line_end ends);

  // Appends a parameter to the current shader. Corrupt with no current shader, for a bad name
  // and for a type code out of range.
  Status add_parameter(int type, std::string_view name, std::string_view default_text);

  // Inserts the current shader into the bucket: none, and it stays the current shader until it
  // is written. Otherwise the source of the bucket's shader of that name (after a replacement,
  // the new one) and nothing was inserted; the caller discards the current shader. Corrupt with
  // no current shader or a name whose first character has no slot.
  Result<std::optional<std::string>> add_to_bucket(on_duplicate rule);

  // The current shader, or nullptr; its name (empty when there is none).
  const catalog_shader* current_shader() const;
  std::string_view current_shader_name() const;
  // Its type code (0 when there is none), without taking it from its entry text.
  int current_shader_type() const { return has_current_ ? current_.type : 0; }
  bool has_current_shader() const { return has_current_; }

  // The entry text of the current shader: set by the parser when the shader was read from an
  // entry in exactly the form that the writer writes, so that the writer can write those bytes
  // as they are, and how its lines end. Empty when there is none; begin_shader, add_parameter
  // and the end of the current shader clear it.
  void set_current_entry_text(std::string_view text, line_end ends = line_end::lf);
  std::string_view current_entry_text() const;
  line_end current_entry_line_end() const { return entry_line_end_; }

  // Releases the current shader, if any. Its bucket record, if it was inserted, stays.
  void discard_current_shader();

  // Starts to fetch what add_to_bucket will look at for a shader of this name, for a caller that
  // knows the name well before the shader is begun.
  void prefetch_bucket(std::string_view name) const;

  // Makes room in the bucket for `shaders` shaders in all, so that it does not grow before it
  // holds that many; it grows as it needs beyond.
  void reserve_bucket(std::size_t shaders);

  // The records of one bucket slot, ordered byte-wise by name (no parameters).
  std::vector<catalog_shader> bucket_chain(int slot) const;

  Reporter* reporter() const { return reporter_; }

 private:
  class Bucket;

  // The name and the parameters of the current entry text, into current_ (see
  // begin_shader_from_entry).
  void take_shader_from_entry() const;

  Reporter* reporter_;
  // The current shader, when `has_current_`; its name and parameters are still only in the
  // entry text while `in_entry_text_`. Its name is `current_name_`, in the one or the other.
  mutable catalog_shader current_;
  mutable std::string_view current_name_;
  mutable bool in_entry_text_ = false;
  bool has_current_ = false;
  std::uint64_t current_hash_ = 0;  // of the current shader's name
  std::string entry_text_;          // see current_entry_text
  line_end entry_line_end_ = line_end::lf;
  std::unique_ptr<Bucket> bucket_;
};

}  // namespace catalog

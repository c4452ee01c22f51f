// The catalog file writer.
#include "catalog/writer.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "catalog/charset.h"
#include "util/bytes.h"

namespace catalog {
namespace {

inline constexpr std::size_t kMaxText = 256;  // the reader's limit for one text
inline constexpr std::size_t kIntRoom = 11;   // an int in decimal, with its sign

std::string quoted_for_message(std::string_view what, std::string_view text) {
  return std::string(what) + " `" + std::string(text) + "'";
}

// The copy helpers check no bounds: each returns the position just behind what it wrote, and the
// room must have been counted beforehand, as format_entry does.
char* put(char* o, std::string_view s) {
  if (!s.empty()) std::memcpy(o, s.data(), s.size());  // an empty view may hold no pointer
  return o + s.size();
}

char* put_line_end(char* o, line_end ends) {
  if (ends == line_end::crlf) *o++ = '\r';
  *o++ = '\n';
  return o;
}

char* put_int(char* o, int value) {
  if (value >= 0 && value < 100) {  // every type code
    // Handles one or two digits without to_chars: 42 gives '4' from 42 / 10 and '2' from 42 % 10,
    // while 7 skips the tens digit and has no leading zero.
    if (value >= 10) *o++ = static_cast<char>('0' + value / 10);
    *o++ = static_cast<char>('0' + value % 10);
    return o;
  }
  // Negative values and those from 100 up. The longest int, -2147483648, takes exactly the 11
  // bytes of kIntRoom, so the conversion cannot run out of room and its error code is not looked
  // at. No NUL is written.
  return std::to_chars(o, o + kIntRoom, value).ptr;
}

// "(%d \"%s\"" and, for a parameter, " \"%s\"", then ")" and the line end.
char* put_line(char* o, int type, std::string_view name, const std::string_view* text,
               line_end ends) {
  *o++ = '(';
  o = put_int(o, type);
  *o++ = ' ';
  *o++ = '"';
  o = put(o, name);
  *o++ = '"';
  // A null pointer means a header line, while a pointer to an empty view still puts the quotes:
  // type 3 and name "wood" give (3 "wood") for null and (3 "wood" "") for an empty text.
  if (text != nullptr) {
    *o++ = ' ';
    *o++ = '"';
    o = put(o, *text);
    *o++ = '"';
  }
  *o++ = ')';
  return put_line_end(o, ends);
}

}  // namespace

bool storable_text(catalog_text kind, std::string_view text) {
  const bool is_default = kind == catalog_text::default_text;
  if (is_default && text.size() > kMaxText) return false;
  const std::uint8_t wanted = is_default ? kKeptInDefault : kKeptInName;
  std::uint8_t all = wanted;
  // A wanted bit survives only if every byte's table entry has it, so one refused byte clears it
  // for good. Empty text leaves the mask untouched. The cast keeps bytes 128 to 255 from becoming
  // negative indexes where char is signed.
  for (char c : text) all &= kTextBits[static_cast<unsigned char>(c)];
  return all != 0;
}

std::string unstorable_default_warning(std::string_view shader, std::string_view parameter,
                                       std::string_view text) {
  return "***\tDefault text `" + std::string(text) + "' of parameter `" + std::string(parameter) +
         "' of shader `" + std::string(shader) + "' cannot be stored in shaders.txt (dropped).\n";
}

std::string_view Writer::entry_text_with_line_ends(std::string_view text) {
  // Twice the size covers the worst case, a text of nothing but line feeds, each becoming CR LF.
  // The returned view points into entry_, so it holds only until entry_ is next written or
  // resized.
  if (entry_.size() < 2 * text.size()) entry_.resize(2 * text.size());
  const char* in = text.data();
  char* o = entry_.data();
  if (line_end_ == line_end::crlf) {
    util::lf_to_crlf(in, text.data() + text.size(), o, entry_.data() + entry_.size());
  } else {
    util::crlf_to_lf(in, text.data() + text.size(), o, entry_.data() + entry_.size());
  }
  return std::string_view(entry_.data(), static_cast<std::size_t>(o - entry_.data()));
}

// The header line, a line per parameter, and the empty line; the room is counted first.
std::size_t Writer::format_entry(const catalog_shader& shader, line_end ends, Reporter* reporter) {
  // An upper bound: 7 is the five fixed characters of the header plus CR LF, and 2 is the empty
  // line's CR LF. Type 5 with the name "wood" reserves 11 + 4 + 7 + 2 = 24 bytes and uses 14.
  std::size_t room = kIntRoom + shader.name.size() + 7 + 2;
  for (const catalog_param& p : shader.parameters) {
    // The 10 is eight fixed characters plus CR LF. A default text that is dropped below is still
    // counted, which only leaves room over.
    room += kIntRoom + p.name.size() + p.default_text.size() + 10;
  }
  // Growing at least to double keeps a series of slightly longer entries from reallocating each
  // time: with 100 bytes held, a need of 120 gives 200. The buffer never shrinks, so callers must
  // go by the returned size, not entry_.size().
  if (entry_.size() < room) entry_.resize(std::max(room, 2 * entry_.size()));
  char* o = put_line(entry_.data(), shader.type, shader.name, nullptr, ends);
  for (const catalog_param& p : shader.parameters) {
    std::string_view text = p.default_text;
    if (!storable_text(catalog_text::default_text, text)) {
      if (reporter != nullptr) {
        reporter->warning(unstorable_default_warning(shader.name, p.name, text));
      }
      text = {};
    }
    o = put_line(o, p.type, p.name, &text, ends);
  }
  o = put_line_end(o, ends);
  return static_cast<std::size_t>(o - entry_.data());
}

Status Writer::check_names(const catalog_shader& shader) {
  if (!storable_text(catalog_text::name, shader.name)) {
    return Status::Corrupt("cannot store " + quoted_for_message("shader name", shader.name));
  }
  for (const catalog_param& p : shader.parameters) {
    if (!storable_text(catalog_text::name, p.name)) {
      return Status::Corrupt("cannot store " + quoted_for_message("parameter name", p.name) +
                             " of shader `" + shader.name + "'");
    }
  }
  return Status::OK();
}

bool Writer::writes_as(const catalog_shader& shader, std::string_view text, line_end ends) {
  // format_entry does not test names, so they are checked first, in the same order as in
  // write_current_shader.
  if (!check_names(shader).ok()) return false;
  const std::size_t size = format_entry(shader, ends, nullptr);
  return std::string_view(entry_.data(), size) == text;
}

Status Writer::write_current_shader(Catalog& catalog, dos::File* out) {
  if (!catalog.has_current_shader()) return Status::Corrupt("attempted to write an empty shader");

  // An entry read in the writer's form goes out as it was read, its line ends made this
  // writer's.
  if (std::string_view text = catalog.current_entry_text(); !text.empty()) {
    // With matching line ends the text goes out straight from the catalog's view, without a copy
    // through entry_.
    if (catalog.current_entry_line_end() != line_end_) text = entry_text_with_line_ends(text);
    if (dos::fwrite(text.data(), text.size(), out) != text.size()) {
      return Status::WriteFailed(errno);
    }
    // Released only after the whole write succeeded, since a failed one must leave the shader
    // current. The count moves together with the release.
    catalog.discard_current_shader();
    ++shader_count_;
    return Status::OK();
  }

  const catalog_shader* shader = catalog.current_shader();

  // Names the reader would refuse or change cannot be written; the caller skips such shaders.
  if (Status names = check_names(*shader); !names.ok()) return names;

  const std::size_t size = format_entry(*shader, line_end_, reporter_);
  if (dos::fwrite(entry_.data(), size, out) != size) return Status::WriteFailed(errno);

  catalog.discard_current_shader();  // the record stays in the bucket
  ++shader_count_;
  return Status::OK();
}

}  // namespace catalog

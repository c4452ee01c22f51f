// The catalog file writer.
#include "catalog/writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/model.h"
#include "catalog/runstate.h"

namespace {

inline constexpr std::size_t kMaxText = 256;  // the reader's limit for one text
inline constexpr std::size_t kIntRoom = 11;   // an int in decimal, with its sign

struct writer_state {
  long shader_count = 0;
  std::vector<char> entry;  // the entry being formatted; kept for its storage
};

writer_state the_writer;

// The bytes that survive a round trip: the scanner's name characters, digits and parentheses;
// in a default text also the space.
enum : std::uint8_t { kNameByte = 1, kDefaultByte = 2 };

constexpr std::array<std::uint8_t, 256> make_text_bytes() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kNameByte | kDefaultByte;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kNameByte | kDefaultByte;
  for (int c = '0'; c <= '9'; ++c) t[c] = kNameByte | kDefaultByte;
  for (char c : {'_', '+', ',', '-', '.', '(', ')'}) {
    t[static_cast<unsigned char>(c)] = kNameByte | kDefaultByte;
  }
  t[' '] = kDefaultByte;
  return t;
}

constexpr std::array<std::uint8_t, 256> kTextBytes = make_text_bytes();

std::string quoted_for_message(std::string_view what, std::string_view text) {
  return std::string(what) + " `" + std::string(text) + "'";
}

char* put(char* o, std::string_view s) {
  if (!s.empty()) std::memcpy(o, s.data(), s.size());  // an empty view may hold no pointer
  return o + s.size();
}

char* put_int(char* o, int value) {
  if (value >= 0 && value < 100) {  // every type code
    if (value >= 10) *o++ = static_cast<char>('0' + value / 10);
    *o++ = static_cast<char>('0' + value % 10);
    return o;
  }
  return std::to_chars(o, o + kIntRoom, value).ptr;
}

// "(%d \"%s\"" and, for a parameter, " \"%s\"", then ")\n".
char* put_line(char* o, int type, std::string_view name, const std::string_view* text) {
  *o++ = '(';
  o = put_int(o, type);
  *o++ = ' ';
  *o++ = '"';
  o = put(o, name);
  *o++ = '"';
  if (text != nullptr) {
    *o++ = ' ';
    *o++ = '"';
    o = put(o, *text);
    *o++ = '"';
  }
  *o++ = ')';
  *o++ = '\n';
  return o;
}

}  // namespace

bool storable_text(catalog_text kind, std::string_view text) {
  const bool is_default = kind == catalog_text::default_text;
  // A name's length is check_name's rule: longer than 128 is fatal there, as the model rules say.
  if (is_default && text.size() > kMaxText) return false;
  const std::uint8_t wanted = is_default ? kDefaultByte : kNameByte;
  std::uint8_t all = wanted;
  for (char c : text) all &= kTextBytes[static_cast<unsigned char>(c)];
  return all != 0;
}

void warn_unstorable_default(std::string_view shader, std::string_view parameter,
                             std::string_view text) {
  err_printf(
      "***\tDefault text `%.*s' of parameter `%.*s' of shader `%.*s' cannot be stored in "
      "shaders.txt (dropped).\n",
      static_cast<int>(text.size()), text.data(), static_cast<int>(parameter.size()),
      parameter.data(), static_cast<int>(shader.size()), shader.data());
}

void write_current_shader(dos::File* out) {
  const catalog_shader* shader = current_shader();
  if (shader == nullptr) catalog_error("attempted to write an empty shader");

  // An entry read in the writer's form goes out as it was read.
  if (const std::string_view text = current_entry_text(); !text.empty()) {
    if (dos::fwrite(text.data(), text.size(), out) != text.size()) disk_write_error();
    discard_current_shader();
    ++the_writer.shader_count;
    return;
  }

  // Names the reader would refuse or change cannot be written; the driver skips such shaders.
  if (!storable_text(catalog_text::name, shader->name)) {
    catalog_error("cannot store " + quoted_for_message("shader name", shader->name));
  }
  for (const catalog_param& p : shader->parameters) {
    if (!storable_text(catalog_text::name, p.name)) {
      catalog_error("cannot store " + quoted_for_message("parameter name", p.name) +
                    " of shader `" + shader->name + "'");
    }
  }

  // The header line, a line per parameter, and the empty line; the room is counted first.
  std::size_t room = kIntRoom + shader->name.size() + 6 + 1;
  for (const catalog_param& p : shader->parameters) {
    room += kIntRoom + p.name.size() + p.default_text.size() + 9;
  }
  std::vector<char>& entry = the_writer.entry;
  if (entry.size() < room) entry.resize(std::max(room, 2 * entry.size()));
  char* o = put_line(entry.data(), shader->type, shader->name, nullptr);
  for (const catalog_param& p : shader->parameters) {
    std::string_view text = p.default_text;
    if (!storable_text(catalog_text::default_text, text)) {
      warn_unstorable_default(shader->name, p.name, text);
      text = {};
    }
    o = put_line(o, p.type, p.name, &text);
  }
  *o++ = '\n';

  const std::size_t size = static_cast<std::size_t>(o - entry.data());
  if (dos::fwrite(entry.data(), size, out) != size) disk_write_error();

  discard_current_shader();  // the record stays in the bucket
  ++the_writer.shader_count;
}

long shader_count() {
  return the_writer.shader_count;
}
void set_shader_count(long count) {
  the_writer.shader_count = count;
}

void writer_reset_for_tests() {
  the_writer = writer_state{};
}

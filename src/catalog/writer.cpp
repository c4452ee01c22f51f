// The catalog file writer.
#include "catalog/writer.h"

#include <array>
#include <charconv>
#include <string>

#include "catalog/model.h"
#include "catalog/runstate.h"

namespace {

inline constexpr std::size_t kMaxText = 256;  // the reader's limit for one text

struct writer_state {
  long shader_count = 0;
  std::string entry;  // the entry being formatted; kept to reuse its storage
};

writer_state the_writer;

// The bytes that survive a round trip: the scanner's name characters, digits and parentheses.
constexpr std::array<bool, 256> make_text_bytes() {
  std::array<bool, 256> t{};
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = true;
  for (int c = '0'; c <= '9'; ++c) t[c] = true;
  for (char c : {'_', '+', ',', '-', '.', '(', ')'}) t[static_cast<unsigned char>(c)] = true;
  return t;
}

constexpr std::array<bool, 256> kTextBytes = make_text_bytes();

void append_int(std::string& out, int value) {
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  out += text;
  out += '"';
}

std::string quoted_for_message(std::string_view what, std::string_view text) {
  return std::string(what) + " `" + std::string(text) + "'";
}

}  // namespace

bool storable_text(catalog_text kind, std::string_view text) {
  const bool is_default = kind == catalog_text::default_text;
  // A name's length is check_name's rule: longer than 128 is fatal there, as the model rules say.
  if (is_default && text.size() > kMaxText) return false;
  const bool space_ok = is_default;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (!kTextBytes[u] && !(space_ok && u == ' ')) return false;
  }
  return true;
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

  std::string& entry = the_writer.entry;
  entry.clear();
  entry += '(';
  append_int(entry, shader->type);
  entry += ' ';
  append_quoted(entry, shader->name);
  entry += ")\n";
  for (const catalog_param& p : shader->parameters) {
    entry += '(';
    append_int(entry, p.type);
    entry += ' ';
    append_quoted(entry, p.name);
    entry += ' ';
    if (storable_text(catalog_text::default_text, p.default_text)) {
      append_quoted(entry, p.default_text);
    } else {
      warn_unstorable_default(shader->name, p.name, p.default_text);
      append_quoted(entry, "");
    }
    entry += ")\n";
  }
  entry += '\n';

  if (dos::fwrite(entry.data(), entry.size(), out) != entry.size()) disk_write_error();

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

// The catalog file writer.
#include "catalog/writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/model.h"
#include "catalog/runstate.h"

namespace {

inline constexpr std::size_t kMaxText = 256;  // the reader's limit for one text

// The entry being formatted, in a buffer kept from one entry to the next. Each put needs the
// room that an earlier reserve made.
class entry_buffer {
 public:
  void clear() { end_ = 0; }
  // Makes room for `n` more bytes.
  void reserve(std::size_t n) {
    if (bytes_.size() - end_ < n) bytes_.resize(std::max(end_ + n, 2 * bytes_.size()));
  }
  void put(char c) { bytes_[end_++] = c; }
  void put(std::string_view s) {
    std::memcpy(bytes_.data() + end_, s.data(), s.size());
    end_ += s.size();
  }
  void put_int(int value) {
    if (value >= 0 && value < 100) {  // every type code
      if (value >= 10) put(static_cast<char>('0' + value / 10));
      put(static_cast<char>('0' + value % 10));
      return;
    }
    const auto result = std::to_chars(bytes_.data() + end_, bytes_.data() + end_ + kIntRoom, value);
    end_ = static_cast<std::size_t>(result.ptr - bytes_.data());
  }
  void put_quoted(std::string_view text) {
    put('"');
    put(text);
    put('"');
  }
  const char* data() const { return bytes_.data(); }
  std::size_t size() const { return end_; }

  static constexpr std::size_t kIntRoom = 11;  // an int in decimal, with its sign

 private:
  std::vector<char> bytes_;
  std::size_t end_ = 0;
};

struct writer_state {
  long shader_count = 0;
  entry_buffer entry;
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

  // "(%d \"%s\")\n", then "(%d \"%s\" \"%s\")\n" per parameter, then "\n".
  entry_buffer& entry = the_writer.entry;
  entry.clear();
  entry.reserve(entry_buffer::kIntRoom + shader->name.size() + 6);
  entry.put('(');
  entry.put_int(shader->type);
  entry.put(' ');
  entry.put_quoted(shader->name);
  entry.put(")\n");
  for (const catalog_param& p : shader->parameters) {
    std::string_view text = p.default_text;
    if (!storable_text(catalog_text::default_text, text)) {
      warn_unstorable_default(shader->name, p.name, text);
      text = {};
    }
    entry.reserve(entry_buffer::kIntRoom + p.name.size() + text.size() + 9);
    entry.put('(');
    entry.put_int(p.type);
    entry.put(' ');
    entry.put_quoted(p.name);
    entry.put(' ');
    entry.put_quoted(text);
    entry.put(")\n");
  }
  entry.reserve(1);
  entry.put('\n');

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

// Configuration defaults: the defaults list and the reading of the configuration files.
#include "tg/tginit.h"

#include <array>
#include <cstdarg>
#include <cstdlib>
#include <new>

#include "tg/hcdosmap.h"
#include "tg/serchenv.h"
#include "tg/tgshader.h"
#include "tg/tgstate.h"

const char* TgDefaults::find(std::string_view key) const {
  const auto it = latest_.find(key);
  return it == latest_.end() ? nullptr : it->second->value.c_str();
}

void TgDefaults::add(std::string_view key, std::string_view value) {
  entries_.push_back(Entry{std::string(key), std::string(value)});
  const Entry* entry = &entries_.back();
  try {
    latest_.insert_or_assign(std::string_view(entry->name), entry);
  } catch (...) {
    entries_.pop_back();
    throw;
  }
}

namespace {

// A configuration line is read into a buffer of this size (1023 characters).
constexpr int kConfigLine = 1024;

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// Stores the entry of one line, if it gives one.
void scan_line(TgDefaults& defaults, std::string_view line) {
  // The key: the first word, separated by blank, tab, CR and LF.
  constexpr std::string_view key_seps = " \t\r\n";
  const std::size_t begin = line.find_first_not_of(key_seps);
  if (begin == std::string_view::npos || line[begin] == '#') return;
  std::size_t end = line.find_first_of(key_seps, begin);
  if (end == std::string_view::npos) return;  // the key ends the line
  const std::string_view key = line.substr(begin, end - begin);
  // The value: the rest behind the one character that ended the key, up to a CR or LF.
  std::string_view rest = line.substr(end + 1);
  const std::size_t vbegin = rest.find_first_not_of("\r\n");
  if (vbegin == std::string_view::npos) return;
  rest = rest.substr(vbegin);
  rest = rest.substr(0, rest.find_first_of("\r\n"));
  while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
  while (!rest.empty() && is_blank(rest.back())) rest.remove_suffix(1);

  defaults.add(key, rest);
}

// Opens one configuration file under its mapped name, untranslated, and reads it.
void read_file(const std::string& name) {
  if (dos::File* f = dos::fopen(MSDOSMapFile(name.c_str()), "rb")) scan_defaults(f);
}

void read_defaults() {
  // The system file.
  if (const char* config = std::getenv("RMANCONFIG")) {
    read_file(config);
  } else if (dos::File* f = dos::fopen(MSDOSMapFile("\\rman/bin/rendermn.ini"), "rb")) {
    scan_defaults(f);
  } else {
    std::string found;
    searchenv("rendermn.ini", "PATH", found);
    if (!found.empty()) read_file(found);
  }
  // The user file.
  if (const char* home = std::getenv("HOME")) read_file(std::string(home) + "/rendermn.ini");
  // The local file.
  read_file("rendermn.ini");
}

// The key made of the components, joined with "/"; none when memory runs out.
std::optional<std::string> build_key(const char* first, va_list components) {
  try {
    std::string key = first ? first : "";
    while (const char* component = va_arg(components, const char*)) {
      key += '/';
      key += component;
    }
    return key;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace

void scan_defaults(dos::File* file) {
  TgDefaults& defaults = TgState::current().defaults;
  std::array<char, kConfigLine> line;
  while (dos::fgets(line.data(), kConfigLine, file) != nullptr) {
    try {
      scan_line(defaults, std::string_view(line.data()));
    } catch (const std::bad_alloc&) {
      // A line that cannot be stored is skipped.
    }
  }
  dos::fclose(file);
}

void TgInitialize() {
  TgState& state = TgState::current();
  dos::set_default_mode(dos::Mode::binary);
  if (state.defaults.empty()) read_defaults();
}

void TgCleanup() {
  TgState& state = TgState::current();
  state.defaults = TgDefaults();
  state.names = TgNameMap();
  state.shader_path = tg_shader_search_path();
}

const char* TgRefDefault(const char* first, ...) {
  const TgDefaults& defaults = TgState::current().defaults;
  va_list components;
  va_start(components, first);
  const std::optional<std::string> key = build_key(first, components);
  va_end(components);
  return key ? defaults.find(*key) : nullptr;
}

std::optional<std::string> TgGetDefault(const char* first, ...) {
  const TgDefaults& defaults = TgState::current().defaults;
  va_list components;
  va_start(components, first);
  const std::optional<std::string> key = build_key(first, components);
  va_end(components);
  if (!key) return std::nullopt;
  const char* value = defaults.find(*key);
  if (value == nullptr) return std::nullopt;
  return TgCloneString(value);
}

const char* TgSafeDefault(const char* key) {
  const TgDefaults& defaults = TgState::current().defaults;
  return key ? defaults.find(key) : nullptr;
}

std::optional<std::string> TgCloneString(const char* s) {
  try {
    return std::string(s ? s : "");
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

int cmpcase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const int ca = static_cast<signed char>(*a);
    const int cb = static_cast<signed char>(*b);
    if (ca != cb) return cb - ca;
    if (ca == 0) return 0;
  }
}

// libFuzzer target of the configuration reader: arbitrary bytes as a configuration file, read
// into a fresh TgState. Every key the file defines must give the value of its last defining
// line, as a plain strtok-style reading of the same lines (1023 characters a line) gives it.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "dos/dos.h"
#include "tg/tgstate.h"

namespace {

// The reference reading of one line, strtok-style on a copy.
void reference_line(const char* line, std::map<std::string, std::string>& out) {
  std::string copy(line);
  char* save = nullptr;
  char* key = strtok_r(copy.data(), " \t\r\n", &save);
  if (key == nullptr || key[0] == '#') return;
  char* value = strtok_r(nullptr, "\n\r", &save);
  if (value == nullptr) return;
  while (*value == ' ' || *value == '\t') ++value;
  std::size_t n = std::strlen(value);
  while (n > 0 && (value[n - 1] == ' ' || value[n - 1] == '\t')) value[--n] = '\0';
  out[key] = value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  TgState state;
  const TgState::Scope use(state);
  scan_defaults(dos::memopen(bytes, "rb"));

  std::map<std::string, std::string> expected;
  dos::File* f = dos::memopen(bytes, "rb");
  std::array<char, 1024> line;
  while (dos::fgets(line.data(), static_cast<int>(line.size()), f) != nullptr) {
    reference_line(line.data(), expected);
  }
  dos::fclose(f);

  for (const auto& [key, value] : expected) {
    const char* got = TgSafeDefault(key.c_str());
    if (got == nullptr || value != got) std::abort();
  }
  if (expected.find("") == expected.end() && TgSafeDefault("") != nullptr) std::abort();
  return 0;
}

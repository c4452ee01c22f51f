// libFuzzer target of the parameter file: arbitrary bytes as "rendermn.ini" (read as text).
// The index must answer every lookup as the streaming scan with GetParam does: from the
// stream's position, then once more from the start, for a sequence of names taken from the
// file itself and a name it does not hold.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "tg/param.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  // The names to look up: every word of the file, in an order the input chooses.
  std::vector<std::string> names;
  std::set<std::string> seen;
  std::string word;
  for (char c : bytes) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '\0') {
      if (!word.empty() && seen.insert(word).second) names.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty() && seen.insert(word).second) names.push_back(word);
  names.push_back("\x01not-in-the-file");
  if (size > 0) {
    const std::size_t turn = data[0] % names.size();
    std::rotate(names.begin(), names.begin() + static_cast<long>(turn), names.end());
  }

  dos::File* indexed = dos::memopen(bytes, "rt");
  ParamIndex index;
  index.load(indexed);
  dos::fclose(indexed);

  dos::File* stream = dos::memopen(bytes, "rt");
  for (const std::string& name : names) {
    std::optional<std::string> expected;
    if (!dos::feof(stream)) expected = GetParam(stream, name.c_str());
    if (!expected) {
      dos::rewind(stream);
      expected = GetParam(stream, name.c_str());
    }
    const char* got = index.find(name);
    if (expected.has_value() != (got != nullptr)) std::abort();
    if (expected && *expected != got) std::abort();
  }
  dos::fclose(stream);
  return 0;
}

// Search along an environment variable; existence is the platform layer's attribute test.
#include "tg/serchenv.h"

#include <cstdlib>
#include <string_view>

#include "dos/dos.h"

namespace {

// Calls `fits` on each candidate in order and stops at the first that exists.
template <class Fits>
void search(const char* name, const char* variable, std::string& result, Fits fits) {
  // Cleared first, so every return without a match leaves the empty string.
  result.clear();
  std::string candidate = std::string(".\\") + name;
  // The size test comes first, so a candidate that does not fit is never looked up.
  if (fits(candidate) && dos::exists(candidate)) {
    result = std::move(candidate);
    return;
  }
  const char* value = variable ? std::getenv(variable) : nullptr;
  if (value == nullptr) return;
  std::string_view rest(value);
  // With name "x", the value "/a::/b/" gives "/a\x" and then "/b/x"; the empty element is skipped.
  // The last element leaves rest empty, which ends the loop.
  while (!rest.empty()) {
    const std::size_t cut = rest.find(kListSeparator);
    const std::string_view element = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    if (element.empty()) continue;
    candidate.assign(element);
    if (element.back() != '/' && element.back() != '\\') candidate += '\\';
    candidate += name;
    if (fits(candidate) && dos::exists(candidate)) {
      result = std::move(candidate);
      return;
    }
  }
}

}  // namespace

void searchenv(const char* name, const char* variable, std::string& result) {
  search(name, variable, result, [](const std::string&) { return true; });
}

void searchenv(const char* name, const char* variable, char* result, std::size_t size) {
  if (size == 0) return;
  std::string found;
  // Strictly less keeps a byte for the NUL: a size of 8 admits paths of up to 7 characters. When
  // nothing is found, the buffer gets an empty string.
  search(name, variable, found, [size](const std::string& c) { return c.size() < size; });
  found.copy(result, found.size());
  result[found.size()] = '\0';
}

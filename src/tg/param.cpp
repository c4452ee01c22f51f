// The parameter file's name mappings: the line reader shared by the streaming scan and the
// index that the name mapping keeps of the whole file.
#include "tg/param.h"

#include <algorithm>
#include <array>
#include <new>

#include "tg/serchenv.h"

namespace {

// A line of the parameter file is read into a buffer of this size (127 characters).
constexpr int kParamLine = 128;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

dos::File* OpenParams(const char* file_name) {
  if (dos::File* f = dos::fopen(file_name, "rt")) return f;
  std::string found;
  searchenv(file_name, "PATH", found);
  if (found.empty()) return nullptr;
  return dos::fopen(found, "rt");
}

std::optional<std::pair<std::string_view, std::string_view>> parse_param_line(const char* line) {
  const char* p = line;
  while (*p != '\0' && is_space(*p)) ++p;
  if (*p == '\0' || *p == '#') return std::nullopt;
  const char* word = p;
  while (*p != '\0' && !is_space(*p)) ++p;
  const std::string_view long_name(word, static_cast<std::size_t>(p - word));
  while (*p != '\0' && is_space(*p)) ++p;
  if (*p == '\0') return std::nullopt;
  const char* dos_name = p;
  while (*p != '\0' && !is_space(*p)) ++p;
  return std::pair{long_name, std::string_view(dos_name, static_cast<std::size_t>(p - dos_name))};
}

std::optional<std::string> GetParam(dos::File* stream, const char* name) {
  std::array<char, kParamLine> line;
  while (dos::fgets(line.data(), kParamLine, stream) != nullptr) {
    const auto mapping = parse_param_line(line.data());
    if (!mapping || mapping->first != name) continue;
    try {
      return std::string(mapping->second);
    } catch (const std::bad_alloc&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

void ParamIndex::load(dos::File* stream) {
  dos_names_.clear();
  where_.clear();
  cursor_ = 0;
  // Lines that map nothing are left out: they never stop a scan.
  std::array<char, kParamLine> line;
  while (dos::fgets(line.data(), kParamLine, stream) != nullptr) {
    const auto mapping = parse_param_line(line.data());
    if (!mapping) continue;
    dos_names_.emplace_back(mapping->second);
    auto it = where_.find(mapping->first);
    if (it == where_.end()) it = where_.try_emplace(std::string(mapping->first)).first;
    it->second.push_back(dos_names_.size() - 1);
  }
}

const char* ParamIndex::find(std::string_view long_name) {
  const auto it = where_.find(long_name);
  if (it == where_.end()) {
    cursor_ = dos_names_.size();  // a miss reads to the end of the file
    return nullptr;
  }
  const std::vector<std::size_t>& at = it->second;
  // The first occurrence at or behind the cursor, else the first one from the start.
  auto hit = std::lower_bound(at.begin(), at.end(), cursor_);
  if (hit == at.end()) hit = at.begin();
  cursor_ = *hit + 1;
  return dos_names_[*hit].c_str();
}

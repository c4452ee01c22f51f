// Name mapping: a cache of every name mapped, backed by the parameter file's table and by
// trimname. The parameter file is read once into an index that answers each lookup as the
// scan resuming where the last hit stopped would.
#include "tg/hcdosmap.h"

#include <new>

#include "dos/dos.h"
#include "tg/tgstate.h"
#include "util/text.h"

void TgNameMap::load_params() {
  dos::File* f = OpenParams("rendermn.ini");
  params_tried_ = true;
  if (f == nullptr) return;
  auto index = std::make_unique<ParamIndex>();
  try {
    index->load(f);
  } catch (...) {
    dos::fclose(f);
    params_tried_ = false;  // try again on the next mapping
    throw;
  }
  dos::fclose(f);
  params_ = std::move(index);
}

const char* TgNameMap::map(const char* name) {
  const char* key = name;
  if (key[0] == '.' && key[1] == '/') key += 2;
  if (key[0] == '.' && key[1] == '\\') key += 2;
  try {
    if (!params_tried_) load_params();
    const std::string_view long_name(key);
    if (auto it = names_.find(long_name); it != names_.end()) return it->second.c_str();
    std::string dos_name;
    const char* mapped = params_ ? params_->find(long_name) : nullptr;
    if (mapped != nullptr) {
      dos_name = mapped;
    } else {
      std::optional<std::string> trimmed = trimname(long_name);
      if (!trimmed) return key;
      dos_name = std::move(*trimmed);
    }
    return names_.emplace(std::string(long_name), std::move(dos_name)).first->second.c_str();
  } catch (const std::bad_alloc&) {
    return key;  // nothing cached: a later call tries again
  }
}

const char* MSDOSMapFile(const char* name) {
  return TgState::current().names.map(name);
}

std::uint16_t hashpjw(const char* name) {
  std::uint32_t h = 0;
  for (const char* p = name; *p != '\0'; ++p) {
    const auto c = static_cast<std::int32_t>(static_cast<signed char>(*p));
    h = (h << 4) + static_cast<std::uint32_t>(c);
    if (const std::uint32_t g = h & 0xF0000000u; g != 0) {
      h ^= g >> 24;
      h ^= g;
    }
  }
  return static_cast<std::uint16_t>(h & 0xFFFFu);
}

std::optional<std::string> trimname(std::string_view name) {
  try {
    std::string s(name);
    util::to_backslashes(s);
    const std::size_t slash = s.rfind('\\');
    const std::size_t last = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = s.find('.', last);
    if (dot != std::string::npos && dot - last > 8) s.erase(last + 8, dot - (last + 8));
    if (s.size() - last > 13) s.resize(last + 13);
    return s;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

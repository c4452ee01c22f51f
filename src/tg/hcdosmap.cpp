// Name mapping: a cache of every name mapped, backed by the parameter file's table, the host's
// own names and trimname. The parameter file is read once into an index that answers each
// lookup as the scan resuming where the last hit stopped would.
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

const char* TgNameMap::choose(const std::string& long_name, const Entry& entry) const {
  if (entry.from_params) return entry.dos_name.c_str();
  if (dos::entry_kind(long_name) != dos::EntryKind::none) return long_name.c_str();
  // A short form that is some other entry's own name would open that entry instead.
  if (entry.shortened && dos::entry_kind(entry.dos_name) != dos::EntryKind::none) {
    return long_name.c_str();
  }
  return entry.dos_name.c_str();
}

const char* TgNameMap::map(const char* name) {
  const char* key = name;
  if (key[0] == '.' && key[1] == '/') key += 2;
  if (key[0] == '.' && key[1] == '\\') key += 2;
  try {
    if (!params_tried_) load_params();
    const std::string_view long_name(key);
    auto it = names_.find(long_name);
    if (it == names_.end()) {
      Entry entry;
      const char* mapped = params_ ? params_->find(long_name) : nullptr;
      if (mapped != nullptr) {
        entry.dos_name = mapped;
        entry.from_params = true;
      } else {
        std::optional<std::string> trimmed = trimname(long_name);
        if (!trimmed) return key;
        std::string as_dos(long_name);
        util::to_backslashes(as_dos);
        entry.shortened = *trimmed != as_dos;
        entry.dos_name = std::move(*trimmed);
      }
      it = names_.emplace(std::string(long_name), std::move(entry)).first;
    }
    return choose(it->first, it->second);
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

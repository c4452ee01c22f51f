#include "slo/slomisc.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <new>
#include <string_view>
#include <vector>

#include "slo/sloerr.h"

namespace {

// The table grows as needed; a deque keeps every entry where it was made. An open-addressing
// index finds a name in about one step, which matters when thousands of shaders are read in a
// run: each operator line of each file is looked up.
struct OpTable {
  std::deque<slo_opentry> entries;
  std::vector<const slo_opentry*> index;  // a power of two long, at most half full

  void place(const slo_opentry* entry, std::uint32_t hash) {
    const std::size_t mask = index.size() - 1;
    std::size_t i = hash & mask;
    while (index[i] != nullptr) i = (i + 1) & mask;
    index[i] = entry;
  }

  void grow();
};

// FNV-1a of a name; its length comes with it.
std::uint32_t name_hash(const char* name, std::size_t& length) {
  std::uint32_t h = 2166136261u;
  const char* p = name;
  for (; *p != '\0'; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
  length = static_cast<std::size_t>(p - name);
  return h;
}

void OpTable::grow() {
  std::vector<const slo_opentry*> old(index.empty() ? 256 : 2 * index.size(), nullptr);
  old.swap(index);
  std::size_t length = 0;
  for (const slo_opentry* entry : old) {
    if (entry != nullptr) place(entry, name_hash(entry->name.c_str(), length));
  }
}

OpTable& table() {
  static OpTable t;
  return t;
}

}  // namespace

const slo_opentry* Slo_OpLookup(const char* name, const char* /*shader_name*/) {
  OpTable& t = table();
  std::size_t length = 0;
  const std::uint32_t hash = name_hash(name, length);
  const std::string_view key(name, length);
  if (!t.index.empty()) {
    const std::size_t mask = t.index.size() - 1;
    for (std::size_t i = hash & mask; t.index[i] != nullptr; i = (i + 1) & mask) {
      if (t.index[i]->name == key) return t.index[i];
    }
  }
  try {
    if (2 * (t.entries.size() + 1) > t.index.size()) t.grow();
    slo_opentry& entry = t.entries.emplace_back();
    entry.name.assign(key);
    t.place(&entry, hash);
    return &entry;
  } catch (const std::bad_alloc&) {
    Slo_OutofMem("Slo_OpLookup", "operator name", static_cast<long>(key.size() + 1));
  }
}

int slo_opcount() {
  return static_cast<int>(table().entries.size());
}

void slo_opreset() {
  OpTable& t = table();
  t.index.clear();
  t.entries.clear();
}

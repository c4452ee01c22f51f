#include "slo/slomisc.h"

#include <cstring>
#include <deque>
#include <new>
#include <string_view>
#include <unordered_map>

#include "slo/sloerr.h"

namespace {

// The table grows as needed; a deque keeps every entry where it was made. The index finds a
// name in one step, which matters when thousands of shaders are read in a run.
struct OpTable {
  std::deque<slo_opentry> entries;
  std::unordered_map<std::string_view, const slo_opentry*> index;  // views of entry names
};

OpTable& table() {
  static OpTable t;
  return t;
}

}  // namespace

const slo_opentry* Slo_OpLookup(const char* name, const char* /*shader_name*/) {
  OpTable& t = table();
  const std::string_view key(name);
  if (auto it = t.index.find(key); it != t.index.end()) return it->second;
  try {
    slo_opentry& entry = t.entries.emplace_back();
    entry.name.assign(key);
    t.index.emplace(entry.name, &entry);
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

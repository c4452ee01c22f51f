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

template <class Word>
Word load(const char* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// A hash of a name, a word at a time (the last word overlaps the one before it).
std::uint32_t name_hash(std::string_view name) {
  constexpr std::uint64_t kMul = 0x9e3779b97f4a7c15u;
  const char* p = name.data();
  const std::size_t n = name.size();
  std::uint64_t h = n * kMul;
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) h = (h ^ load<std::uint64_t>(p + i)) * kMul;
    h = (h ^ load<std::uint64_t>(p + n - 8)) * kMul;
  } else if (n >= 4) {
    h = (h ^ (load<std::uint32_t>(p) | std::uint64_t{load<std::uint32_t>(p + n - 4)} << 32)) * kMul;
  } else {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * kMul;
  }
  return static_cast<std::uint32_t>(h >> 32);
}

void OpTable::grow() {
  std::vector<const slo_opentry*> old(index.empty() ? 256 : 2 * index.size(), nullptr);
  old.swap(index);
  for (const slo_opentry* entry : old) {
    if (entry != nullptr) place(entry, name_hash(entry->name));
  }
}

// Names of up to sixteen bytes, as good as all, are compared without a call: as two words that
// overlap when shorter than 16 (of 8 bytes, or of 4 below 8).
template <class Word>
bool same_ends(const char* a, const char* b, std::size_t n) {
  Word a1, a2, b1, b2;
  std::memcpy(&a1, a, sizeof a1);
  std::memcpy(&b1, b, sizeof b1);
  std::memcpy(&a2, a + n - sizeof a2, sizeof a2);
  std::memcpy(&b2, b + n - sizeof b2, sizeof b2);
  return ((a1 ^ b1) | (a2 ^ b2)) == 0;
}

bool same_name(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  if (n >= 8 && n <= 16) return same_ends<std::uint64_t>(a.data(), b.data(), n);
  if (n >= 4 && n < 8) return same_ends<std::uint32_t>(a.data(), b.data(), n);
  return a == b;
}

OpTable the_table;

OpTable& table() {
  return the_table;
}

}  // namespace

const slo_opentry* Slo_OpLookup(const char* name, const char* /*shader_name*/) {
  OpTable& t = table();
  const std::string_view key(name);
  const std::uint32_t hash = name_hash(key);
  if (!t.index.empty()) {
    const std::size_t mask = t.index.size() - 1;
    for (std::size_t i = hash & mask; t.index[i] != nullptr; i = (i + 1) & mask) {
      if (same_name(t.index[i]->name, key)) return t.index[i];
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

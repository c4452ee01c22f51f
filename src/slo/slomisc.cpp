#include "slo/slomisc.h"

#include <cstring>
#include <new>

#include "slo/sloerr.h"
#include "slo/slostate.h"

namespace {

template <class Word>
Word load(const char* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// A hash of a name, a word at a time (the last word overlaps the one before it).
[[gnu::always_inline]] inline std::uint32_t name_hash(std::string_view name) {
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

}  // namespace

void SloOpTable::place(const slo_opentry* entry, std::uint32_t hash) {
  const std::size_t mask = index_.size() - 1;
  std::size_t i = hash & mask;
  while (index_[i] != nullptr) i = (i + 1) & mask;
  index_[i] = entry;
}

void SloOpTable::grow() {
  std::vector<const slo_opentry*> old(index_.empty() ? 256 : 2 * index_.size(), nullptr);
  old.swap(index_);
  for (const slo_opentry* entry : old) {
    if (entry != nullptr) place(entry, name_hash(entry->name));
  }
}

const slo_opentry* SloOpTable::lookup(std::string_view name) {
  const std::uint32_t hash = name_hash(name);
  if (!index_.empty()) {
    const std::size_t mask = index_.size() - 1;
    for (std::size_t i = hash & mask; index_[i] != nullptr; i = (i + 1) & mask) {
      if (same_name(index_[i]->name, name)) return index_[i];
    }
  }
  return add(name, hash);
}

// Kept apart from the lookup, which then needs no frame for the rare addition.
[[gnu::noinline]] const slo_opentry* SloOpTable::add(std::string_view name, std::uint32_t hash) {
  try {
    if (2 * (entries_.size() + 1) > index_.size()) grow();
    const slo_opentry& entry = entries_.emplace_back(slo_opentry{std::string(name)});
    place(&entry, hash);
    return &entry;
  } catch (const std::bad_alloc&) {
    Slo_OutofMem("Slo_OpLookup", "operator name", static_cast<long>(name.size() + 1));
  }
}

const slo_opentry* Slo_OpLookup(const char* name, const char* /*shader_name*/) {
  return SloState::current().ops.lookup(name);
}

int slo_opcount() {
  return SloState::current().ops.size();
}

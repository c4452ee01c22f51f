// The places of a refresh's old entries by name: an open-addressing table of a name's hash and
// its entry's place, the name itself compared where the entry holds it. The refresh looks every
// shader it finds up in it, in the order of the search, so its table is kept small.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class held_index {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // Room for `names` names without growing.
  void reserve(std::size_t names);

  // Records that the name `name_at(place)` is at `place`. The names recorded are distinct.
  template <class NameAt>
  void insert(std::size_t place, NameAt name_at);

  // The place of `name`, or npos; `name_at(place)` gives the name recorded at a place.
  template <class NameAt>
  std::size_t find(std::string_view name, NameAt name_at) const;

  void clear() {
    slots_.clear();
    size_ = 0;
  }

 private:
  struct slot {
    std::uint32_t tag = 0;  // the hash's upper half
    std::uint32_t place = kEmpty;
  };
  static constexpr std::uint32_t kEmpty = UINT32_MAX;

  static std::uint64_t hash(std::string_view name) { return std::hash<std::string_view>{}(name); }
  std::size_t mask() const { return slots_.size() - 1; }
  // Makes the table twice as large (or first made) when it is half full.
  template <class NameAt>
  void grow_for_one_more(NameAt name_at);

  std::vector<slot> slots_;  // a power of two in size, at most half full
  std::size_t size_ = 0;
};

inline void held_index::reserve(std::size_t names) {
  if (size_ == 0 && 2 * names > slots_.size()) {
    slots_.assign(std::max<std::size_t>(16, std::bit_ceil(2 * names)), slot{});
  }
}

template <class NameAt>
void held_index::insert(std::size_t place, NameAt name_at) {
  grow_for_one_more(name_at);
  const std::uint64_t h = hash(name_at(place));
  std::size_t i = h & mask();
  while (slots_[i].place != kEmpty) i = (i + 1) & mask();
  slots_[i] = {static_cast<std::uint32_t>(h >> 32), static_cast<std::uint32_t>(place)};
  ++size_;
}

template <class NameAt>
std::size_t held_index::find(std::string_view name, NameAt name_at) const {
  if (slots_.empty()) return npos;
  const std::uint64_t h = hash(name);
  const auto tag = static_cast<std::uint32_t>(h >> 32);
  for (std::size_t i = h & mask();; i = (i + 1) & mask()) {
    const slot s = slots_[i];
    if (s.place == kEmpty) return npos;
    if (s.tag == tag && name_at(s.place) == name) return s.place;
  }
}

template <class NameAt>
void held_index::grow_for_one_more(NameAt name_at) {
  if (2 * (size_ + 1) <= slots_.size()) return;
  std::vector<slot> old = std::move(slots_);
  slots_.assign(std::max<std::size_t>(16, 2 * old.size()), slot{});
  size_ = 0;
  for (const slot& s : old) {
    if (s.place != kEmpty) insert(s.place, name_at);
  }
}

// The operator table: one shared entry for every distinct operator name met in the shader
// objects read so far, in the order first met. Entries live as long as the table (a SloState's,
// so as long as the state) and are never changed or removed, so shaders keep pointers to them.
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "slo/slodef.h"

class SloOpTable {
 public:
  // The entry named `name` (exact comparison), added when there is none. Throws
  // slo::OutOfMemory when memory runs out.
  const slo_opentry* lookup(std::string_view name);
  int size() const { return static_cast<int>(entries_.size()); }

 private:
  void place(const slo_opentry* entry, std::uint32_t hash);
  void grow();
  const slo_opentry* add(std::string_view name, std::uint32_t hash);

  // The table grows as needed; a deque keeps every entry where it was made. An open-addressing
  // index finds a name in about one step, which matters when thousands of shaders are read in
  // a run: each operator line of each file is looked up.
  std::deque<slo_opentry> entries_;
  std::vector<const slo_opentry*> index_;  // a power of two long, at most half full
};

// The entry named `name` in the table of the SloState in use, added when there is none.
// `shader_name` is for reports only.
const slo_opentry* Slo_OpLookup(const char* name, const char* shader_name);

// The number of entries in the table of the SloState in use.
int slo_opcount();

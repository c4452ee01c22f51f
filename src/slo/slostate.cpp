/*
 * Each thread's pointer to its state in use is swapped in and put back by nested Scopes, and
 * current() reads it.
 */
#include "slo/slostate.h"

#include <stdexcept>
#include <utility>

namespace {

thread_local SloState* in_use = nullptr;  // each thread reads with a state of its own

}  // namespace

// tg_ is initialised first, so if that throws, in_use is still unchanged.
SloState::Scope::Scope(SloState& state) : tg_(state.tg), previous_(std::exchange(in_use, &state)) {}

SloState::Scope::~Scope() {
  in_use = previous_;
}

SloState& SloState::current() {
  if (in_use == nullptr) {
    throw std::logic_error("the shader object reader was called with no SloState in use");
  }
  return *in_use;
}

// Asking an empty list for worker 2 makes helpers 0 to 2; growing the vector moves only the
// pointers, so references handed out earlier stay valid.
SloState& SloState::helper(unsigned worker) {
  while (helpers.size() <= worker) helpers.push_back(std::make_unique<SloState>());
  return *helpers[worker];
}

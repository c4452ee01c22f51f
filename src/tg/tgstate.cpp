/*
 * Holds a per-thread pointer to the TgState in use; a Scope swaps its state in and puts the
 * previous one back, so scopes nest, and current() throws on null.
 */
#include "tg/tgstate.h"

#include <stdexcept>
#include <utility>

#include "tg/tgshader.h"

namespace {

thread_local TgState* in_use = nullptr;  // each thread works with a state of its own

}  // namespace

TgState::TgState() : shader_path(tg_shader_search_path()) {}

TgState::Scope::Scope(TgState& state) : previous_(std::exchange(in_use, &state)) {}

TgState::Scope::~Scope() {
  in_use = previous_;
}

TgState& TgState::current() {
  if (in_use == nullptr) {
    throw std::logic_error("the file-access layer was called with no TgState in use");
  }
  return *in_use;
}

// Feeding shader object text to the reader through a stream over memory, and the reader state
// each test reads with.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "dos/dos.h"
#include "slo/slo.h"
#include "slo/sloread.h"
#include "slo/slostate.h"

namespace slotest {

// A fresh reader state in use for the whole test.
struct WithSloState {
  SloState state;
  SloState::Scope use{state};
};

class SloTest : public testing::Test, protected WithSloState {};

template <typename Param>
class SloTestWithParam : public testing::TestWithParam<Param>, protected WithSloState {};

// slo_GetDefFile over `text`; the stream is closed again.
inline slo_defptr read_text(const std::string& text) {
  dos::File* f = dos::memopen(text, "rb");
  slo_defptr def = slo_GetDefFile(f, "test");
  dos::fclose(f);
  return def;
}

// Makes the shader in `text` the active one (Slo_SetShaderFile).
inline int set_text(const std::string& text) {
  dos::File* f = dos::memopen(text, "rb");
  const int result = Slo_SetShaderFile(f);
  dos::fclose(f);
  return result;
}

}  // namespace slotest

// Feeds arbitrary bytes to the shader object reader through a stream over memory, then asks
// for every parameter of the shader it returns and for the last report. The bytes are read
// twice: as a whole file, and as the sections after a valid definition line, so that mutations
// reach the section readers without first having to find a definition line. Each input is read
// with a fresh reader state.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "dos/dos.h"
#include "slo/slo.h"
#include "slo/slostate.h"

namespace {

volatile std::size_t sink;

void touch(const slo_visdef* r) {
  if (r == nullptr) return;
  std::size_t n = std::strlen(r->name) + std::strlen(r->space);
  n += std::strlen(Slo_TypetoStr(static_cast<signed char>(r->type)));
  n += std::strlen(Slo_StortoStr(static_cast<signed char>(r->storage)));
  n += std::strlen(Slo_DetailtoStr(static_cast<signed char>(r->detail)));
  if (const void* d = Slo_DefaultOf(*r)) {
    if (r->type == SLO_TYPE_STRING) {
      n += std::strlen(static_cast<const char*>(d));
    } else {
      const float* v = static_cast<const float*>(d);
      n += static_cast<std::size_t>(v[0] + v[1] + v[2] != 0);
    }
  }
  sink = sink + n;
}

void read_and_query(std::string text) {
  dos::File* f = dos::memopen(std::move(text), "rb");
  try {
    if (Slo_SetShaderFile(f) == 0) {
      sink = sink + std::strlen(Slo_GetName()) + static_cast<std::size_t>(Slo_GetType());
      const short count = Slo_GetNArgs();
      for (int i = -1; i <= count + 1; ++i) {
        const slo_visdef* r = Slo_GetArgById(static_cast<short>(i));
        touch(r);
        if (r != nullptr) touch(Slo_GetArgByName(r->name));
      }
    }
  } catch (const slo::OutOfMemory&) {
    // Exhausted memory ends the read; nothing more to check.
  }
  sink = sink + std::strlen(Slo_LastReport());
  Slo_EndShader();
  dos::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  SloState state;
  const SloState::Scope use(state);
  read_and_query(bytes);
  read_and_query("fuzz 4 0 0 0 3 0 0 0 0 0 13\n" + bytes);
  return 0;
}

// Feeds arbitrary bytes to the shader object reader through a stream over memory, then asks
// for every parameter of the shader it returns and for the last report. The bytes are read
// twice: as a whole file, and as the sections after a valid definition line, so that mutations
// reach the section readers without first having to find a definition line. Each input is read
// with a fresh reader state. Bytes without a CR or a Ctrl-Z are read a second time through a
// text-mode stream, which hands the reader copies of its lines only, and must give the same
// shader and report as the untranslated stream, whose lines it takes in place.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "dos/dos.h"
#include "slo/slo.h"
#include "slo/slostate.h"

namespace {

volatile std::size_t sink;

// What the caller sees of a parameter, as text.
std::string touch(const slo_visdef* r) {
  if (r == nullptr) return "-";
  std::string seen = std::string(r->name) + " " + r->space + " ";
  seen += Slo_TypetoStr(static_cast<signed char>(r->type));
  seen += Slo_StortoStr(static_cast<signed char>(r->storage));
  seen += Slo_DetailtoStr(static_cast<signed char>(r->detail));
  if (const void* d = Slo_DefaultOf(*r)) {
    if (r->type == SLO_TYPE_STRING) {
      seen += static_cast<const char*>(d);
    } else {
      const float* v = static_cast<const float*>(d);
      char buf[64];
      std::snprintf(buf, sizeof buf, " %a %a %a", static_cast<double>(v[0]),
                    static_cast<double>(v[1]), static_cast<double>(v[2]));
      seen += buf;
    }
  }
  sink = sink + seen.size();
  return seen + "\n";
}

std::string read_and_query(std::string text, const char* mode) {
  SloState state;
  const SloState::Scope use(state);
  std::string seen;
  dos::File* f = dos::memopen(std::move(text), mode);
  try {
    if (Slo_SetShaderFile(f) == 0) {
      seen = std::string(Slo_GetName()) + " " + std::to_string(Slo_GetType()) + "\n";
      const short count = Slo_GetNArgs();
      for (int i = -1; i <= count + 1; ++i) {
        const slo_visdef* r = Slo_GetArgById(static_cast<short>(i));
        seen += touch(r);
        if (r != nullptr) seen += touch(Slo_GetArgByName(r->name));
      }
    }
  } catch (const slo::OutOfMemory&) {
    // Exhausted memory ends the read; nothing more to check.
    seen += "out of memory\n";
  }
  seen += Slo_LastReport();
  Slo_EndShader();
  dos::fclose(f);
  return seen;
}

void read_both_ways(const std::string& text) {
  const std::string in_place = read_and_query(text, "rb");
  if (text.find_first_of(std::string("\r\x1a", 2)) != std::string::npos) return;
  if (read_and_query(text, "rt") != in_place) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  read_both_ways(bytes);
  read_both_ways("fuzz 4 0 0 0 3 0 0 0 0 0 13\n" + bytes);
  return 0;
}

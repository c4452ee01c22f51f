// The reader of compiled shader object files (".slo"): an optional header line, a definition
// line and six sections (strings, constants, textures, symbols, operator arguments,
// operators), read in one pass into a slo_shaderdef.
#pragma once

#include <array>

#include "dos/dos.h"
#include "slo/slodef.h"

inline constexpr int SLO_SECTION_LINE = 1024;  // every section line, line end included
inline constexpr int SLO_MESSAGE = 256;        // a report text with arguments

// The section line buffer and the message buffer, shared by all section readers.
struct SloReadBuffers {
  std::array<char, SLO_SECTION_LINE> line{};
  std::array<char, SLO_MESSAGE> message{};
};

// Reads one shader from the stream's current position, line by line through TgShaderGetS
// (the usual section lines of an untranslated stream in place in its buffer), with the buffers and
// operator table of the SloState in use. `name` (may be none) only goes to the reports. None when
// the shader is malformed; the error number is then set and the last report says why
// (Slo_FormatErr), the reports of an earlier read cleared first. Exhausted memory throws
// slo::OutOfMemory (Slo_OutofMem). The definition points into the operator table and must not
// outlive the state.
slo_defptr slo_GetDefFile(dos::File* stream, const char* name);

// Releases a definition and everything it holds; the operator-table entries stay.
void Slo_FreeShader(slo_defptr def);

// The register of a graphics-state global, SLO_REG_NONE when `name` is none of them.
short slo_GetGlobalReg(const char* name);

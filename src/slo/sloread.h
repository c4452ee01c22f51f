// The reader of compiled shader object files (".slo"): an optional header line, a definition
// line and six sections (strings, constants, textures, symbols, operator arguments,
// operators), read in one pass into a slo_shaderdef.
#pragma once

#include "dos/dos.h"
#include "slo/slodef.h"

// Reads one shader from the stream's current position, line by line through TgShaderGetS.
// `name` (may be none) only goes to the reports. None when the shader is malformed; the error
// number is then set (Slo_FormatErr). Exhausted memory ends the run (Slo_OutofMem).
slo_defptr slo_GetDefFile(dos::File* stream, const char* name);

// Releases a definition and everything it holds; the operator-table entries stay.
void Slo_FreeShader(slo_defptr def);

// The register of a graphics-state global, SLO_REG_NONE when `name` is none of them.
short slo_GetGlobalReg(const char* name);

// Reading shaders beside the caller: a shader file's bytes parsed on another thread (a file
// search's reading threads), and the definition made active later on the caller's thread, as if
// Slo_SetShaderFile had read the same bytes there.
#pragma once

#include "dos/dos.h"
#include "slo/slodef.h"

class SloState;

// Reads the shader at the current position of `stream` (a dos::LocalStream of the calling
// thread) with `helper`, a state that the calling thread alone uses (SloState::helper), as
// Slo_SetShaderFile reads it. None when the reader reported anything, ran out of memory or set
// the error number: the caller then reads the shader itself, and meets all of that there.
// Any thread. `storage`, when given (from Slo_TakeSpare), is read into: its tables keep their
// room, which spares the read most of its allocations.
slo_defptr Slo_ReadAhead(SloState& helper, dos::File* stream, slo_defptr storage = nullptr);

// The definition that the state in use released last (Slo_EndShader), taken away for
// Slo_ReadAhead to read into; none when there is none.
slo_defptr Slo_TakeSpare();

// Makes a definition from Slo_ReadAhead the active shader of the state in use, as
// Slo_SetShaderFile makes the shader of the same bytes active; 0.
int Slo_SetShaderDef(slo_defptr def);

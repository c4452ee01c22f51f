// The operator table: one shared entry for every distinct operator name met in the shader
// objects read so far, in the order first met. Entries live for the whole run and are never
// changed or removed, so shaders keep pointers to them.
#pragma once

#include "slo/slodef.h"

// The entry named `name` (exact comparison), added when there is none. `shader_name` is for
// reports only.
const slo_opentry* Slo_OpLookup(const char* name, const char* shader_name);

// The number of entries in the table.
int slo_opcount();

// Empties the table, for fuzzers that read millions of shaders in one process. No definition
// may be alive: their operators point into the table.
void slo_opreset();

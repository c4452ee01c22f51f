// The active shader and its parameter records (the queries are declared in slo.h), the lookups
// of parameters on any definition, and the defaults worked out from the initialising
// operators.
#pragma once

#include "dos/dos.h"
#include "slo/slo.h"
#include "slo/slodef.h"

// The active shader and the two parameter records handed out for it.
struct SloActiveShader {
  slo_defptr def;    // none when no shader is active
  slo_defptr spare;  // the one last released, whose tables the next read fills again
  short nargs = 0;
  slo_visdef by_name;  // filled by Slo_GetArgByName
  slo_visdef by_id;    // filled by Slo_GetArgById
};

// Reads one definition: from `stream` when given (left open), else from shader `name` opened
// and closed here. The caller owns the result (Slo_FreeShader). None on failure.
slo_defptr Slo_GetShader(const char* name, dos::File* stream);

// Parameter `n` of `def`, counting parameters from 1 (0 and below give the first); none when
// the symbols run out.
const slo_symbol* Slo_FindArgById(const slo_shaderdef* def, short n);
// The first parameter named `name`; symbols of other storage classes are passed over.
const slo_symbol* Slo_FindArgByName(const slo_shaderdef* def, const char* name);

// Fills the default, value, flags and (for "_pointtransform") space of `record` for parameter
// `sym` of the active shader (no default when there is none), or of `def`.
void slo_finddefaults(const slo_symbol* sym, slo_visdef* record);
void slo_finddefaults(const slo_shaderdef* def, const slo_symbol* sym, slo_visdef* record);
// Offset from an initialiser's first argument to its first source, or -1 for any other
// operator.
int slo_isassign(const char* op_name);
// The constant index of the symbol named by entry `argument` of the arguments table of `def`,
// or -1 when that is no constant (or out of range).
int slo_getconstindex(const slo_shaderdef* def, int argument);

void slo_setdefaultnil(slo_visdef* record);
void slo_setdefaultpoint(slo_visdef* record, const float components[3]);
void slo_setdefaultscalar(slo_visdef* record, double number);
void slo_setdefaultstring(slo_visdef* record, const char* text);

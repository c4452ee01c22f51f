// The shader object reader as the catalog tool sees it.
//
// One shader is active at a time: Slo_SetShader reads it whole from its ".slo" file (or a
// library member) along the search path set by Slo_SetPath; the queries then answer for it,
// and Slo_EndShader releases it. A parameter comes back as a slo_visdef record owned by the
// reader, with its default worked out from the shader's initialising operator. Why a shader
// was rejected is told by Slo_LastReport; the reader prints nothing.
//
// All of it works on the SloState in use (slostate.h); calling an operation that keeps
// anything while no state is in use throws std::logic_error. The code texts need no state.
#pragma once

#include "dos/dos.h"
#include "tg/tgstatus.h"

// Visible type codes. 1 to 4 are parameter types, 5 to 10 shader types.
enum slo_vistype : unsigned char {
  SLO_TYPE_UNKNOWN = 0,
  SLO_TYPE_POINT = 1,
  SLO_TYPE_COLOR = 2,
  SLO_TYPE_SCALAR = 3,
  SLO_TYPE_STRING = 4,
  SLO_TYPE_SURFACE = 5,
  SLO_TYPE_LIGHT = 6,
  SLO_TYPE_DISPLACEMENT = 7,
  SLO_TYPE_VOLUME = 8,
  SLO_TYPE_TRANSFORMATION = 9,
  SLO_TYPE_IMAGER = 10,
};

// Visible storage codes.
enum slo_visstorage : unsigned char {
  SLO_STOR_UNKNOWN = 0,
  SLO_STOR_CONSTANT = 1,
  SLO_STOR_VARIABLE = 2,
  SLO_STOR_TEMPORARY = 3,
  SLO_STOR_PARAMETER = 4,
  SLO_STOR_GSTATE = 5,
};

// Visible detail codes.
enum slo_visdetail : unsigned char {
  SLO_DETAIL_UNKNOWN = 0,
  SLO_DETAIL_VARYING = 1,
  SLO_DETAIL_UNIFORM = 2,
};

// Bit 0 of slo_visdef::flags: the record carries a default.
inline constexpr unsigned char SLO_VISDEF_HAS_DEFAULT = 0x01;

// One parameter of the active shader. The texts point into the active shader and are valid
// until it is released; the caller changes and frees nothing reachable from here.
struct slo_visdef {
  const char* name = "";
  unsigned char type = SLO_TYPE_UNKNOWN;
  unsigned char storage = SLO_STOR_UNKNOWN;
  unsigned char detail = SLO_DETAIL_UNKNOWN;
  const char* space = "";  // point and color: the space declared; "" for other types
  // Where the default lies: `value` for point, color and scalar defaults, a text of the
  // shader's string table for string defaults; none when there is no default.
  const void* default_value = nullptr;
  float value[3] = {0, 0, 0};
  unsigned char flags = 0;  // SLO_VISDEF_HAS_DEFAULT
};

inline const void* Slo_DefaultOf(const slo_visdef& record) {
  return record.default_value;
}

// ---- Start-up and search path (slopath) ----------------------------------------------------

// Starts the file-access layer on first use.
void Slo_InitPath();
// Replaces the shader search path (a path list); TgOk or TgErrNoMemory.
TgStatus Slo_SetPath(const char* path);
// Always the text "no path available".
const char* Slo_GetPath();

// ---- The active shader (sloargs) -----------------------------------------------------------

// Makes the shader found under `name` active; 0, or -1 with no shader active. Setting the name
// of the shader already active keeps it without reading the file again.
int Slo_SetShader(const char* name);
// The same from the caller's open stream, read from its current position; the stream stays
// open and belongs to the caller.
int Slo_SetShaderFile(dos::File* stream);
// Releases the active shader, if any. Both parameter records are cleared then (empty name and
// space, no default), so that none of them points into the released shader.
void Slo_EndShader();

// Queries on the active shader: none or 0 when there is none.
const char* Slo_GetName();
int Slo_GetType();
short Slo_GetNArgs();
// Parameter `n` (from 1; 0 and below give the first); the record is overwritten by each call.
const slo_visdef* Slo_GetArgById(short n);
// The parameter named `name` (exact comparison), in a record of its own.
const slo_visdef* Slo_GetArgByName(const char* name);

// The last thing the reader found wrong since the shader was last set (or read), as one line:
// "<routine>: <shader>: <message>" (the shader left out when its name is not known), such as
// "slo_GetSymbol: plastic: bad symbol definition"; "" when nothing was found. A shader that
// does not open is reported by Slo_OpenFile. The text is valid until the next report or set.
const char* Slo_LastReport();

// ---- Code texts (slostr) -------------------------------------------------------------------

// Fixed English texts of the visible codes; never none.
const char* Slo_TypetoStr(signed char code);
const char* Slo_StortoStr(signed char code);
const char* Slo_DetailtoStr(signed char code);

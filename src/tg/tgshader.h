// Shader files and shader libraries: the shader search path and the shader streams.
//
// TgShaderInit sets up the shader search path of the TgState in use ("/shaderpath",
// "/standardshaderpath", default standard path "."); TgShaderPathChange replaces it; ShaderOpen
// (slolib.h) opens a shader by name; TgShaderGetS reads one line (LF kept, no translation);
// TgShaderClose closes. The TgShaderLib* operations do the same for shader libraries, plus
// positioning. The stream operations need no state.
#pragma once

#include <cstdint>

#include "dos/dos.h"
#include "tg/tgpath.h"
#include "tg/tgstatus.h"

void TgShaderInit();
TgStatus TgShaderPathChange(const char* list);
TgStatus TgShaderOpen(const char* name, int flags, dos::File** out);
TgStatus TgShaderGetS(dos::File* stream, char* buffer, int size);
TgStatus TgShaderClose(dos::File* stream);

TgStatus TgShaderLibOpen(const char* name, int flags, dos::File** out);
// Origins of this layer: 0 from the start, 1 from the end, 2 from the current position.
TgStatus TgShaderLibSeek(dos::File* stream, int origin, std::int32_t offset);
// The current position, or -1 when it cannot be told or does not fit 32 bits.
std::int32_t TgShaderLibTell(dos::File* stream);
TgStatus TgShaderLibGetS(dos::File* stream, char* buffer, int size);
TgStatus TgShaderLibClose(dos::File* stream);

// The path list in force on the shader search path, or nullptr before TgShaderInit.
const char* TgShaderPathInForce();

// The shader search path as a TgState starts it: its two keys set, nothing in force.
TgPath tg_shader_search_path();

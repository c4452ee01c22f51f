// Shader files and shader libraries: the shader search path and the shader streams.
//
// TgShaderInit sets up the shader search path ("/shaderpath", "/standardshaderpath", default
// standard path "."); TgShaderPathChange replaces it; ShaderOpen (slolib.h) opens a shader by
// name; TgShaderGetS reads one line (LF kept, no translation); TgShaderClose closes.
#pragma once

#include "dos/dos.h"
#include "tg/tgstatus.h"

void TgShaderInit();
TgStatus TgShaderPathChange(const char* list);
TgStatus TgShaderOpen(const char* name, int flags, dos::File** out);
TgStatus TgShaderGetS(dos::File* stream, char* buffer, int size);
TgStatus TgShaderClose(dos::File* stream);

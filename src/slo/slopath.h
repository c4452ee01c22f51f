// The reader's entry to the file-access layer: one-time start-up, the shader search path, and
// opening and closing of shader object streams (Slo_InitPath, Slo_SetPath and Slo_GetPath are
// declared in slo.h).
#pragma once

#include "dos/dos.h"
#include "slo/slo.h"
#include "tg/tgstatus.h"

// Starts the file-access layer (configuration, shader search path) unless already started.
void slo_once_only();

// Opens shader `name` (or "library.shader") as a ".slo" stream; none when it cannot be opened,
// and then the last report says why (routine "Slo_OpenFile"; the error number is left alone).
dos::File* Slo_OpenFile(const char* name);
// Closes a stream from Slo_OpenFile; TgOk or TgErrFileOp. Needs no state.
TgStatus Slo_CloseFile(dos::File* stream);

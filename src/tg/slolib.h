// Opening a shader by name: a plain ".slo" file along the shader search path, or a member of a
// ".slb" shader library when the name holds a "." ("lib.shader").
#pragma once

#include "dos/dos.h"
#include "tg/tgstatus.h"

// Opens shader `name` of kind `extension` (".slo") and stores a stream positioned at its text
// in *out. TgOk, or the status of what failed; after a failure no stream is left open.
TgStatus ShaderOpen(const char* name, dos::File** out, const char* extension);

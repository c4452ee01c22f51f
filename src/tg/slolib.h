// Opening a shader by name: a plain ".slo" file along the shader search path, or a member of a
// ".slb" shader library when the name holds a "." ("lib.shader").
//
// A library starts with a header line: "SLOB" or "SLOL" and the directory's byte offset as 8
// hexadecimal characters. The directory holds one line per member: its kind (".slo"), its
// offset (8 hexadecimal characters) and its name; a line beginning with "SLOE" ends it.
#pragma once

#include <string>
#include <vector>

#include "dos/dos.h"
#include "tg/tgstatus.h"

// Opens shader `name` of kind `extension` (".slo") along the shader search path of the TgState
// in use and stores a stream positioned at its text in *out. TgOk, or the status of what
// failed; after a failure no stream is left open.
TgStatus ShaderOpen(const char* name, dos::File** out, const char* extension);

// Opens a library along the shader search path and positions it at its directory. After a
// failure no stream is left open.
TgStatus ShaderLibOpen(const char* library_file, dos::File** out);

// Reads the header line of an open library and positions the stream at its directory; the
// stream is not closed. (The check of ShaderLibOpen, offered for fuzzers; needs no state, nor
// do ShaderLibSeekShader and tg_line_offset.)
TgStatus ShaderLibReadHeader(dos::File* stream);

// Reads directory entries from the stream's position until `shader` of kind `extension`
// (any kind when nullptr) and positions the stream at the member. Never closes the stream.
TgStatus ShaderLibSeekShader(const char* shader, const char* extension, dos::File* stream);

// A member of a library's directory: its name and the offset of its text.
struct ShaderLibMember {
  std::string name;
  long offset = 0;
};

// Reads the directory from the stream's position (after ShaderLibReadHeader) to its "SLOE" line:
// every entry of kind `extension`, in the directory's order, into `members`, by the rules of
// ShaderLibSeekShader (other kinds passed over, one LF taken off the name). TgOk, or
// TgErrEndOfFile (no "SLOE" line), TgErrBadOffset (an entry too short or with a negative
// offset), TgErrNoMemory. Needs no state.
TgStatus ShaderLibReadDirectory(dos::File* stream, const char* extension,
                                std::vector<ShaderLibMember>& members);

// Bytes 4-11 of a library line as a signed 32-bit number, read as a string-to-long conversion
// with base 16 reads them (a value out of range gives the nearest limit).
long tg_line_offset(const char* line);

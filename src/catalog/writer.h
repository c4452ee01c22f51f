// The catalog file writer: writes the current shader as one "shaders.txt" entry,
//
//   (%d "%s")              header: shader type code and name
//   (%d "%s" "%s")         one line per parameter: type code, name, default text
//                          an empty line ends the entry
//
// and counts the entries written in shader_count (a long, so it does not
// wrap). It also holds the one test of what the reader reads back unchanged,
// storable_text, so that the writer never writes a catalog its own reader refuses.
#pragma once

#include <string_view>

#include "dos/dos.h"

// Writes the current shader to `out` as one entry, in one write call (the driver
// makes the catalog write-through, so an interrupt never leaves half an entry), releases it and
// adds 1 to shader_count. A short write ends the run through disk_write_error.
//
// A default text that storable_text refuses is written as the empty text, with the warning of
// warn_unstorable_default. A shader or parameter name that it refuses is not written at all: the
// driver must skip such a shader before it reaches the bucket, so meeting one here is fatal
// (catalog_error). With no current shader the call is fatal too.
void write_current_shader(dos::File* out);

// Catalog entries written in this run. The driver sets it to 0 when it parses the command line.
long shader_count();
void set_shader_count(long count);

enum class catalog_text { name, default_text };

// True when `text`, written as a name or as a default text, is read back unchanged: each byte a
// name character (A-Z a-z _ + , - .), a digit or a parenthesis, and in a default text also the
// space (a tab or line break would come back as a space; a name loses every blank); a default
// text has at most 256 bytes. A name's length is not tested here: 1 to 128 is the rule of
// check_name, whose fatal report begin_shader and add_parameter give, so the driver
// can test a name before begin_shader without changing what happens to a name too long.
bool storable_text(catalog_text kind, std::string_view text);

// The warning for a default text that cannot be stored and is written as the empty text, on
// standard error:
//   "***\tDefault text `%s' of parameter `%s' of shader `%s' cannot be stored in shaders.txt
//   (dropped).\n"  (one line) with the dropped text, the parameter and the shader.
void warn_unstorable_default(std::string_view shader, std::string_view parameter,
                             std::string_view text);

// For tests and fuzzers only: shader_count back to 0.
void writer_reset_for_tests();

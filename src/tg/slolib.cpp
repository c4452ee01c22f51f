// Shader names to streams: plain shader files along the shader search path, and members of
// shader libraries found through the library's directory.
#include "tg/slolib.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "tg/tginit.h"
#include "tg/tgpath.h"
#include "tg/tgshader.h"

namespace {

// Library header and directory lines are read into a buffer of this size (140 characters).
constexpr int kLibLine = 141;

using LibLine = std::array<char, kLibLine>;

// Reads directory lines up to the next entry of kind `extension` (any kind when nullptr) and
// leaves its name, one LF taken off, at byte 12 of `line`. TgOk; TgErrNotFound at the "SLOE"
// line; TgErrEndOfFile; TgErrBadOffset for an entry too short to hold a name.
TgStatus next_entry(dos::File* stream, const char* extension, LibLine& line) {
  for (;;) {
    if (TgShaderLibGetS(stream, line.data(), kLibLine) != TgOk) return TgErrEndOfFile;
    if (std::strncmp(line.data(), "SLOE", 4) == 0) return TgErrNotFound;
    if (extension != nullptr && std::strncmp(line.data(), extension, 4) != 0) continue;
    const std::size_t length = std::strlen(line.data());
    if (length <= 12) return TgErrBadOffset;
    if (line[length - 1] == '\n') line[length - 1] = '\0';
    return TgOk;
  }
}

}  // namespace

long tg_line_offset(const char* line) {
  // Bytes 4-11, as far as the line goes.
  std::array<char, 9> digits{};
  const std::size_t length = std::strlen(line);
  // The ninth byte stays zero and ends the digits. "SLOB0000001A" gives 26; a line of four
  // characters or fewer gives 0.
  if (length > 4) std::memcpy(digits.data(), line + 4, std::min<std::size_t>(length - 4, 8));
  // Eight hexadecimal digits fit a long long; a 32-bit long stops at its limits.
  const long long value = std::strtoll(digits.data(), nullptr, 16);
  // "FFFFFFFF" is 4294967295 and becomes 2147483647, not -1. A negative result needs a minus sign
  // in the field, as in "-0000010" for -16; the callers refuse it.
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<long>(value);
}

TgStatus ShaderLibReadHeader(dos::File* stream) {
  LibLine line;
  if (TgShaderLibGetS(stream, line.data(), kLibLine) != TgOk) return TgErrEndOfFile;
  if (std::strncmp(line.data(), "SLOB", 4) != 0 && std::strncmp(line.data(), "SLOL", 4) != 0) {
    return TgErrNotLibrary;
  }
  const long offset = tg_line_offset(line.data());
  if (offset < 0) return TgErrBadOffset;
  if (TgShaderLibSeek(stream, 0, static_cast<std::int32_t>(offset)) != TgOk) return TgErrFileOp;
  return TgOk;
}

TgStatus ShaderLibOpen(const char* library_file, dos::File** out) {
  const TgStatus opened = TgShaderLibOpen(library_file, kTgRead, out);
  if (opened != TgOk) return opened;
  const TgStatus status = ShaderLibReadHeader(*out);
  // The caller gets either a stream at the directory or a null pointer, never a closed stream.
  if (status != TgOk) {
    TgShaderLibClose(*out);
    *out = nullptr;
  }
  return status;
}

TgStatus ShaderLibSeekShader(const char* shader, const char* extension, dos::File* stream) {
  LibLine line;
  for (;;) {
    const TgStatus status = next_entry(stream, extension, line);
    if (status != TgOk) return status;
    if (std::strcmp(line.data() + 12, shader) != 0) continue;
    const long offset = tg_line_offset(line.data());
    if (offset < 0) return TgErrBadOffset;
    return TgShaderLibSeek(stream, 0, static_cast<std::int32_t>(offset)) == TgOk ? TgOk
                                                                                 : TgErrFileOp;
  }
}

TgStatus ShaderLibReadDirectory(dos::File* stream, const char* extension,
                                std::vector<ShaderLibMember>& members) {
  LibLine line;
  try {
    for (;;) {
      const TgStatus status = next_entry(stream, extension, line);
      if (status == TgErrNotFound) return TgOk;  // the "SLOE" line
      if (status != TgOk) return status;
      const long offset = tg_line_offset(line.data());
      if (offset < 0) return TgErrBadOffset;
      members.push_back({std::string(line.data() + 12), offset});
    }
  } catch (const std::bad_alloc&) {
    return TgErrNoMemory;
  }
}

TgStatus ShaderOpen(const char* name, dos::File** out, const char* extension) {
  // The last dot divides the name: "a.b.c" is shader "c" in library "a.b".
  const char* dot = std::strrchr(name, '.');
  try {
    if (dot == nullptr) {
      const std::string file = std::string(name) + extension;
      return TgShaderOpen(file.c_str(), kTgRead, out);
    }
    const std::string library(name, dot);
    const char* shader = dot + 1;
    std::string library_file;
    // For "lib.wood" the key is "/shaderlib/lib"; without an entry the file is "lib.slb". Either
    // one is then searched for along the shader path.
    if (const char* configured = TgRefDefault("/shaderlib", library.c_str(), nullptr)) {
      library_file = configured;
    } else {
      library_file = library + ".slb";
    }
    const TgStatus opened = ShaderLibOpen(library_file.c_str(), out);
    if (opened != TgOk) return opened;
    const TgStatus found = ShaderLibSeekShader(shader, extension, *out);
    // The library is open by now, so a failed member search has to close it here;
    // ShaderLibSeekShader leaves that to its caller.
    if (found != TgOk) {
      TgShaderLibClose(*out);
      *out = nullptr;
    }
    return found;
  } catch (const std::bad_alloc&) {
    return TgErrNoMemory;
  }
}

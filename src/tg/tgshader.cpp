// The shader search path and the stream operations on shader files and libraries.
#include "tg/tgshader.h"

#include <cstdio>
#include <limits>

#include "tg/tgstate.h"

TgPath tg_shader_search_path() {
  TgPath p;
  p.path_key = "/shaderpath";
  p.standard_key = "/standardshaderpath";
  return p;
}

// The keys are looked up in the defaults list, so the configuration has to be read before this
// call for its paths to count.
void TgShaderInit() {
  TgPathInit(&TgState::current().shader_path, ".");
}

// With "a;b" in force, the list "&;c" gives "a;b;c"; a list without "&" drops the old path.
TgStatus TgShaderPathChange(const char* list) {
  return TgPathChange(&TgState::current().shader_path, list);
}

TgStatus TgShaderOpen(const char* name, int flags, dos::File** out) {
  return TgPathFOpen(&TgState::current().shader_path, name, flags, out);
}

// A line longer than size - 1 characters arrives in pieces over successive calls. Any null from
// the read is reported as end of file.
TgStatus TgShaderGetS(dos::File* stream, char* buffer, int size) {
  return dos::fgets(buffer, size, stream) != nullptr ? TgOk : TgErrEndOfFile;
}

TgStatus TgShaderClose(dos::File* stream) {
  return dos::fclose(stream) == 0 ? TgOk : TgErrFileOp;
}

// Libraries share the search path of plain shader files.
TgStatus TgShaderLibOpen(const char* name, int flags, dos::File** out) {
  return TgShaderOpen(name, flags, out);
}

TgStatus TgShaderLibSeek(dos::File* stream, int origin, std::int32_t offset) {
  // This layer's origin codes 1 (end) and 2 (current position) are the reverse of the stream's.
  int whence;
  switch (origin) {
    case 0:
      whence = SEEK_SET;
      break;
    case 1:
      whence = SEEK_END;
      break;
    case 2:
      whence = SEEK_CUR;
      break;
    // An unknown origin fails before the stream is touched.
    default:
      return TgErrFileOp;
  }
  return dos::fseek(stream, offset, whence) == 0 ? TgOk : TgErrFileOp;
}

std::int32_t TgShaderLibTell(dos::File* stream) {
  const long at = dos::ftell(stream);
  // The range is tested before the cast, which could otherwise turn a large position into a wrong
  // one.
  if (at < 0 || at > std::numeric_limits<std::int32_t>::max()) return -1;
  return static_cast<std::int32_t>(at);
}

TgStatus TgShaderLibGetS(dos::File* stream, char* buffer, int size) {
  return TgShaderGetS(stream, buffer, size);
}

TgStatus TgShaderLibClose(dos::File* stream) {
  return TgShaderClose(stream);
}

// The pointer is into the stored path, so a path change or TgCleanup invalidates it.
const char* TgShaderPathInForce() {
  const TgPath& p = TgState::current().shader_path;
  return p.path ? p.path->c_str() : nullptr;
}

/*
 * Starts the file-access layer on demand, so opening a shader or setting the path needs no earlier
 * call. Opening turns a status into either a stream or a null pointer with the reason in the
 * state's report.
 */
#include "slo/slopath.h"

#include "slo/slostate.h"
#include "tg/slolib.h"
#include "tg/tginit.h"
#include "tg/tgshader.h"

namespace {

// Why ShaderOpen gave no stream, for the last report.
const char* open_failure(TgStatus status) {
  switch (status) {
    case TgErrNotFound:
      return "not found";
    case TgErrNoMemory:
      return "out of memory";
    case TgErrFileOp:
      return "library cannot be positioned";
    case TgErrEndOfFile:
      return "unexpected end of library";
    case TgErrBadOffset:
      return "bad offset in library";
    case TgErrNotLibrary:
      return "not a shader library";
    default:
      return "cannot be opened";
  }
}

}  // namespace

void slo_once_only() {
  SloState& state = SloState::current();
  // The flag belongs to the state, so another SloState runs the start-up again.
  if (state.tg_started) return;
  TgInitialize();
  TgShaderInit();
  // Set last: should either call throw, the next use tries again.
  state.tg_started = true;
}

void Slo_InitPath() {
  slo_once_only();
}

TgStatus Slo_SetPath(const char* path) {
  slo_once_only();
  return TgShaderPathChange(path);
}

const char* Slo_GetPath() {
  return "no path available";
}

dos::File* Slo_OpenFile(const char* name) {
  slo_once_only();
  dos::File* stream = nullptr;
  const TgStatus status = ShaderOpen(name, &stream, ".slo");
  if (status == TgOk) return stream;
  // Bypasses slo_report, which would turn a zero errno into EINVAL.
  SloState::current().report.set("Slo_OpenFile", name, open_failure(status));
  return nullptr;
}

TgStatus Slo_CloseFile(dos::File* stream) {
  return TgShaderClose(stream);
}

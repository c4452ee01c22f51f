#include "slo/slopath.h"

#include "tg/slolib.h"
#include "tg/tginit.h"
#include "tg/tgshader.h"

namespace {

struct PathState {
  bool initialised = false;
};

PathState& state() {
  static PathState s;
  return s;
}

}  // namespace

void slo_once_only() {
  PathState& s = state();
  if (s.initialised) return;
  TgInitialize();
  TgShaderInit();
  s.initialised = true;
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
  if (ShaderOpen(name, &stream, ".slo") != TgOk) return nullptr;
  return stream;
}

TgStatus Slo_CloseFile(dos::File* stream) {
  return TgShaderClose(stream);
}

void slo_path_reset() {
  state() = PathState{};
}

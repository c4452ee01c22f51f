// Everything the file-access layer keeps for a run: the defaults list, the name map with its
// parameter-file index, and the shader search path.
//
// The caller creates a TgState and puts it in use with a Scope; the layer's entry points
// (TgInitialize, TgRefDefault, MSDOSMapFile, TgShaderOpen, ShaderOpen, ...) work on the state in
// use, and calling one while none is in use throws std::logic_error. The texts they hand out
// live as long as the state (or to TgCleanup). The shader object reader's SloState owns one and
// puts it in use with its own scope. One thread.
#pragma once

#include "tg/hcdosmap.h"
#include "tg/tginit.h"
#include "tg/tgpath.h"

class TgState {
 public:
  TgState();
  TgState(const TgState&) = delete;
  TgState& operator=(const TgState&) = delete;

  // Puts `state` in use until the scope ends; then the state in use before is back. Scopes end
  // in the reverse order of their start.
  class Scope {
   public:
    explicit Scope(TgState& state);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    TgState* previous_;
  };

  // The state in use; throws std::logic_error when there is none.
  static TgState& current();

  TgDefaults defaults;  // tginit
  TgNameMap names;      // hcdosmap
  TgPath shader_path;   // tgshader
};

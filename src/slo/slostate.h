// Everything the shader object reader keeps for a run: the file-access layer it starts and
// uses (a TgState of its own), the operator table, the start-up flag, the active shader with
// its two parameter records, the line and message buffers, and the last report.
//
// The caller creates a SloState and puts it in use with a Scope, which also puts its TgState in
// use; the reader's entry points (Slo_SetShader, Slo_GetArgById, slo_GetDefFile, ...) work on
// the state in use, and calling one while none is in use throws std::logic_error. What they
// hand out (names, records, definitions, operator entries) lives at most as long as the state.
// A state is used by one thread at a time; each thread has its own state in use.
#pragma once

#include <memory>
#include <vector>

#include "slo/sloargs.h"
#include "slo/sloerr.h"
#include "slo/slomisc.h"
#include "slo/sloread.h"
#include "tg/tgstate.h"

class SloState {
 public:
  SloState() = default;
  SloState(const SloState&) = delete;
  SloState& operator=(const SloState&) = delete;

  // Puts `state` and its TgState in use until the scope ends; then the states in use before are
  // back. Scopes end in the reverse order of their start.
  class Scope {
   public:
    explicit Scope(SloState& state);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    TgState::Scope tg_;
    SloState* previous_;
  };

  // The state in use on the calling thread; throws std::logic_error when there is none.
  static SloState& current();

  // The state that reading thread `worker` reads with (Slo_ReadAhead), made on first call, on
  // this state's thread before that thread starts. This state keeps it, so what it reads may
  // live as long as this state.
  SloState& helper(unsigned worker);

  TgState tg;
  SloOpTable ops;  // slomisc; declared before the shader, whose operators point here
  std::vector<std::unique_ptr<SloState>> helpers;  // their operator tables, likewise
  bool tg_started = false;  // slopath: slo_once_only has started the file-access layer
  SloActiveShader active;   // sloargs
  SloReadBuffers buffers;   // sloread
  SloReport report;         // sloerr
};

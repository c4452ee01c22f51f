/*
 * Words the reader's failures and delivers them in one of two ways: a malformed shader is recorded
 * in a SloState and control returns to the caller, while exhausted memory leaves by exception.
 */
#include "slo/sloerr.h"

#include <cerrno>
#include <cstdio>
#include <new>

#include "slo/slostate.h"

slo::OutOfMemory::OutOfMemory(const char* routine, const char* what, long bytes) {
  // Longer text is cut to 255 characters and still ends in a NUL.
  std::snprintf(text_.data(), text_.size(), "%s: out of memory (%ld bytes for %s)\n", routine,
                bytes, what);
}

void SloReport::set(const char* routine, const char* shader_name, const char* message) {
  try {
    routine_ = routine != nullptr ? routine : "";
    shader_name_ = shader_name != nullptr ? shader_name : "";
    message_ = message != nullptr ? message : "";
    line_ = routine_;
    line_ += ": ";
    if (!shader_name_.empty()) {
      line_ += shader_name_;
      line_ += ": ";
    }
    line_ += message_;
  } catch (const std::bad_alloc&) {
    // Emptying all four strings keeps a half-built line from passing for a report.
    clear();
  }
}

void SloReport::clear() {
  routine_.clear();
  shader_name_.clear();
  message_.clear();
  line_.clear();
}

void slo_report(SloState& state, const char* routine, const char* shader_name,
                const char* message) {
  // An error number already set, say by a failed read, is kept.
  if (errno == 0) errno = EINVAL;
  state.report.set(routine, shader_name, message);
}

void Slo_FormatErr(const char* routine, const char* shader_name, const char* message) {
  slo_report(SloState::current(), routine, shader_name, message);
}

void Slo_OutofMem(const char* routine, const char* what, long bytes) {
  throw slo::OutOfMemory(routine, what, bytes);
}

#include "slo/sloahead.h"

#include <cerrno>
#include <utility>

#include "slo/sloread.h"
#include "slo/slostate.h"

slo_defptr Slo_ReadAhead(SloState& helper, dos::File* stream, slo_defptr storage) {
  const SloState::Scope scope(helper);
  if (storage) helper.active.spare = std::move(storage);
  const int saved = errno;
  errno = 0;
  slo_defptr def;
  try {
    def = slo_GetDefFile(stream, nullptr);
  } catch (...) {
    def.reset();  // out of memory: the caller's own read meets it
  }
  // A report or a changed error number is something the caller's read must leave behind it.
  if (def && (errno != 0 || *helper.report.line() != '\0')) helper.active.spare = std::move(def);
  errno = saved;
  return def;
}

slo_defptr Slo_TakeSpare() {
  return std::move(SloState::current().active.spare);
}

#include "slo/sloerr.h"

#include <cerrno>
#include <cstdio>

#include "dos/dos.h"

void Slo_FormatErr(const char* /*routine*/, const char* /*shader_name*/, const char* /*message*/) {
  if (errno == 0) errno = EINVAL;
}

void Slo_OutofMem(const char* routine, const char* what, long bytes) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: out of memory (%ld bytes for %s)\n", routine, bytes, what);
  dos::exit_program(1);
}

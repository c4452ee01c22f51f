// The shaders of a search read ahead: the search's reading threads parse each shader file and
// each member of a library they read (Slo_ReadAhead), and the search takes those definitions in
// place of reading the same bytes itself. Whatever they could not read cleanly the search reads
// as always, so a run's messages and catalog are the same either way.
#pragma once

#include <memory>
#include <vector>

#include "dos/dos.h"
#include "slo/slodef.h"

class SloState;

class shader_read_ahead {
 public:
  // How many threads should read and parse on `processors` processors: none on one or two,
  // where the caller's own parsing beside one reading thread is faster; else one fewer than
  // the processors, at most four (beyond that the caller's own work per shader is the limit).
  static unsigned threads_for(unsigned processors);

  // `threads` (two or more) helper states of the reader in use for the threads, made now, on
  // the caller's thread.
  explicit shader_read_ahead(unsigned threads);

  // The work of the search's reading threads.
  dos::Preparer preparer() const;

  // The definitions the threads read of the file opened last: one for a shader file, one for
  // each member of a library's directory; none where they read nothing. Empty when nothing was
  // read.
  static std::vector<slo_defptr> taken(std::unique_ptr<dos::Prepared> prepared);

  // Gives the definition that the reader in use released last back to the threads, which read
  // into it again rather than make a new one (so no thread frees what another one made).
  void recycle() const;

  struct spares;  // definitions for the threads to read into

 private:
  std::vector<SloState*> helpers_;
  std::shared_ptr<spares> spares_;
};

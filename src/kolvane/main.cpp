// kolvane: creates and maintains the shader catalog "shaders.txt".
//
// main owns the run state, installs the interrupt handler and is the one place where a run
// ends: the phases throw RunExit after their report and clean-up, exhausted memory arrives as an
// exception and ends the run as a fatal error (out_of_memory.h), and a run that ends normally
// gets its status from what the run state counted as not done.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "kolvane/cmdline.h"
#include "kolvane/inspect.h"
#include "kolvane/open.h"
#include "kolvane/out_of_memory.h"
#include "kolvane/runstate.h"
#include "kolvane/search.h"
#include "slo/sloerr.h"
#include "slo/slostate.h"
#ifdef KV_FAULT_SEAM_ENV
#include "dos/fault.h"
#endif

namespace {

// Read by the interrupt handler, which can reach the run no other way.
const run_state* cancel_state = nullptr;

// The handler of Ctrl-C and of the other signals that cancel a run. It runs in signal context,
// so it uses only texts and paths prepared ahead: prints the messages, deletes the run's
// temporary files (the catalog and its backup stay as they were) and ends the program with
// status 128 + the signal's number (130 for Ctrl-C), as a shell reports a run that a signal
// ended: a cancelled run did not do what it was asked. Streams need no closing: the process ends,
// and the files it deletes are the only ones whose unwritten bytes could matter.
void on_cancel() {
  dos::signal_safe_write(2, "\nCancelled.\n");
  const run_state* rs = cancel_state;
  if (rs != nullptr) {
    if (rs->creating_catalog) dos::signal_safe_write(2, rs->cancel_note.c_str());
    remove_temporaries_safely(*rs);
  }
  dos::signal_safe_exit(128 + dos::cancelling_signal());
}

void run(int argc, const char* const* argv, run_state& rs) {
  if (const std::optional<inspect_request> request = parse_long_options(argc, argv)) {
    end_run(inspect(*request));
  }
  // A quiet run prints no banner: its output is its problems and its summary line.
  if (!quiet_requested(argc, argv)) std::printf("KOLVANE %d.%d (%s)\n", 1, 0, "1/14/91");
  parse_args(argc, argv, rs);
  if (!rs.dest_dir.empty() && rs.dest_dir.back() == '\\') rs.dest_dir.pop_back();
  dos::File* catalog = open_catalog(rs);
  if (catalog == nullptr) fatal_system_error("*** error opening dest file");
  make_catalog(rs, catalog);
  if (rs.quiet) print_summary(rs);
}

#ifdef KV_FAULT_SEAM_ENV
// kolvane-fault: writes the number of counted file operations of the run to the file that
// KV_FAULT_COUNT names, so that a fault sweep knows how far to go.
void report_fault_operations() {
  const char* name = std::getenv("KV_FAULT_COUNT");
  if (name == nullptr) return;
  if (std::FILE* f = std::fopen(name, "w")) {
    std::fprintf(f, "%ld\n", dos::fault::operations());
    std::fclose(f);
  }
}
#endif

}  // namespace

int main(int argc, char** argv) {
  // No file of the run may take the place of a closed standard descriptor, and a reader of the
  // output that goes away must not end the run half way.
  dos::open_standard_descriptors();
  dos::ignore_broken_pipes();
  // A file that reaches the size limit is a write that fails, reported as on a full disk.
  dos::ignore_file_size_limit();
  // The run state outlives main: the interrupt handler reads it until the process has ended,
  // also while static objects are destroyed after main returns.
  run_state& rs = *new run_state;
  cancel_state = &rs;
  dos::set_cancel_handler(on_cancel);
  prepare_for_low_memory(rs);
  SloState reader;
  const SloState::Scope use_reader(reader);
  int status = 0;
  try {
    run(argc, argv, rs);
    status = finished_status(rs);
  } catch (const RunExit& e) {
    status = e.status;
  } catch (const slo::OutOfMemory&) {
    status = out_of_memory_exit(rs, std::current_exception());
  } catch (const std::bad_alloc&) {
    status = out_of_memory_exit(rs, std::current_exception());
  }
  status = dos::finish(status);
#ifdef KV_FAULT_SEAM_ENV
  report_fault_operations();
#endif
  return status;
}

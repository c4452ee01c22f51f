// kolvane: creates and maintains the shader catalog "shaders.txt".
#include <cstdio>
#include <new>

#include "catalog/cmdline.h"
#include "catalog/open.h"
#include "catalog/runstate.h"
#include "catalog/search.h"

namespace {

run_state* cancel_state = nullptr;

// The console-interrupt handler. It runs in signal context, so it uses only texts and paths
// prepared ahead: prints the messages, deletes a partial catalog or temporary file and ends
// the program with status 0. Streams need no closing: the process ends, and the file it
// deletes is the only one whose unwritten bytes could matter.
void on_cancel() {
  dos::signal_safe_write(2, "\nCancelled.\n");
  const run_state* rs = cancel_state;
  if (rs != nullptr) {
    if (rs->creating_catalog) {
      dos::signal_safe_write(2, rs->cancel_note.c_str());
      dos::signal_safe_unlink(rs->catalog_host_path.c_str());
    } else if (rs->temp_in_use) {
      dos::signal_safe_unlink(rs->temp_host_path.c_str());
    }
  }
  dos::signal_safe_exit(0);
}

void run(int argc, const char* const* argv, run_state& rs) {
  std::printf("KOLVANE %d.%d (%s)\n", 1, 0, "1/14/91");
  parse_args(argc, argv, rs);
  if (!rs.dest_dir.empty() && rs.dest_dir.back() == '\\') rs.dest_dir.pop_back();
  dos::File* catalog = open_catalog(rs.dest_dir);
  if (catalog == nullptr) {
    system_error_report("*** error opening dest file");
    dos::exit_program(1);
  }
  make_catalog(catalog);
}

}  // namespace

int main(int argc, char** argv) {
  static run_state rs;
  attach_run_state(&rs);
  cancel_state = &rs;
  dos::set_ctrl_c_handler(on_cancel);
  int status = 0;
  try {
    run(argc, argv, rs);
  } catch (const dos::ProgramExit& e) {
    status = e.status;
  } catch (const std::bad_alloc&) {
    std::printf("*** Error: out of memory\n");
    status = 1;
  }
  return dos::finish(status);
}

#include "kolvane/out_of_memory.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>

#include "dos/dos.h"
#include "kolvane/runstate.h"
#include "slo/sloerr.h"
#include "util/memory.h"

namespace {

// Enough for the report and the clean-up: the paths of the files to remove, a stream's
// buffer.
constexpr std::size_t kReserveBytes = 256 * 1024;

// The module's state, once: set by prepare_for_low_memory, read by the terminate handler.
struct LowMemoryState {
  void* reserve = nullptr;
  const run_state* run = nullptr;  // whose temporary files an end removes
  std::thread::id main_thread;
  std::terminate_handler earlier_handler = nullptr;
};
LowMemoryState low_memory;

void release_reserve() {
  std::free(low_memory.reserve);
  low_memory.reserve = nullptr;
}

// The report line of an allocation failure, made without allocating.
void format_report(const std::exception_ptr& e, char* line, std::size_t size) {
  try {
    std::rethrow_exception(e);
  } catch (const slo::OutOfMemory& oom) {
    std::snprintf(line, size, "%s", oom.what());
  } catch (const OutOfMemoryReport& oom) {
    std::snprintf(line, size, "%s", oom.what());
  } catch (const util::OutOfMemory& oom) {
    std::snprintf(line, size, "*** Error: out of memory (tried to allocate %zu bytes)\n",
                  oom.bytes());
  } catch (...) {
    std::snprintf(line, size, "*** Error: out of memory\n");
  }
}

bool is_out_of_memory(const std::exception_ptr& e) {
  if (!e) return false;
  try {
    std::rethrow_exception(e);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (const slo::OutOfMemory&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Where no exception can reach main: the report and the removal of the temporary files with
// work that needs no memory, then the end of the process. Standard output is flushed only from the
// main thread, which may hold its lock otherwise.
[[noreturn]] void on_terminate() {
  // Looking at the exception rethrows it, which takes memory: the reserve goes first, and a
  // look that fails all the same comes back here, where memory has run out for good.
  static std::atomic<bool> entered{false};
  if (entered.exchange(true)) {
    dos::signal_safe_write(2, "*** Error: out of memory\n");
    if (low_memory.run != nullptr) remove_temporaries_safely(*low_memory.run);
    dos::signal_safe_exit(1);
  }
  release_reserve();
  const std::exception_ptr e = std::current_exception();
  if (!is_out_of_memory(e)) {
    // Any other end through std::terminate keeps its diagnosis (and core), but leaves no
    // temporary file either.
    if (low_memory.run != nullptr) remove_temporaries_safely(*low_memory.run);
    if (low_memory.earlier_handler != nullptr) low_memory.earlier_handler();
    std::abort();
  }
  if (std::this_thread::get_id() == low_memory.main_thread) std::fflush(stdout);
  char line[320];
  format_report(e, line, sizeof line);
  dos::signal_safe_write(2, line);
  if (low_memory.run != nullptr) remove_temporaries_safely(*low_memory.run);
  dos::signal_safe_exit(1);
}

}  // namespace

void prepare_for_low_memory(run_state& rs) {
  low_memory.run = &rs;
  low_memory.main_thread = std::this_thread::get_id();
  low_memory.reserve = std::malloc(kReserveBytes);
  low_memory.earlier_handler = std::set_terminate(on_terminate);
}

int out_of_memory_exit(run_state& rs, const std::exception_ptr& e) {
  release_reserve();
  std::fflush(stdout);
  char line[320];
  format_report(e, line, sizeof line);
  std::fputs(line, stderr);
  try {
    abandon_update(rs);
  } catch (...) {
    remove_temporaries_safely(rs);  // memory ran out again
  }
  return 1;
}

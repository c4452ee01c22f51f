// Exhausted memory ends a run of kolvane as a fatal error does: the report on standard error,
// the run's temporary files removed (the catalog and its backup stay as they were), status 1.
//
// A reserve of memory taken at start is given back before the report and the clean-up, so that
// they find the little memory they need. Memory that runs out where no exception can travel to
// main (a destructor, a noexcept function, another thread) reaches std::terminate; the handler
// installed here ends such a run the same way, with work that needs no memory.
#pragma once

#include <cstddef>
#include <exception>
#include <new>

struct run_state;

// Exhausted memory that has a report of its own, a fixed text such as
// "*** error: out of memory (set_legal_dir)\n".
class OutOfMemoryReport : public std::bad_alloc {
 public:
  explicit OutOfMemoryReport(const char* line) : line_(line) {}
  const char* what() const noexcept override { return line_; }

 private:
  const char* line_;
};

// Takes the reserve and installs the terminate handler; `rs` is the run whose files it removes.
void prepare_for_low_memory(run_state& rs);

// The report and clean-up of memory that ran out, for main's handler of `e` (an exception
// derived from std::bad_alloc): abandons the run's update and answers the exit status, 1.
int out_of_memory_exit(run_state& rs, const std::exception_ptr& e);

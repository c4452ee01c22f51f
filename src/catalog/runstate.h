// The run state of kolvane and the driver helpers that the catalog shares.
//
// One run_state exists for the run; the driver owns it and attaches it here, so that the fatal
// paths (disk_write_error, abandon_update), the catalog and the interrupt handler find it.
// copy_with_room is the driver's string copy with its out-of-memory report. Messages to
// standard error go through err_printf, which flushes standard output first so that the two
// streams keep their order on a terminal.
#pragma once

#include <csignal>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"

// An entry of rep_list or add_list. For rep_list entries `name` is also the match name, which
// can be struck out (set to none).
struct slo_file_entry {
  std::string dir;                  // "." when no directory was named; "D:" for a drive alone
  std::optional<std::string> name;  // base name without ".slo"
};

struct run_state {
  std::string dest_dir = ".";
  std::deque<std::string> search_list;
  std::vector<slo_file_entry> rep_list;
  std::vector<slo_file_entry> add_list;
  std::vector<std::optional<std::string>> del_list;  // struck-out names are none

  // Read by the interrupt handler: set right after the file operation they record.
  volatile std::sig_atomic_t creating_catalog = 0;
  volatile std::sig_atomic_t temp_in_use = 0;
  dos::File* temp_file = nullptr;
  dos::File* catalog_file = nullptr;

  // The catalog that an update reopened for appending, and where its last complete entry
  // ends: a write that fails there is cut back to that point.
  dos::File* append_file = nullptr;
  long append_mark = 0;

  // Prepared for the interrupt handler, which may not allocate or format: the host paths of
  // the new catalog and of the temporary file (set before the flag that makes them count) and
  // the note that names the catalog.
  std::string catalog_host_path;
  std::string temp_host_path;
  std::string cancel_note;
};

// Attaches the run's state (nullptr detaches); the_run() gives it.
void attach_run_state(run_state* state);
run_state& the_run();

// dest_dir followed by a backslash and `file` ("shaders.txt", "shaders.bak", "shaders.tmp").
std::string catalog_file_path(std::string_view file);

// A copy of s with room for `extra` more bytes. Out of memory: prints "*** Error: out of memory
// (tried to allocate %d bytes)\n" and ends the run with status 1.
std::string copy_with_room(std::string_view s, std::size_t extra);

// A write or close of the catalog or the temporary file failed: reports "Disk error writing to
// %s" for the file that the flags name, closes the streams of the run state, deletes that file
// and ends the run with status 1. A failed write to the catalog that an update appends to is
// reported too, and the catalog is cut back to its last complete entry.
[[noreturn]] void disk_write_error();

// A close of a stream that only read `path` failed: gives the system error report "Disk error
// reading %s" with the path and ends the run with status 1.
[[noreturn]] void read_error(std::string_view path);

// While an update's temporary file is in use: closes the streams of the run state and deletes
// "shaders.tmp". While a new catalog is being created: closes them and deletes the new
// "shaders.txt". Otherwise nothing.
void abandon_update();

// printf to standard error, after flushing standard output.
void err_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The system error report: "<message>: <description of errno>\n" on standard error.
void system_error_report(std::string_view message);

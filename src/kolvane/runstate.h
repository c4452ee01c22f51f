// The run state of kolvane and the ways a run ends early.
//
// One run_state exists for the run: main owns it and hands it to every phase. It holds the
// command line's lists, the files of the run and the flags that the interrupt handler reads, the
// catalog objects of the run (the model, its writer and the parser of the old catalog), whose
// warnings it prints, the entries a refresh holds and the tally of what the run did. The fatal
// paths below are the only places that end a run before its end: each prints its report, does its
// clean-up and throws RunExit, which main catches. A run that ends normally ends with status 0, or
// with 2 when it left something it was asked for undone (not_done).
#pragma once

#include <atomic>
#include <csignal>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/model.h"
#include "catalog/parser.h"
#include "catalog/status.h"
#include "catalog/writer.h"
#include "dos/dos.h"
#include "dos/hostdir.h"
#include "kolvane/held_index.h"

// Thrown to end the run with an exit status; main catches it.
struct RunExit {
  int status;
};

// An entry of rep_list or add_list. For rep_list entries `name` is also the match name, which
// can be struck out (set to none).
struct slo_file_entry {
  std::string dir;                  // "." when no directory was named; "D:" for a drive alone
  std::optional<std::string> name;  // base name without ".slo"
};

// What a run did, counted where it is reported; the summary line of --quiet shows it.
struct run_tally {
  long added = 0;       // new entries: of -a files, found by the search, of -r files that
                        // replaced no old entry
  long replaced = 0;    // old entries whose place a -r file or a refreshed file took
  long deleted = 0;     // old entries deleted by -x
  long skipped = 0;     // things asked for and not done (see not_done)
  long duplicates = 0;  // duplicate reports and ignored replacements
};

// An entry that a refresh holds until its search is done. An old entry read in the writer's form
// is held as its bytes, with its name and type: its parameters are read from them only where a
// file gives its shader again and the writer's form of that shader is not those bytes. Any other
// entry is held as the whole shader.
struct held_entry {
  catalog::catalog_shader shader;  // the whole shader, or only its name and type beside `text`
  std::string text;                // the entry's bytes as read, when it is written as it was
  catalog::line_end ends = catalog::line_end::lf;  // the line ends those bytes have
  bool counted = false;  // an old entry for which a file of the search has counted
  bool old = false;      // an entry of the old catalog
  bool found = false;    // --prune: a file or member of its name was met (read or not)
};

// Prints the catalog's warnings on standard error, and counts them.
class WarningPrinter : public catalog::Reporter {
 public:
  void warning(std::string_view text) override;
  long count() const { return count_; }

 private:
  long count_ = 0;
};

// The state of the old catalog's backup, as its temporary file "shaders.bak.tmp" stands.
enum class backup_state : std::sig_atomic_t {
  none,    // no temporary file of the backup (none made yet, or put in place)
  linked,  // it is another name of the old catalog (a hard link)
  copied,  // it is a copy of the old catalog
  empty,   // the old catalog was empty: no backup is kept
};

// The backup's state where the interrupt handler can read it: a volatile sig_atomic_t.
class backup_flag {
 public:
  backup_state get() const { return static_cast<backup_state>(value_); }
  void set(backup_state state) { value_ = static_cast<std::sig_atomic_t>(state); }
  bool operator==(backup_state state) const { return get() == state; }
  // The temporary file is there (or about to be made) and goes when the run is abandoned.
  bool temp_in_use() const {
    const backup_state state = get();
    return state == backup_state::linked || state == backup_state::copied;
  }

 private:
  volatile std::sig_atomic_t value_ = static_cast<std::sig_atomic_t>(backup_state::none);
};

// What the command line asked for (filled by parse_args).
struct run_request {
  std::string dest_dir = ".";
  std::deque<std::string> search_list;
  std::vector<slo_file_entry> rep_list;
  std::vector<slo_file_entry> add_list;
  std::vector<std::optional<std::string>> del_list;  // struck-out names are none
  bool quiet = false;      // -q, --quiet: no progress lines, a summary line at the end
  bool refresh = false;    // --refresh: the search brings the catalog's entries up to date
  bool prune = false;      // --prune: a refresh removes the old entries the search did not meet
  bool libraries = false;  // --libraries: the search also reads the members of ".slb" files
};

// The files of the run (see files.h). The paths are the DOS names that messages show; the files
// themselves are reached only through the two directories, opened once when the run has resolved
// its catalog: `dir`, the directory named (shaders.txt's name, the backup and the backup's
// temporary file), and `catalog_dir`, the one that holds the file the new catalog replaces (the
// same directory, or the one that a link named shaders.txt leads to), which the run locks and
// where the new catalog is written under "shaders.tmp". The names are host names in those
// directories, never read as DOS paths again; the ids are the files the run opened or wrote.
struct run_files {
  std::string catalog_path;
  std::string backup_path;
  std::string temp_path;
  std::string backup_temp_path;
  dos::HostDir dir;
  dos::HostDir catalog_dir;  // locked to the end of the run
  int dir_error = 0;         // errno of a directory that did not open
  int catalog_error = 0;     // errno of an old catalog that did not open
  std::string catalog_name;  // in catalog_dir
  std::string temp_name = "shaders.tmp";
  std::string backup_name = "shaders.bak";  // in dir
  std::string backup_temp_name = "shaders.bak.tmp";
  dos::FileId catalog_id;   // the old catalog, as opened under the lock
  int old_catalog_fd = -1;  // a descriptor of it kept to the end, to put it back by
  dos::FileId temp_id;      // the new catalog's temporary file
  dos::FileId backup_id;    // the backup's temporary file
  bool appending = false;   // the directory search is adding to the new catalog
};

// What the interrupt handler reads, which may not allocate or format: the flags, on from just
// before the file they name is created until the commit has put it in place; what they stand
// for (the directories' descriptors and the names in them, the note that names the catalog) is
// in place before the flag that makes it count. The streams are the run's open files.
struct run_cancel {
  volatile std::sig_atomic_t creating_catalog = 0;
  volatile std::sig_atomic_t temp_in_use = 0;
  backup_flag backup;
  dos::File* temp_file = nullptr;     // the new catalog, open for writing
  dos::File* catalog_file = nullptr;  // the old catalog, opened under the lock, until it is read
  std::string cancel_note;
};

// Turns on, with `arm`, the flag that makes the interrupt handler remove a temporary file, behind
// a fence that keeps the handler from seeing the flag before what it stands for.
template <class Arm>
void arm_for_cancel(Arm arm) {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  arm();
}

// The catalog of the run: the model, its writer and the parser of the old catalog.
struct run_catalog {
  WarningPrinter warnings;
  // The writer's: an entry written without a default text that the catalog cannot hold.
  WarningPrinter write_warnings;
  catalog::Catalog catalog{&warnings};
  catalog::Writer writer{&write_warnings};
  catalog::Parser parser;
};

// A refresh holds the catalog's entries until the search is done: the old ones in their order,
// then the new ones; an old entry's name gives its place.
struct refresh_hold {
  std::vector<held_entry> held;
  held_index held_old;             // the places of the old entries in `held`, by name
  bool search_incomplete = false;  // a directory or a library could not be read: --prune
                                   // removes nothing
  bool changed = false;  // an entry was replaced, added or removed: the catalog is not the old one
};

// The state of the run, in the parts that its phases own: the command line's request, the files
// and what the interrupt handler reads of them, the catalog, the refresh's held entries and the
// tally. Every field is reached by its own name (rs.dest_dir, rs.temp_file, ...).
struct run_state : run_request, run_files, run_cancel, run_catalog, refresh_hold {
  run_tally tally;
};

// Counts things the run was asked for and did not do, reported by the caller: a directory
// that could not be searched, a -r or -a file that the command line dropped or that could not
// be read or was refused, a shader file found that could not be read or was refused, a -x name
// that deleted nothing. A run that ends normally after one ends with status 2.
inline void not_done(run_state& rs, long count = 1) {
  rs.tally.skipped += count;
}

// The exit status of a run that ended normally: 0, or 2 after not_done or after an entry was
// written with a default text left empty.
inline int finished_status(const run_state& rs) {
  return rs.tally.skipped == 0 && rs.write_warnings.count() == 0 ? 0 : 2;
}

// A progress line (printf to standard output), left out with --quiet.
void progress(const run_state& rs, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The summary line of --quiet: "added N, replaced N, deleted N, skipped N, duplicates N".
void print_summary(const run_state& rs);

// dest_dir followed by a backslash and `file` ("shaders.txt", "shaders.bak", "shaders.tmp").
std::string catalog_file_path(const run_state& rs, std::string_view file);

// Ends the run with `status`.
[[noreturn]] void end_run(int status);

// A write or close of the new catalog failed (errno tells why): reports "Disk error writing to
// %s" with the catalog while it is created or the search adds to it, else with the temporary
// file, then abandon_update, and ends the run with status 1.
[[noreturn]] void disk_write_error(run_state& rs);

// A close of a stream that only read `path` failed: gives the system error report "Disk error
// reading %s" with the path and ends the run with status 1.
[[noreturn]] void read_error(std::string_view path);

// The system error report `message`, then the end of the run with status 1; nothing is removed.
[[noreturn]] void fatal_system_error(std::string_view message);

// The system error report `message`, then abandon_update, then the end of the run with status 1.
[[noreturn]] void abandon_with_report(run_state& rs, std::string_view message);

// Ends the run when a name of the run's files no longer holds the file that the run opened or
// wrote (another program changed it meanwhile): nothing is renamed, the temporary files go.
[[noreturn]] void refuse_changed(run_state& rs, const std::string& path);

// Closes the streams of the run state and deletes the temporary files in use: the catalog and
// its backup stay as they were before the run.
void abandon_update(run_state& rs);

// The deletion of abandon_update with work that needs neither memory nor locks, for the interrupt
// and terminate handlers: the directories are held open and the names were prepared ahead.
void remove_temporaries_safely(const run_state& rs);

// A catalog operation failed: a corrupt status gives "*** Error: %s on line %d, column %d of
// shaders.txt.\n" with the parser's position, then abandon_update; a failed write goes to
// disk_write_error; a second current shader is "*** Error: Duplicate current shader.\n" with no
// clean-up. The run ends with status 1.
[[noreturn]] void catalog_error(run_state& rs, const catalog::Status& status);

// Returns when `status` is OK; otherwise catalog_error.
inline void check(run_state& rs, const catalog::Status& status) {
  if (!status.ok()) catalog_error(rs, status);
}
template <class T>
T check(run_state& rs, catalog::Result<T> result) {
  if (!result.ok()) catalog_error(rs, result.status());
  return std::move(*result);
}

// printf to standard error, after flushing standard output.
void err_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The system error report: "<message>: <description of errno>\n" on standard error.
void system_error_report(std::string_view message);

// `status` once standard output has been flushed; 1 when a write to it failed (reported on
// standard error): output that did not arrive is no success.
int output_written(int status);

// kolvane's command line: the four lists and the destination directory, the usage text, the
// legal forms of file arguments (those of directories are in search_path.h), the options of a
// run beside them (-q, --quiet, --refresh) and the long options of the read-only modes (--help,
// --version, --list, --info, --check, --json).
#pragma once

#include <optional>
#include <string>

#include "kolvane/inspect_request.h"
#include "kolvane/runstate.h"

// The long options beside the DOS-style ones. An unknown one ("--lsit") that parse_args would
// refuse first ends the run at once with one line on standard error and 1. A command line is theirs
// when parse_args would first refuse a known long option in it. Then --help and --version print
// their text and end the run with 0, and a misuse of the long options ends it with a diagnostic on
// standard error and 1; otherwise the answer is what --list, --info or --check asks for. None: the
// command line is the DOS-style options' (also when it holds an unknown option beside long ones,
// which the usage then names).
std::optional<inspect_request> parse_long_options(int argc, const char* const* argv);

// Fills the run state from the arguments, or ends the run through usage(). A -r or -a argument
// that it drops counts as not done. --refresh beside -r, -a or -x ends the run with a diagnostic
// on standard error and 1.
void parse_args(int argc, const char* const* argv, run_state& rs);

// True when parse_args will take a -q or --quiet before it refuses an argument: the run is
// quiet from its first line on.
bool quiet_requested(int argc, const char* const* argv);

// Splits a -r or -a argument (changed in place) into entry.dir and entry.name; an extension
// ".slo" in any case is taken off. 0 on success, 1 when the argument is dropped (with
// file_argument_message).
int filepath(std::string& arg, slo_file_entry& entry);

// What filepath makes of an argument, without its message.
enum class file_argument {
  ok,
  dropped,           // a colon elsewhere than after a drive letter, with no backslash
  bad_path,          // the directory part has such a colon
  illegal_filename,  // it ends with a backslash
};
file_argument split_file_argument(std::string& arg, slo_file_entry& entry);

// The message that filepath prints for `outcome`, given the argument as split_file_argument left
// it; empty when it prints none.
std::string file_argument_message(file_argument outcome, const std::string& arg);

// Prints the usage and help text, waiting for Enter in the middle, and ends the run with 1.
[[noreturn]] void usage();

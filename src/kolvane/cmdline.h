// kolvane's command line: the four lists and the destination directory, the usage text, and
// the legal forms of directory and file arguments.
#pragma once

#include <optional>
#include <string>

#include "kolvane/runstate.h"

// Fills the run state from the arguments, or ends the run through usage().
void parse_args(int argc, const char* const* argv, run_state& rs);

// Splits a -r or -a argument (changed in place) into entry.dir and entry.name. 0 on success,
// 1 when the argument is dropped.
int filepath(std::string& arg, slo_file_entry& entry);

// Replaces `dir` by its legal form, or by none when the path is bad (reported). With
// `with_backslash` the result ends with a backslash; without it a drive colon is written in
// search path form (D:shaders becomes D\:shaders).
void set_legal_dir(std::optional<std::string>& dir, bool with_backslash);

// Prints the usage and help text, waiting for Enter in the middle, and ends the run with 1.
[[noreturn]] void usage();

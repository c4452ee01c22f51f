// kolvane's command line: the four lists and the destination directory, the usage text, and
// the legal forms of directory and file arguments.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kolvane/runstate.h"

// Fills the run state from the arguments, or ends the run through usage().
void parse_args(int argc, const char* const* argv, run_state& rs);

// Splits a -r or -a argument (changed in place) into entry.dir and entry.name; an extension
// ".slo" in any case is taken off. 0 on success, 1 when the argument is dropped.
int filepath(std::string& arg, slo_file_entry& entry);

// Replaces `dir` by its legal form, or by none when the path is bad (reported): a colon other
// than a drive's is bad unless the text names an existing directory. With `with_backslash` the
// result ends with a backslash; without it the result is the search path form, less a trailing
// backslash (D:shaders becomes D\:shaders, see path_list_element).
void set_legal_dir(std::optional<std::string>& dir, bool with_backslash);

// A directory as one element of a search path list, whatever characters its name holds: a
// backslash before each ":", a "*" before each ";", "&", "@" and "*".
std::string path_list_element(std::string_view dir);

// True for ".slo" in any case.
bool is_slo_extension(std::string_view text);

// Prints the usage and help text, waiting for Enter in the middle, and ends the run with 1.
[[noreturn]] void usage();

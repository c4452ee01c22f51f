// The texts of directories as kolvane hands them on: the legal form of a directory argument, a
// directory as one element of the shader reader's search path, and the opening of a named shader
// through that path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// A colon that cannot be a drive's makes a path bad, unless the text names an existing directory
// whose name holds it.
bool bad_path(const std::string& s);

// Replaces `dir` by its legal form, or by none when the path is bad (reported): a colon other
// than a drive's is bad unless the text names an existing directory. With `with_backslash` the
// result ends with a backslash; without it the result is the search path form, less a trailing
// backslash (D:shaders becomes D\:shaders, see path_list_element). Exhausted memory throws
// OutOfMemoryReport, which ends the run as a fatal error.
void set_legal_dir(std::optional<std::string>& dir, bool with_backslash);

// A directory as one element of a search path list, whatever characters its name holds: a
// backslash before each ":", a "*" before each ";", "&", "@" and "*".
std::string path_list_element(std::string_view dir);

// True for ".slo" in any case.
bool is_slo_extension(std::string_view text);

// A copy of a directory text with room for 100 characters, the buffer expand_dir works in.
std::string search_path_buffer(const std::string& dir);

// Completes a directory in search path form: "." and a bare drive (D\:) become the drive, a
// backslash, a colon, a backslash and the drive's current directory (D\:\SHADERS).
void expand_dir(std::string& dir);

// Makes the shader `name` of directory `dir` (search path form) the active shader. True when it
// has a name.
bool open_slo(const std::string& dir, const std::string& name);

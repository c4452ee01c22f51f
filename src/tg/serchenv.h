// Search for a file in the current directory and then along an environment variable whose
// value lists directories separated by the host's list separator (':' here).
#pragma once

#include <cstddef>
#include <string>

// The host's separator between the directories of PATH-like variables.
inline constexpr char kListSeparator = ':';

// Leaves in `result` the first candidate that exists (file or directory): ".\name", then each
// non-empty element of the variable followed by a backslash (unless it ends in one or in "/")
// and `name`; the empty string when none does.
void searchenv(const char* name, const char* variable, std::string& result);

// The same into a caller's buffer of `size` bytes; candidates that do not fit (with their NUL)
// are passed over.
void searchenv(const char* name, const char* variable, char* result, std::size_t size);

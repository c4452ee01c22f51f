// Reports of the shader object reader.
//
// A malformed shader object is reported by status alone: Slo_FormatErr prints nothing and only
// leaves its mark in the error number. Exhausted memory is fatal.
#pragma once

// Sets errno to EINVAL (22) when it is 0; the texts are not used further.
void Slo_FormatErr(const char* routine, const char* shader_name, const char* message);

// Prints "<routine>: out of memory (<bytes> bytes for <what>)" to standard error and ends the
// run with status 1 (dos::exit_program). Does not return.
[[noreturn]] void Slo_OutofMem(const char* routine, const char* what, long bytes);

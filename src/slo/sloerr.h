// Reports of the shader object reader.
//
// A malformed shader object is reported by status alone: nothing is printed. Slo_FormatErr
// leaves its mark in the error number and keeps the report as the last report of the SloState
// in use, which Slo_LastReport (slo.h) gives to the caller. Exhausted memory throws
// slo::OutOfMemory, which only the program prints.
#pragma once

#include <array>
#include <exception>
#include <string>

namespace slo {

// Exhausted memory while a shader is read. what() is the whole report line,
// "<routine>: out of memory (<bytes> bytes for <what>)\n", for the program to print.
class OutOfMemory : public std::exception {
 public:
  OutOfMemory(const char* routine, const char* what, long bytes);
  const char* what() const noexcept override { return text_.data(); }

 private:
  std::array<char, 256> text_;  // made without allocating: memory has just run out
};

}  // namespace slo

// The last report of a reader: which routine found what wrong, in which shader.
class SloReport {
 public:
  // Keeps the report; a report that cannot be kept for want of memory is dropped.
  void set(const char* routine, const char* shader_name, const char* message);
  void clear();
  // "<routine>: <shader>: <message>", without the shader when its name is not known; "" when
  // nothing was reported.
  const char* line() const { return line_.c_str(); }
  const std::string& routine() const { return routine_; }
  const std::string& shader_name() const { return shader_name_; }
  const std::string& message() const { return message_; }

 private:
  std::string routine_;
  std::string shader_name_;
  std::string message_;
  std::string line_;
};

// Sets errno to EINVAL (22) when it is 0, and keeps the report as the last one of the SloState
// in use.
void Slo_FormatErr(const char* routine, const char* shader_name, const char* message);

class SloState;
// Slo_FormatErr on a given state.
void slo_report(SloState& state, const char* routine, const char* shader_name, const char* message);

// Throws slo::OutOfMemory; prints nothing.
[[noreturn]] void Slo_OutofMem(const char* routine, const char* what, long bytes);

// What the parts of the shader object reader share while one shader is read: the lines of its
// stream, the reports, and the two ways a section line is read (copied out, or in place in the
// stream's buffer). Inside the reader only.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "dos/dos.h"
#include "slo/slodef.h"
#include "slo/sloerr.h"
#include "slo/sloread.h"
#include "slo/sloscan.h"
#include "slo/slostate.h"
#include "tg/tgshader.h"

namespace slo {

inline constexpr int kHeaderLine = 100;  // header and definition lines, line end included
inline constexpr int kSectionLine = SLO_SECTION_LINE;

// The lines of one shader's stream. A line is copied out through TgShaderGetS, or taken in place
// from the stream's buffer while that holds it whole; the rest of the buffer after lines taken
// in place is kept as a window, which every copying read drops, since the buffer moves under it.
class SloLines {
 public:
  explicit SloLines(dos::File* stream) : stream_(stream) {}
  SloLines(const SloLines&) = delete;
  SloLines& operator=(const SloLines&) = delete;

  // The next line as TgShaderGetS gives it, "#" lines included. False at the end of the file.
  bool copy(char* buffer, int size) {
    window_ = {};
    return TgShaderGetS(stream_, buffer, size) == TgOk;
  }

  // True when a read has met the end of the file.
  bool at_end() const { return dos::feof(stream_); }

  // The next line that does not begin with "#", in place: [begin, end) with its line feed at
  // `end`. False, with nothing read, when the buffer does not hold a whole line of at most
  // `size - 1` bytes (the caller then copies it).
  bool in_place(int size, const char*& begin, const char*& end) {
    for (;;) {
      if (window_.empty()) window_ = dos::read_window(stream_);
      const std::string_view window = window_;
      if (window.empty()) return false;
      const std::size_t limit = std::min(window.size(), static_cast<std::size_t>(size - 1));
      const void* line_end = std::memchr(window.data(), '\n', limit);
      if (line_end == nullptr) return false;
      const std::size_t length =
          static_cast<std::size_t>(static_cast<const char*>(line_end) - window.data());
      dos::consume(stream_, length + 1);
      window_.remove_prefix(length + 1);
      if (window[0] != '#') {
        begin = window.data();
        end = begin + length;
        return true;
      }
    }
  }

 private:
  dos::File* stream_;
  // What is left of the stream's buffer after the lines taken in place, while nothing else has
  // read from the stream since.
  std::string_view window_{};
};

// The stream one shader is read from, and the state the reader keeps (its buffers, reports and
// operator table).
struct Input {
  SloLines lines;
  SloState& state;

  char* section_line() { return state.buffers.line.data(); }

  void report(const char* routine, const char* shader, const char* message) {
    slo_report(state, routine, shader, message);
  }

  // A report whose text takes arguments.
  template <typename... Args>
  void format_err(const char* routine, const char* shader, const char* format, Args... args) {
    std::array<char, SLO_MESSAGE>& m = state.buffers.message;
    std::snprintf(m.data(), m.size(), format, args...);
    report(routine, shader, m.data());
  }
};

// Reads the next line that does not begin with "#". -1 at the end of the file (reported).
inline int slo_getline(Input& in, char* buffer, int size) {
  for (;;) {
    if (!in.lines.copy(buffer, size)) {
      buffer[0] = '\0';
      in.report("slo_getline", nullptr, "Unexpected EOF");
      return -1;
    }
    if (buffer[0] != '#') return 0;
  }
}

// True when `line`, which a copying read has just given, is the end of the file cut inside a
// line: the read stopped at the end of the file, with no line feed.
inline bool ends_inside_line(Input& in, const char* line) {
  const std::size_t length = std::strlen(line);
  return in.lines.at_end() && (length == 0 || line[length - 1] != '\n');
}

// A section line converted by `in_place_form` in place where the buffer allows and the layout is
// plain, else by `copied_form` from its NUL-terminated copy, as slo_getline gives it. False at the
// end of the file (reported); `converted` is what the form answered.
template <class InPlaceForm, class CopiedForm>
bool scan_section_line(Input& in, InPlaceForm in_place_form, CopiedForm copied_form,
                       int& converted) {
  const char* begin = nullptr;
  const char* end = nullptr;
  char* line;
  if (in.lines.in_place(kSectionLine, begin, end)) {
    converted = in_place_form(begin, end);
    if (converted != kNotPlain) return true;
    line = in.section_line();
    const std::size_t length = static_cast<std::size_t>(end - begin) + 1;
    std::memcpy(line, begin, length);
    line[length] = '\0';
  } else if (line = in.section_line(); slo_getline(in, line, kSectionLine) != 0) {
    return false;
  }
  converted = copied_form(line);
  return true;
}

// Reads a count line of one number; false (and `report` made) when it holds none.
inline bool read_count(Input& in, const slo_shaderdef& def, const char* routine, const char* report,
                       short& count) {
  char* line = in.section_line();
  if (slo_getline(in, line, kSectionLine) != 0) return false;
  short* const target[] = {&count};
  if (slo_scan_numbers(line, target) != 1) {
    in.report(routine, def.name, report);
    return false;
  }
  return true;
}

// Sizes a section's table to `count` zeroed entries, or reports the want of memory.
template <class T>
void make_table(std::vector<T>& table, short count, const char* routine, const char* what) {
  try {
    table.assign(static_cast<std::size_t>(count), T{});
  } catch (const std::bad_alloc&) {
    Slo_OutofMem(routine, what, static_cast<long>(count * sizeof(T)));
  }
}

// A code of the file, or 0 when it is negative or not below `limit`.
inline unsigned char code_or_zero(short code, short limit) {
  return code < 0 || code >= limit ? 0 : static_cast<unsigned char>(code);
}

// The sections, in the order of the file: 0, or -1 when the section is malformed or the file
// ends before its last line (reported). A malformed operator line does not fail its section.
int slo_GetStrings(Input& in, slo_shaderdef& def);
int slo_GetFcons(Input& in, slo_shaderdef& def);
int slo_GetTextures(Input& in, slo_shaderdef& def);
int slo_GetTables(Input& in, slo_shaderdef& def);
int slo_GetArgs(Input& in, slo_shaderdef& def);
int slo_GetOps(Input& in, slo_shaderdef& def);

}  // namespace slo

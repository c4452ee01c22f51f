// The parser's match of catalog text in exactly the form that the writer writes, on the bytes of
// the scanner's lookahead, so that such an entry is taken whole; inside the catalog parser only.
// Its rules are the model's (is_shader_type, is_param_type, is_name_length) and the parser's text
// buffer, so that what it takes is what the grammar would make of the same bytes.
#pragma once

#include <cstddef>
#include <string_view>

#include "catalog/charset.h"
#include "catalog/model.h"

namespace catalog {

// The most characters of a text (the parser's string buffer).
inline constexpr std::size_t kStringBufferSize = 256;

// The value of the last CHAR or DIGIT token that the text bytes [first, last) make, or
// `fallback` when they make none (parentheses are no such token).
inline int last_value(const char* first, const char* last, int fallback) {
  while (last != first) {
    const char c = *--last;
    if (c == '(' || c == ')') continue;
    return is_digit(c) ? c - '0' : static_cast<unsigned char>(c);
  }
  return fallback;
}

// A text of at most 256 bytes fits the string buffer; a longer one is left to append_char and
// its error.
inline bool fits(const char* first, const char* last) {
  return static_cast<std::size_t>(last - first) <= kStringBufferSize;
}

// An entry in exactly the writer's form whose every action succeeds: a header "(%d \"%s\")"
// with a type code 1 to 5 and a name of 1 to 128 text bytes, parameter lines
// "(%d \"%s\" \"%s\")" with a code 11 to 15, a name of 1 to 128 text bytes and a default text of
// at most 256 text bytes and spaces, each line ended by the same line break, and the empty line.
struct writer_form_entry {
  int type = 0;
  std::string_view name;
  line_end ends = line_end::lf;
  std::size_t size = 0;  // from the header's LPAREN to the empty line's line break
  long lines = 0;        // line breaks, the empty line's included
  int value = 0;         // of the last CHAR or DIGIT token
};

enum class entry_match {
  entry,  // such an entry
  other,  // something else: the tokens decide
  cut,    // the bytes end before it is known
};

// Matches such an entry at `p`; its line breaks are LF, or, with `crlf` set, CR LF where the
// header's is. The bucket of `catalog` is told of the name as soon as it is known. The lines are
// found by their line feeds first, so that each is checked apart from the others, and the outcome
// of the checks is looked at once the entry has ended. Up to kLookaheadSlack bytes past `end` are
// read.
entry_match match_writer_form_entry(const char* p, const char* end, bool crlf,
                                    const Catalog& catalog, writer_form_entry& e);

}  // namespace catalog

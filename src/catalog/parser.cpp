// The catalog file parser.
//
// The grammar (production numbers as the grammar numbers them):
//
//   entry   : header params BLANKLINE                                       (1) | (empty) (2)
//   header  : LPAREN digit to_name text RPAREN                              (4)
//           | LPAREN digit digit to_name text to_default text to_nowhere RPAREN  (8)
//   params  : params param (9) | (empty) (10)
//   param   : LPAREN digit digit to_name text to_default text to_nowhere RPAREN  (14)
//   text    : QUOTE open_text chars close_text QUOTE                        (17)
//   chars   : (empty) (18) | chars CHAR (19) | chars digit (20) | chars LPAREN (21)
//           | chars RPAREN (22)
//   digit   : DIGIT                                                         (23)
//
// The functions below follow the states of the LALR(1) parser: where a state has a single
// reduction (the empty markers, the reductions right after RPAREN and BLANKLINE) the action runs
// without a token being read; a token is read only where a shift needs one. A token that no
// production allows is "syntax error", reported after the scanner has taken that token's byte.
#include "catalog/parser.h"

#include <string>
#include <string_view>

#include "catalog/model.h"
#include "catalog/runstate.h"
#include "catalog/scanner.h"

namespace {

inline constexpr std::size_t kStringBufferSize = 256;

enum class target { none = 0, name = 1, default_text = 2, nowhere = -1 };

// A text that the parser holds until it is used; its storage is kept for the next one.
struct held_text {
  std::string text;
  bool held = false;

  void take(const std::string& from) {
    if (from.size() > text.capacity()) {
      text = copy_with_room(from, 0);
    } else {
      text.assign(from);
    }
    held = true;
  }
  // The text (empty when none is held); it is released, and stays readable until the next take.
  std::string_view release() {
    const bool was_held = held;
    held = false;
    return was_held ? std::string_view(text) : std::string_view();
  }
};

struct parser_state {
  std::string string_buffer;  // characters of the text being read, at most 256
  target string_target = target::none;
  held_text name_text;
  held_text default_text;
  int entry_status = 0;
  catalog_token stop_token = catalog_token::end_of_input;  // the token that ended the catalog
  long stop_line = 0;                                      // and its line
};

parser_state the_parser;

// The lines in the writer's form are matched straight in the scanner's lookahead and taken in
// one go; anything else (other blanks, line breaks inside a line, texts too long for the
// buffer, the end of a block) goes token by token.
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The value of the last CHAR or DIGIT token that the text bytes [first, last) make, or
// `fallback` when they make none (parentheses are no such token).
int last_value(const char* first, const char* last, int fallback) {
  while (last != first) {
    const unsigned char c = static_cast<unsigned char>(*--last);
    if (c == '(' || c == ')') continue;
    return is_digit(static_cast<char>(c)) ? c - '0' : c;
  }
  return fallback;
}

// A text of at most 256 bytes fits the string buffer; a longer one is left to append_char and
// its error.
bool fits(const char* first, const char* last) {
  return static_cast<std::size_t>(last - first) <= kStringBufferSize;
}

// The rest of a header, from just after its LPAREN, in the form "%d \"%s\")". Taken in one
// go when it is; otherwise false and nothing is taken.
bool read_header_in_writer_form() {
  if (keep_blanks()) return false;
  const std::string_view ahead = scanner_lookahead();
  const char* const p = ahead.data();
  const char* const end = p + ahead.size();
  if (ahead.size() < 5 || !is_digit(p[0]) || p[1] != ' ' || p[2] != '"') return false;
  const char* const name = p + 3;
  const char* const name_end = name + scanner_text_run(3, false);
  if (!fits(name, name_end) || end - name_end < 2 || name_end[0] != '"' || name_end[1] != ')') {
    return false;
  }
  const int type = p[0] - '0';
  scanner_take(static_cast<std::size_t>(name_end + 2 - p), last_value(name, name_end, type));
  parser_state& ps = the_parser;
  ps.string_target = target::name;  // to_name (3)
  // (4), right after RPAREN.
  ps.entry_status = begin_shader(type, std::string_view(name, name_end - name), "shaders.txt");
  return true;
}

// The rest of a parameter line, from just after its LPAREN, in the form
// "%d \"%s\" \"%s\")" with two digits. Taken in one go when it is; otherwise false.
bool read_param_in_writer_form() {
  if (keep_blanks()) return false;
  const std::string_view ahead = scanner_lookahead();
  const char* const p = ahead.data();
  const char* const end = p + ahead.size();
  if (ahead.size() < 9 || !is_digit(p[0]) || !is_digit(p[1]) || p[2] != ' ' || p[3] != '"') {
    return false;
  }
  const char* const name = p + 4;
  const char* const name_end = name + scanner_text_run(4, false);
  if (!fits(name, name_end) || end - name_end < 5 || name_end[0] != '"' || name_end[1] != ' ' ||
      name_end[2] != '"') {
    return false;
  }
  const char* const text = name_end + 3;
  const char* const text_end = text + scanner_text_run(static_cast<std::size_t>(text - p), true);
  if (!fits(text, text_end) || end - text_end < 2 || text_end[0] != '"' || text_end[1] != ')') {
    return false;
  }
  const int first = p[0] - '0';
  const int second = p[1] - '0';
  scanner_take(static_cast<std::size_t>(text_end + 2 - p),
               last_value(text, text_end, last_value(name, name_end, second)));
  parser_state& ps = the_parser;
  ps.string_target = target::nowhere;  // to_nowhere (13)
  // (14), right after RPAREN.
  if (ps.entry_status == 0) {
    add_parameter(10 * first + second, std::string_view(name, name_end - name),
                  std::string_view(text, text_end - text));
  }
  return true;
}

[[noreturn]] void syntax_error() {
  catalog_error("syntax error");
}

void expect(catalog_token wanted) {
  if (next_token() != wanted) syntax_error();
}

// digit : DIGIT (23); the token is read here.
int expect_digit() {
  expect(catalog_token::DIGIT);
  return token_value();
}

void append_char(char c) {
  parser_state& p = the_parser;
  if (p.string_buffer.size() >= kStringBufferSize) catalog_error("too many characters in string");
  p.string_buffer += c;
}

// text : QUOTE open_text chars close_text QUOTE (17), from just after the opening QUOTE has
// been taken.
void read_text_after_quote() {
  parser_state& p = the_parser;
  if (p.string_target == target::default_text) set_keep_blanks(true);  // open_text (15)
  for (;;) {                                                           // chars (18 to 22)
    // Runs of characters are taken in one go; the 257th character comes through append_char.
    scan_text_run(p.string_buffer, kStringBufferSize - p.string_buffer.size());
    switch (next_token()) {
      case catalog_token::CHAR:
        append_char(static_cast<char>(token_value()));
        break;
      case catalog_token::DIGIT:
        append_char(static_cast<char>('0' + token_value()));
        break;
      case catalog_token::LPAREN:
        append_char('(');
        break;
      case catalog_token::RPAREN:
        append_char(')');
        break;
      case catalog_token::QUOTE:
        set_keep_blanks(false);  // close_text (16), with the closing QUOTE as lookahead
        switch (p.string_target) {
          case target::name:
            p.name_text.take(p.string_buffer);
            break;
          case target::default_text:
            p.default_text.take(p.string_buffer);
            break;
          default:
            break;
        }
        p.string_buffer.clear();
        return;
      default:
        set_keep_blanks(false);  // close_text is this state's default reduction
        syntax_error();
    }
  }
}

// A text where the grammar needs one: its opening QUOTE is read here.
void read_text() {
  expect(catalog_token::QUOTE);
  read_text_after_quote();
}

// header, from just after its LPAREN has been taken. True when it was in the writer's form.
bool read_header() {
  if (read_header_in_writer_form()) return true;
  parser_state& p = the_parser;
  const int type = expect_digit();
  const catalog_token t = next_token();
  if (t == catalog_token::DIGIT) {   // the parameter-line form (8)
    p.string_target = target::name;  // to_name (5)
    read_text();
    p.string_target = target::default_text;  // to_default (6)
    read_text();
    p.string_target = target::nowhere;  // to_nowhere (7)
    expect(catalog_token::RPAREN);
    catalog_error("there shouldn't be an extra name");
  }
  p.string_target = target::name;  // to_name (3), with t as lookahead
  if (t != catalog_token::QUOTE) syntax_error();
  read_text_after_quote();
  expect(catalog_token::RPAREN);
  // (4), right after RPAREN.
  p.entry_status = begin_shader(type, p.name_text.release(), "shaders.txt");
  return false;
}

// param, from just after its LPAREN has been taken. True when it was in the writer's form.
bool read_param() {
  if (read_param_in_writer_form()) return true;
  parser_state& p = the_parser;
  const int first = expect_digit();
  const int second = expect_digit();
  p.string_target = target::name;  // to_name (11)
  read_text();
  p.string_target = target::default_text;  // to_default (12)
  read_text();
  p.string_target = target::nowhere;  // to_nowhere (13)
  expect(catalog_token::RPAREN);
  // (14), right after RPAREN.
  const std::string_view name = p.name_text.release();
  const std::string_view default_text = p.default_text.release();
  if (p.entry_status == 0) add_parameter(10 * first + second, name, default_text);
  return false;
}

// After a line in the writer's form: true when its line break and the next line's first byte,
// "(" or the line break of the empty line, follow at once.
bool writer_form_goes_on() {
  const std::string_view ahead = scanner_lookahead();
  return ahead.size() >= 2 && ahead[0] == '\n' && (ahead[1] == '(' || ahead[1] == '\n');
}

}  // namespace

int read_catalog_entry() {
  const catalog_token first = next_token();
  if (first != catalog_token::LPAREN) {  // (2); the token is used up
    the_parser.stop_token = first;
    the_parser.stop_line = scanner_line();
    return -1;
  }
  // An entry whose every line is in the writer's form, one right after the other, is the text
  // that the writer would make of it; the model keeps it for the writer. Its bytes are all in
  // the scanner's lookahead then, from the LPAREN just taken.
  const char* const entry_start = scanner_lookahead().data() - 1;
  bool writer_form = read_header() && writer_form_goes_on();
  // params (10), then one token after the header and after each parameter line.
  for (;;) {
    switch (next_token()) {
      case catalog_token::BLANKLINE:
        if (writer_form && current_shader() != nullptr) {
          const char* const entry_end = scanner_lookahead().data();
          set_current_entry_text(
              std::string_view(entry_start, static_cast<std::size_t>(entry_end - entry_start)));
        }
        return 1;  // (1), without reading on
      case catalog_token::LPAREN:
        writer_form = read_param() && writer_form && writer_form_goes_on();  // (9)
        break;
      default:
        syntax_error();
    }
  }
}

long catalog_unread_line() {
  switch (the_parser.stop_token) {
    case catalog_token::end_of_input:  // the end of the file, or a NUL byte with more behind it
    case catalog_token::BLANKLINE:
      return scanner_next_text_line();
    default:
      return the_parser.stop_line;
  }
}

int entry_status() {
  return the_parser.entry_status;
}
void set_entry_status(int status) {
  the_parser.entry_status = status;
}

void parser_reset_for_tests() {
  the_parser = parser_state{};
}

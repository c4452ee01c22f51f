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

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "catalog/charset.h"
#include "catalog/model.h"
#include "catalog/writer_form.h"
#include "util/memory.h"

namespace catalog {
namespace {

Status syntax_error() {
  return Status::Corrupt("syntax error");
}

Status invalid_character() {
  return Status::Corrupt("invalid character");
}

// The next token; an invalid byte is the catalog's error at that byte.
inline Status take_token(Scanner& scanner, catalog_token& token) {
  token = scanner.next_token();
  if (token == catalog_token::invalid) [[unlikely]] {
    return invalid_character();
  }
  return Status::OK();
}

}  // namespace

void Parser::held_text::take(const std::string& from) {
  util::store_text(text, from);
  held = true;
}

std::string_view Parser::held_text::release() {
  const bool was_held = held;
  held = false;
  return was_held ? std::string_view(text) : std::string_view();
}

// begin_shader for the header just read (4), right after its RPAREN.
Status Parser::begin(Catalog& catalog, int type, std::string_view name) {
  Result<bool> made = catalog.begin_shader(type, name, "shaders.txt");
  if (!made.ok()) return made.take_status();
  entry_status_ = *made ? 0 : -1;
  return Status::OK();
}

// An entry whose every line is in the writer's form is taken whole when the current shader can
// be made of it at once: matched in the scanner's lookahead (more of the stream is read when it
// ends inside the entry) and made the current shader with its text. False, with nothing
// taken, for anything else: that goes by the grammar below, which gives the errors, the
// warnings and their positions.
bool Parser::read_entry_in_writer_form(Catalog& catalog, Status& status) {
  if (scanner_.keep_blanks() || catalog.has_current_shader()) return false;
  writer_form_entry e;
  const bool crlf = scanner_.input_form() == input_bytes::untranslated;
  for (;;) {
    const std::string_view ahead = scanner_.lookahead();
    switch (match_writer_form_entry(ahead.data(), ahead.data() + ahead.size(), crlf, catalog, e)) {
      case entry_match::entry: {
        entry_at_ = from_next(0);  // "(3 \"name\")": the entry's first byte is its "("
        type_at_ = from_next(1);
        name_at_ = from_next(4);
        const std::string_view text = ahead.substr(0, e.size);
        scanner_.take_lines(e.size, e.lines, e.value);
        string_target_ = e.lines > 2 ? target::nowhere : target::name;
        Result<bool> made =
            catalog.begin_shader_from_entry(e.type, e.name, "shaders.txt", text, e.ends);
        if (!made.ok()) {
          status = made.take_status();
        } else {
          entry_status_ = *made ? 0 : -1;
        }
        return true;
      }
      case entry_match::other:
        return false;
      case entry_match::cut:
        if (!scanner_.read_ahead()) return false;
        break;
    }
  }
}

// Single lines in the writer's form are matched straight in the scanner's lookahead and taken in
// one go; anything else (other blanks, line breaks inside a line, texts too long for the
// buffer, the end of a block) goes token by token.
//
// The rest of a header, from just after its LPAREN, in the form "%d \"%s\")". Taken in one go
// when it is (`status` then holds the outcome of its action); otherwise false and nothing is
// taken.
bool Parser::read_header_in_writer_form(Catalog& catalog, Status& status) {
  if (scanner_.keep_blanks()) return false;
  const std::string_view ahead = scanner_.lookahead();
  const char* const p = ahead.data();
  const char* const end = p + ahead.size();
  if (ahead.size() < 5 || !is_digit(p[0]) || p[1] != ' ' || p[2] != '"') return false;
  const char* const name = p + 3;
  const char* const name_end = name + scanner_.text_run(3, false);
  if (!fits(name, name_end) || end - name_end < 2 || name_end[0] != '"' || name_end[1] != ')') {
    return false;
  }
  const int type = p[0] - '0';
  type_at_ = from_next(0);
  name_at_ = from_next(3);
  scanner_.take(static_cast<std::size_t>(name_end + 2 - p), last_value(name, name_end, type));
  string_target_ = target::name;  // to_name (3)
  status = begin(catalog, type, std::string_view(name, static_cast<std::size_t>(name_end - name)));
  return true;
}

// The rest of a parameter line, from just after its LPAREN, in the form
// "%d \"%s\" \"%s\")" with two digits. Taken in one go when it is; otherwise false.
bool Parser::read_param_in_writer_form(Catalog& catalog, Status& status) {
  if (scanner_.keep_blanks()) return false;
  const std::string_view ahead = scanner_.lookahead();
  const char* const p = ahead.data();
  const char* const end = p + ahead.size();
  if (ahead.size() < 9 || !is_digit(p[0]) || !is_digit(p[1]) || p[2] != ' ' || p[3] != '"') {
    return false;
  }
  const char* const name = p + 4;
  const char* const name_end = name + scanner_.text_run(4, false);
  if (!fits(name, name_end) || end - name_end < 5 || name_end[0] != '"' || name_end[1] != ' ' ||
      name_end[2] != '"') {
    return false;
  }
  const char* const text = name_end + 3;
  const char* const text_end = text + scanner_.text_run(static_cast<std::size_t>(text - p), true);
  if (!fits(text, text_end) || end - text_end < 2 || text_end[0] != '"' || text_end[1] != ')') {
    return false;
  }
  const int first = p[0] - '0';
  const int second = p[1] - '0';
  scanner_.take(static_cast<std::size_t>(text_end + 2 - p),
                last_value(text, text_end, last_value(name, name_end, second)));
  string_target_ = target::nowhere;  // to_nowhere (13)
  // (14), right after RPAREN.
  if (entry_status_ == 0) {
    status = catalog.add_parameter(
        10 * first + second, std::string_view(name, static_cast<std::size_t>(name_end - name)),
        std::string_view(text, static_cast<std::size_t>(text_end - text)));
  }
  return true;
}

Status Parser::expect(catalog_token wanted) {
  catalog_token t;
  if (Status s = take_token(scanner_, t); !s.ok()) return s;
  return t == wanted ? Status::OK() : syntax_error();
}

// digit : DIGIT (23); the token is read here.
Status Parser::expect_digit(int& value) {
  if (Status s = expect(catalog_token::DIGIT); !s.ok()) return s;
  value = scanner_.token_value();
  return Status::OK();
}

Status Parser::append_char(char c) {
  if (string_buffer_.size() >= kStringBufferSize) {
    return Status::Corrupt("too many characters in string");
  }
  string_buffer_ += c;
  return Status::OK();
}

// text : QUOTE open_text chars close_text QUOTE (17), from just after the opening QUOTE has
// been taken.
Status Parser::read_text_after_quote(bool mark_start) {
  if (string_target_ == target::default_text) scanner_.set_keep_blanks(true);  // open_text (15)
  for (;;) {                                                                   // chars (18-22)
    // Runs of characters are taken in one go; the 257th character comes through append_char.
    // With `mark_start` the first character is taken as a token, so that its place is known.
    if (!mark_start || !string_buffer_.empty()) {
      scanner_.scan_text_run(string_buffer_, kStringBufferSize - string_buffer_.size());
    }
    const catalog_token t = scanner_.next_token();
    if (mark_start && string_buffer_.empty() &&
        (t == catalog_token::CHAR || t == catalog_token::DIGIT || t == catalog_token::LPAREN ||
         t == catalog_token::RPAREN)) {
      name_at_ = from_next(-1);
    }
    Status s;
    switch (t) {
      case catalog_token::CHAR:
        s = append_char(static_cast<char>(scanner_.token_value()));
        break;
      case catalog_token::DIGIT:
        s = append_char(static_cast<char>('0' + scanner_.token_value()));
        break;
      case catalog_token::LPAREN:
        s = append_char('(');
        break;
      case catalog_token::RPAREN:
        s = append_char(')');
        break;
      case catalog_token::QUOTE:
        scanner_.set_keep_blanks(false);  // close_text (16), with the closing QUOTE as lookahead
        if (string_target_ == target::name) {
          name_text_.take(string_buffer_);
        } else if (string_target_ == target::default_text) {
          default_text_.take(string_buffer_);
        }
        string_buffer_.clear();
        return Status::OK();
      case catalog_token::invalid:
        return invalid_character();
      default:
        scanner_.set_keep_blanks(false);  // close_text is this state's default reduction
        return syntax_error();
    }
    if (!s.ok()) return s;
  }
}

// A text where the grammar needs one: its opening QUOTE is read here.
Status Parser::read_text() {
  if (Status s = expect(catalog_token::QUOTE); !s.ok()) return s;
  return read_text_after_quote();
}

// header, from just after its LPAREN has been taken; `in_writer_form` tells whether it was.
Status Parser::read_header(Catalog& catalog, bool& in_writer_form) {
  Status status;
  in_writer_form = read_header_in_writer_form(catalog, status);
  if (in_writer_form) return status;
  int type = 0;
  if (Status s = expect_digit(type); !s.ok()) return s;
  type_at_ = from_next(-1);
  catalog_token t;
  if (Status s = take_token(scanner_, t); !s.ok()) return s;
  if (t == catalog_token::DIGIT) {  // the parameter-line form (8)
    string_target_ = target::name;  // to_name (5)
    if (Status s = read_text(); !s.ok()) return s;
    string_target_ = target::default_text;  // to_default (6)
    if (Status s = read_text(); !s.ok()) return s;
    string_target_ = target::nowhere;  // to_nowhere (7)
    if (Status s = expect(catalog_token::RPAREN); !s.ok()) return s;
    return Status::Corrupt("there shouldn't be an extra name");
  }
  string_target_ = target::name;  // to_name (3), with t as lookahead
  if (t != catalog_token::QUOTE) return syntax_error();
  name_at_ = from_next(-1);  // the quote, until the name's first character comes
  if (Status s = read_text_after_quote(true); !s.ok()) return s;
  if (Status s = expect(catalog_token::RPAREN); !s.ok()) return s;
  return begin(catalog, type, name_text_.release());  // (4), right after RPAREN
}

// param, from just after its LPAREN has been taken; `in_writer_form` tells whether it was.
Status Parser::read_param(Catalog& catalog, bool& in_writer_form) {
  Status status;
  in_writer_form = read_param_in_writer_form(catalog, status);
  if (in_writer_form) return status;
  int first = 0;
  int second = 0;
  if (Status s = expect_digit(first); !s.ok()) return s;
  if (Status s = expect_digit(second); !s.ok()) return s;
  string_target_ = target::name;  // to_name (11)
  if (Status s = read_text(); !s.ok()) return s;
  string_target_ = target::default_text;  // to_default (12)
  if (Status s = read_text(); !s.ok()) return s;
  string_target_ = target::nowhere;  // to_nowhere (13)
  if (Status s = expect(catalog_token::RPAREN); !s.ok()) return s;
  // (14), right after RPAREN.
  const std::string_view name = name_text_.release();
  const std::string_view default_text = default_text_.release();
  if (entry_status_ != 0) return Status::OK();
  return catalog.add_parameter(10 * first + second, name, default_text);
}

// After a line in the writer's form: true when its line break and the next line's first byte,
// "(" or the line break of the empty line, follow at once. With untranslated input the line
// breaks of such an entry are CR LF, as the file has them.
bool Parser::writer_form_goes_on() const {
  const std::string_view ahead = scanner_.lookahead();
  if (scanner_.input_form() == input_bytes::untranslated) {
    return ahead.size() >= 3 && ahead[0] == '\r' && ahead[1] == '\n' &&
           (ahead[2] == '(' || (ahead.size() >= 4 && ahead[2] == '\r' && ahead[3] == '\n'));
  }
  return ahead.size() >= 2 && ahead[0] == '\n' && (ahead[1] == '(' || ahead[1] == '\n');
}

Result<entry_read> Parser::read_catalog_entry(Catalog& catalog) {
  if (Status s; read_entry_in_writer_form(catalog, s)) {
    if (!s.ok()) return s;
    return entry_read::entry;
  }
  const catalog_token first = scanner_.next_token();
  if (first == catalog_token::invalid) return invalid_character();
  if (first != catalog_token::LPAREN) {  // (2); the token is used up
    stop_token_ = first;
    stop_line_ = scanner_.line();
    return entry_read::end;
  }
  // An entry whose every line is in the writer's form, one right after the other, is the text
  // that the writer would make of it; the catalog keeps it for the writer. Its bytes are all in
  // the scanner's lookahead then, from the LPAREN just taken.
  const char* const entry_start = scanner_.lookahead().data() - 1;
  entry_at_ = from_next(-1);
  bool writer_form = false;
  if (Status s = read_header(catalog, writer_form); !s.ok()) return s;
  writer_form = writer_form && writer_form_goes_on();
  // params (10), then one token after the header and after each parameter line.
  for (;;) {
    catalog_token t;
    if (Status s = take_token(scanner_, t); !s.ok()) return s;
    switch (t) {
      case catalog_token::BLANKLINE:
        if (writer_form && catalog.current_shader() != nullptr) {
          const char* const entry_end = scanner_.lookahead().data();
          catalog.set_current_entry_text(
              std::string_view(entry_start, static_cast<std::size_t>(entry_end - entry_start)),
              scanner_.input_form() == input_bytes::untranslated ? line_end::crlf : line_end::lf);
        }
        return entry_read::entry;  // (1), without reading on
      case catalog_token::LPAREN: {
        bool param_in_writer_form = false;
        if (Status s = read_param(catalog, param_in_writer_form); !s.ok()) return s;  // (9)
        writer_form = param_in_writer_form && writer_form && writer_form_goes_on();
        break;
      }
      default:
        return syntax_error();
    }
  }
}

long Parser::catalog_unread_line() {
  switch (stop_token_) {
    case catalog_token::end_of_input:  // the end of the file, or a NUL byte with more behind it
    case catalog_token::BLANKLINE:
      return scanner_.next_text_line();
    default:
      return stop_line_;
  }
}

}  // namespace catalog

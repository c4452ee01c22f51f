// The catalog file scanner.
#include "catalog/scanner.h"

#include <array>
#include <cstdint>

#include "catalog/model.h"

namespace {

enum byte_class : std::uint8_t {
  kInvalid,  // 1 to 127 outside the set, and 128 to 255
  kEnd,      // NUL
  kName,     // A-Z a-z _ + , - .
  kDigit,
  kLparen,
  kRparen,
  kQuote,
  kSpace,
  kTab,
  kLineBreak,
};

constexpr std::array<byte_class, 256> make_classes() {
  std::array<byte_class, 256> t{};  // all kInvalid
  t[0] = kEnd;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kName;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kName;
  for (char c : {'_', '+', ',', '-', '.'}) t[static_cast<unsigned char>(c)] = kName;
  for (int c = '0'; c <= '9'; ++c) t[c] = kDigit;
  t['('] = kLparen;
  t[')'] = kRparen;
  t['"'] = kQuote;
  t[' '] = kSpace;
  t['\t'] = kTab;
  t['\n'] = kLineBreak;
  return t;
}

constexpr std::array<byte_class, 256> kClasses = make_classes();

struct scanner_state {
  dos::File* input = nullptr;
  bool at_end = false;  // the stream has ended: every later call answers end of input
  int value = 0;
  long line = 1;
  long column = 1;
  bool keep_blanks = false;
};

scanner_state the_scanner;

}  // namespace

void set_scanner_input(dos::File* input) {
  the_scanner.input = input;
  the_scanner.at_end = false;
}

catalog_token next_token() {
  scanner_state& s = the_scanner;
  for (;;) {
    if (s.at_end || s.input == nullptr) {
      s.at_end = true;
      return catalog_token::end_of_input;
    }
    const int c = dos::fgetc(s.input);
    if (c == dos::kEOF) {  // the end of the file, or a read error
      s.at_end = true;
      return catalog_token::end_of_input;
    }
    switch (kClasses[static_cast<unsigned char>(c)]) {
      case kName:
        ++s.column;
        s.value = c;
        return catalog_token::CHAR;
      case kDigit:
        ++s.column;
        s.value = c - '0';
        return catalog_token::DIGIT;
      case kLparen:
        ++s.column;
        return catalog_token::LPAREN;
      case kRparen:
        ++s.column;
        return catalog_token::RPAREN;
      case kQuote:
        ++s.column;
        return catalog_token::QUOTE;
      case kSpace:
        ++s.column;
        break;
      case kTab:
        s.column += 8 - (s.column - 1) % 8;
        break;
      case kLineBreak:
        ++s.line;
        if (s.column == 1) return catalog_token::BLANKLINE;
        s.column = 1;
        break;
      case kEnd:
        return catalog_token::end_of_input;
      case kInvalid:
        catalog_error("invalid character");
    }
    // A blank: handed over while keep_blanks is set, skipped otherwise.
    if (s.keep_blanks) {
      s.value = ' ';
      return catalog_token::CHAR;
    }
  }
}

int token_value() {
  return the_scanner.value;
}
long scanner_line() {
  return the_scanner.line;
}
long scanner_column() {
  return the_scanner.column;
}
void set_keep_blanks(bool on) {
  the_scanner.keep_blanks = on;
}
bool keep_blanks() {
  return the_scanner.keep_blanks;
}

void scanner_reset_for_tests() {
  the_scanner = scanner_state{};
}

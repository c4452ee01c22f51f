// The catalog file scanner: turns the bytes of an existing "shaders.txt" into the
// tokens of the catalog syntax, one token per call of next_token, each made from one byte.
//
// The input is a DOS text stream of the platform layer (the driver opens the old catalog with
// "rt"), so CR LF arrives as one line break, a lone CR is an invalid character and Ctrl-Z ends
// the file. The stream is read a block at a time, ahead of the tokens taken. The scanner keeps
// the line and column that catalog_error reports; they are longs and do not wrap. Bytes 128 to
// 255 are reported as "invalid character", as are the bytes 1 to 127 outside the catalog's
// character set.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "dos/dos.h"

enum class catalog_token : int {
  end_of_input = 0,  // end of the file, or a NUL byte
  CHAR = 257,        // a name character, or a blank while keep_blanks is set (value: space)
  QUOTE = 258,
  LPAREN = 259,
  RPAREN = 260,
  DIGIT = 261,      // value: the digit's value, 0 to 9
  BLANKLINE = 262,  // a line break read while the column is 1
};

// Sets the stream the scanner reads (none: end of input at once). Line and column go on.
void set_scanner_input(dos::File* input);

// The next token; sets the token value for CHAR and DIGIT. An invalid byte ends the run through
// catalog_error with "invalid character", reported at that byte's line and column.
catalog_token next_token();

// Takes, as next_token would, the tokens that a text keeps as they are, while the next bytes
// make them: name characters, digits and parentheses, and spaces while keep_blanks is set;
// a space while it is clear is passed over as next_token passes it. Appends their bytes to
// `text`, at most `room` of them, and stops before any other byte (a quote, a tab, a line
// break, the end, an invalid byte), which is then next_token's. Line, column and token value
// are those that the same tokens taken one by one would leave.
void scan_text_run(std::string& text, std::size_t room);

// The bytes read ahead from the stream that no token has taken yet: what the next tokens are
// made of, as far as they are at hand (possibly none; nothing is read for it).
std::string_view scanner_lookahead();

// The number of bytes of the lookahead, from its byte `from` on, that a text keeps as they are
// (see is_text_byte), and also spaces when `with_spaces` is set.
std::size_t scanner_text_run(std::size_t from, bool with_spaces);

// Takes the first `n` bytes of the lookahead as the tokens that they make, for a caller that has
// matched them itself: bytes of one line with no tab, NUL or invalid byte among them, taken
// while keep_blanks stays as it is. The column moves on by n and the token value becomes
// `value`, that of the last CHAR or DIGIT token among them.
void scanner_take(std::size_t n, int value);

// The bytes that a text holds as they are: name characters, digits and parentheses.
constexpr bool is_text_byte(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
         u == '+' || u == ',' || u == '-' || u == '.' || u == '(' || u == ')';
}

// Reads the rest of the input without making tokens: the line of its first byte that is not a
// blank, a tab, a line break or a NUL, or 0 when there is none before the end of the file.
long scanner_next_text_line();

// The value of the last CHAR or DIGIT token.
int token_value();

// 1 plus the number of line breaks read; the column of the next byte to be read (from 1).
long scanner_line();
long scanner_column();

// Set and cleared by the parser: while set, blanks come as CHAR tokens with the value space.
void set_keep_blanks(bool on);
bool keep_blanks();

// For tests and fuzzers only: back to the start state (line 1, column 1, no input, keep_blanks
// clear, token value 0).
void scanner_reset_for_tests();

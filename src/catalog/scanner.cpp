// The catalog file scanner.
#include "catalog/scanner.h"

#include <algorithm>
#include <cstring>

#include "catalog/charset.h"

namespace catalog {
namespace {

constexpr char kCtrlZ = 26;

bool is_text_class(byte_class c) {
  return c == byte_class::name || c == byte_class::digit || c == byte_class::lparen ||
         c == byte_class::rparen;
}

}  // namespace

// Appends behind end_ and keeps what is held, so n must not exceed the read size less end_. Once
// at_end_ is set the stream is not read again until set_input clears it.
bool Scanner::read_into_buffer(std::size_t n) {
  if (at_end_ || input_ == nullptr) {
    at_end_ = true;
    return false;
  }
  // The slack beyond the read size lets the block searches load bytes past end_ without leaving
  // the buffer.
  if (buffer_.size() < read_size_ + kLookaheadSlack) buffer_.resize(read_size_ + kLookaheadSlack);
  char* const first = buffer_.data() + end_;
  std::size_t got = dos::fread(first, n, input_);
  if (bytes_ == input_bytes::untranslated) {
    // A text stream ends at a Ctrl-Z byte: nothing behind it is ever read.
    if (const void* z = std::memchr(first, kCtrlZ, got)) {
      // Bytes before the mark still count: "ab", Ctrl-Z, "cd" gives 2. With the mark first,
      // nothing is added and the result is false.
      got = static_cast<std::size_t>(static_cast<const char*>(z) - first);
      at_end_ = true;
    }
  }
  end_ += got;
  if (got == 0) at_end_ = true;
  return got != 0;
}

bool Scanner::refill() {
  // Drops the buffer's contents, so callers come here only when pos_ has reached end_.
  pos_ = end_ = 0;
  return read_into_buffer(read_size_);
}

bool Scanner::read_ahead() {
  if (at_end_ || input_ == nullptr) return false;
  if (pos_ != 0) {
    // Unread bytes move to the front to make room, so an earlier lookahead view no longer holds.
    // With a read size of 8, pos_ 6 and end_ 8, two bytes move and up to six are read.
    std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  if (end_ >= read_size_) return false;
  return read_into_buffer(read_size_ - end_);
}

bool Scanner::cr_of_line_break() {
  // The LF may lie in the next block, so a CR that is the last byte held needs more input before
  // it can be judged. A CR at the end of the file stays a lone one.
  if (pos_ + 1 == end_ && !read_ahead()) return false;
  return pos_ + 1 < end_ && buffer_[pos_ + 1] == '\n';
}

void Scanner::set_input(dos::File* input, input_bytes bytes) {
  input_ = input;
  bytes_ = bytes;
  at_end_ = false;
  pos_ = end_ = 0;
}

void Scanner::set_read_size(std::size_t n) {
  // Two bytes is the least that can hold a CR together with the LF behind it, which
  // cr_of_line_break relies on.
  read_size_ = std::max<std::size_t>(n, 2);
}

catalog_token Scanner::next_token() {
  for (;;) {
    if (pos_ == end_ && !refill()) return catalog_token::end_of_input;
    const unsigned char c = static_cast<unsigned char>(buffer_[pos_]);
    switch (kByteClasses[c]) {
      case byte_class::name:
        ++pos_;
        ++column_;
        value_ = c;
        return catalog_token::CHAR;
      case byte_class::digit:
        ++pos_;
        ++column_;
        value_ = c - '0';
        return catalog_token::DIGIT;
      case byte_class::lparen:
        ++pos_;
        ++column_;
        return catalog_token::LPAREN;
      case byte_class::rparen:
        ++pos_;
        ++column_;
        return catalog_token::RPAREN;
      case byte_class::quote:
        ++pos_;
        ++column_;
        return catalog_token::QUOTE;
      case byte_class::space:
        ++pos_;
        ++column_;
        break;
      case byte_class::tab:
        ++pos_;
        // Moves to the next stop, at columns 1, 9, 17 and so on: from column 5 it adds 4 and gives
        // 9.
        column_ += 8 - (column_ - 1) % 8;
        break;
      case byte_class::line_break:
        ++pos_;
        ++line_;
        // Only a break with nothing before it on its line is a token of its own. Any other goes on
        // as a blank, so inside a kept text it becomes one space.
        if (column_ == 1) return catalog_token::BLANKLINE;
        column_ = 1;
        break;
      case byte_class::end:
        // at_end_ stays clear, so a later call reads on behind the NUL; next_text_line depends on
        // this to find text there.
        ++pos_;
        return catalog_token::end_of_input;
      case byte_class::invalid:
        // Untranslated, a CR LF is the line break that the LF makes.
        if (c == '\r' && bytes_ == input_bytes::untranslated && cr_of_line_break()) {
          // The column is left alone, so an empty CR LF line still meets its LF at column 1 and
          // gives BLANKLINE.
          ++pos_;
          continue;
        }
        return catalog_token::invalid;
    }
    // A blank: handed over while keep_blanks is set, skipped otherwise.
    if (keep_blanks_) {
      value_ = ' ';
      return catalog_token::CHAR;
    }
  }
}

long Scanner::next_text_line() {
  long line = line_;
  for (;;) {
    if (pos_ == end_ && !refill()) return 0;
    const char c = buffer_[pos_];
    if (c == '\r' && bytes_ == input_bytes::untranslated && cr_of_line_break()) {
      ++pos_;
      continue;
    }
    ++pos_;
    if (c == '\n') {
      ++line;
    } else if (c != ' ' && c != '\t' && c != '\0') {
      return line;
    }
  }
}

void Scanner::scan_text_run(std::string& text, std::size_t room) {
  for (;;) {
    // A run may cross blocks: when the buffer is used up, the loop refills it and goes on with the
    // room that remains.
    if (pos_ == end_ && !refill()) return;
    const char* const first = buffer_.data() + pos_;
    const char* const last = buffer_.data() + end_;
    const char* p = first;
    // The characters themselves, each a token that the text keeps.
    while (p != last && room != 0) {
      const byte_class c = class_of(*p);
      if (!is_text_class(c) && !(c == byte_class::space && keep_blanks_)) break;
      ++p;
      --room;
    }
    const std::size_t taken = static_cast<std::size_t>(p - first);
    if (taken != 0) {
      text.append(first, taken);
      pos_ += taken;
      column_ += static_cast<long>(taken);
      // The value of the last CHAR or DIGIT token among them (parentheses leave it).
      for (const char* q = p; q != first;) {
        // Walks back to the last byte that carries a value: "a7)" leaves 7 and "7b(" leaves the
        // code of 'b'. A run of parentheses alone keeps the earlier value.
        const char c = *--q;
        if (c == '(' || c == ')') continue;
        value_ = is_digit(c) ? c - '0' : static_cast<unsigned char>(c);
        break;
      }
    }
    // A space outside a default text is skipped; anything else is next_token's.
    if (pos_ == end_) continue;
    // Also reached with no room left: the next text byte then stays unread for next_token, so the
    // caller can notice that the text is too long.
    if (keep_blanks_ || class_of(buffer_[pos_]) != byte_class::space) return;
    ++pos_;
    ++column_;
  }
}

}  // namespace catalog

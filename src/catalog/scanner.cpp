// The catalog file scanner.
#include "catalog/scanner.h"

#include "catalog/charset.h"

namespace catalog {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

bool is_text_class(byte_class c) {
  return c == byte_class::name || c == byte_class::digit || c == byte_class::lparen ||
         c == byte_class::rparen;
}

}  // namespace

bool Scanner::refill() {
  if (at_end_ || input_ == nullptr) {
    at_end_ = true;
    return false;
  }
  if (buffer_.size() < kChunk + kTextRunSlack) buffer_.resize(kChunk + kTextRunSlack);
  pos_ = 0;
  end_ = dos::fread(buffer_.data(), kChunk, input_);
  if (end_ == 0) {
    at_end_ = true;
    return false;
  }
  return true;
}

void Scanner::set_input(dos::File* input) {
  input_ = input;
  at_end_ = false;
  pos_ = end_ = 0;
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
        column_ += 8 - (column_ - 1) % 8;
        break;
      case byte_class::line_break:
        ++pos_;
        ++line_;
        if (column_ == 1) return catalog_token::BLANKLINE;
        column_ = 1;
        break;
      case byte_class::end:
        ++pos_;
        return catalog_token::end_of_input;
      case byte_class::invalid:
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
    const char c = buffer_[pos_++];
    if (c == '\n') {
      ++line;
    } else if (c != ' ' && c != '\t' && c != '\0') {
      return line;
    }
  }
}

void Scanner::scan_text_run(std::string& text, std::size_t room) {
  for (;;) {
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
        const char c = *--q;
        if (c == '(' || c == ')') continue;
        value_ = is_digit(c) ? c - '0' : static_cast<unsigned char>(c);
        break;
      }
    }
    // A space outside a default text is skipped; anything else is next_token's.
    if (pos_ == end_) continue;
    if (keep_blanks_ || class_of(buffer_[pos_]) != byte_class::space) return;
    ++pos_;
    ++column_;
  }
}

}  // namespace catalog

// The catalog file scanner.
#include "catalog/scanner.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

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
  // Bytes read from the stream (translated by its text mode) and not yet scanned: [pos, end).
  std::vector<char> buffer;
  std::size_t pos = 0;
  std::size_t end = 0;
};

scanner_state the_scanner;

constexpr std::size_t kChunk = 64 * 1024;
// The buffer holds this many bytes more than a chunk, so that a scan of sixteen bytes at a time
// may read past the last byte read (and ignore what it finds there).
constexpr std::size_t kSlack = 16;

// Reads the next bytes of the stream once the buffered ones are used up. False at the end of
// the file (a read error counts as one); every later call answers end of input.
bool refill(scanner_state& s) {
  if (s.at_end || s.input == nullptr) {
    s.at_end = true;
    return false;
  }
  if (s.buffer.size() < kChunk + kSlack) s.buffer.resize(kChunk + kSlack);
  s.pos = 0;
  s.end = dos::fread(s.buffer.data(), kChunk, s.input);
  if (s.end == 0) {
    s.at_end = true;
    return false;
  }
  return true;
}

// Bytes that a text holds as they are: name characters, digits and parentheses.
constexpr bool is_text_char(byte_class c) {
  return c == kName || c == kDigit || c == kLparen || c == kRparen;
}

}  // namespace

void set_scanner_input(dos::File* input) {
  the_scanner.input = input;
  the_scanner.at_end = false;
  the_scanner.pos = the_scanner.end = 0;
}

catalog_token next_token() {
  scanner_state& s = the_scanner;
  for (;;) {
    if (s.pos == s.end && !refill(s)) return catalog_token::end_of_input;
    const unsigned char c = static_cast<unsigned char>(s.buffer[s.pos]);
    switch (kClasses[c]) {
      case kName:
        ++s.pos;
        ++s.column;
        s.value = c;
        return catalog_token::CHAR;
      case kDigit:
        ++s.pos;
        ++s.column;
        s.value = c - '0';
        return catalog_token::DIGIT;
      case kLparen:
        ++s.pos;
        ++s.column;
        return catalog_token::LPAREN;
      case kRparen:
        ++s.pos;
        ++s.column;
        return catalog_token::RPAREN;
      case kQuote:
        ++s.pos;
        ++s.column;
        return catalog_token::QUOTE;
      case kSpace:
        ++s.pos;
        ++s.column;
        break;
      case kTab:
        ++s.pos;
        s.column += 8 - (s.column - 1) % 8;
        break;
      case kLineBreak:
        ++s.pos;
        ++s.line;
        if (s.column == 1) return catalog_token::BLANKLINE;
        s.column = 1;
        break;
      case kEnd:
        ++s.pos;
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

long scanner_next_text_line() {
  scanner_state& s = the_scanner;
  long line = s.line;
  for (;;) {
    if (s.pos == s.end && !refill(s)) return 0;
    const char c = s.buffer[s.pos++];
    if (c == '\n') {
      ++line;
    } else if (c != ' ' && c != '\t' && c != '\0') {
      return line;
    }
  }
}

void scan_text_run(std::string& text, std::size_t room) {
  scanner_state& s = the_scanner;
  for (;;) {
    if (s.pos == s.end && !refill(s)) return;
    const char* const first = s.buffer.data() + s.pos;
    const char* const last = s.buffer.data() + s.end;
    const char* p = first;
    // The characters themselves, each a token that the text keeps.
    while (p != last && room != 0) {
      const byte_class c = kClasses[static_cast<unsigned char>(*p)];
      if (!is_text_char(c) && !(c == kSpace && s.keep_blanks)) break;
      ++p;
      --room;
    }
    const std::size_t taken = static_cast<std::size_t>(p - first);
    if (taken != 0) {
      text.append(first, taken);
      s.pos += taken;
      s.column += static_cast<long>(taken);
      // The value of the last CHAR or DIGIT token among them (parentheses leave it).
      for (const char* q = p; q != first;) {
        const unsigned char c = static_cast<unsigned char>(*--q);
        if (c == '(' || c == ')') continue;
        s.value = kClasses[c] == kDigit ? c - '0' : c;
        break;
      }
    }
    // A space outside a default text is skipped; anything else is next_token's.
    if (s.pos == s.end) continue;
    if (s.keep_blanks || kClasses[static_cast<unsigned char>(s.buffer[s.pos])] != kSpace) return;
    ++s.pos;
    ++s.column;
  }
}

std::string_view scanner_lookahead() {
  const scanner_state& s = the_scanner;
  return std::string_view(s.buffer.data() + s.pos, s.end - s.pos);
}

std::size_t scanner_text_run(std::size_t from, bool with_spaces) {
  const scanner_state& s = the_scanner;
  if (from >= s.end - s.pos) return 0;
  const char* const first = s.buffer.data() + s.pos + from;
  const char* const end = s.buffer.data() + s.end;
  const char* p = first;
#if defined(__SSE2__)
  // Text bytes: letters (either case folds onto a to z), ( ) + , - . and the digits (0x28 to
  // 0x39 but * and /), the underscore, and the space where asked for.
  const auto in_range = [](__m128i v, char lo, char hi) {
    const __m128i span = _mm_set1_epi8(static_cast<char>(hi - lo));
    const __m128i x = _mm_sub_epi8(v, _mm_set1_epi8(lo));
    return _mm_cmpeq_epi8(_mm_max_epu8(x, span), span);
  };
  const auto is = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  for (;; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i text = in_range(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z');
    const __m128i punct_digit =
        _mm_andnot_si128(_mm_or_si128(is(v, '*'), is(v, '/')), in_range(v, '(', '9'));
    text = _mm_or_si128(text, _mm_or_si128(punct_digit, is(v, '_')));
    if (with_spaces) text = _mm_or_si128(text, is(v, ' '));
    const unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(text)) & 0xffffu;
    if (others != 0) {
      p += std::countr_zero(others);
      break;
    }
    if (end - p <= 16) {
      p = end;
      break;
    }
  }
  if (p > end) p = end;
#else
  while (p != end) {
    const byte_class c = kClasses[static_cast<unsigned char>(*p)];
    if (!is_text_char(c) && !(with_spaces && c == kSpace)) break;
    ++p;
  }
#endif
  return static_cast<std::size_t>(p - first);
}

void scanner_take(std::size_t n, int value) {
  scanner_state& s = the_scanner;
  s.pos += n;
  s.column += static_cast<long>(n);
  s.value = value;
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

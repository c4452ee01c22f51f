// The catalog file scanner: turns the bytes of an existing "shaders.txt" into the tokens of
// the catalog syntax, one token per call of next_token, each made from one byte.
//
// The input is a DOS text file: a text stream of the platform layer ("rt"), or the same file
// untranslated ("rb"), whose bytes the scanner takes as the text stream would give them. Either
// way CR LF is one line break, a lone CR is an invalid character and Ctrl-Z ends the file. The
// stream is read a block at a time, ahead of the tokens taken; a caller that matches bytes of
// the lookahead itself can have more of them read (read_ahead). The scanner keeps the line and
// column that the catalog's error reports give; they are longs and do not wrap. Bytes 128 to
// 255 are invalid characters, as are the bytes 1 to 127 outside the catalog's character set.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/charset.h"
#include "dos/dos.h"

namespace catalog {

enum class catalog_token : int {
  end_of_input = 0,  // end of the file, or a NUL byte
  invalid = 1,       // a byte outside the character set, left unread at the scanner's position
  CHAR = 257,        // a name character, or a blank while keep_blanks is set (value: space)
  QUOTE = 258,
  LPAREN = 259,
  RPAREN = 260,
  DIGIT = 261,      // value: the digit's value, 0 to 9
  BLANKLINE = 262,  // a line break read while the column is 1
};

// What the input stream gives: the text of a text stream (line breaks as LF, the file ended at
// Ctrl-Z), or the bytes of the file as they are, CR LF line breaks and Ctrl-Z included.
enum class input_bytes { text_stream, untranslated };

inline constexpr std::size_t kDefaultReadSize = 128 * 1024;

class Scanner {
 public:
  // Sets the stream the scanner reads (none: end of input at once) and what it gives. Line and
  // column go on.
  void set_input(dos::File* input, input_bytes bytes = input_bytes::text_stream);
  input_bytes input_form() const { return bytes_; }

  // How many bytes the scanner reads at a time, and the most its lookahead holds (at least 2;
  // kDefaultReadSize unless set); set before the input is read. Small sizes cut the input at
  // every place, which tests use.
  void set_read_size(std::size_t n);

  // The next token; sets the token value for CHAR and DIGIT. An invalid byte gives `invalid`
  // with the position at that byte, which stays unread.
  catalog_token next_token();

  // Takes, as next_token would, the tokens that a text keeps as they are, while the next bytes
  // make them: name characters, digits and parentheses, and spaces while keep_blanks is set;
  // a space while it is clear is passed over as next_token passes it. Appends their bytes to
  // `text`, at most `room` of them, and stops before any other byte (a quote, a tab, a line
  // break, the end, an invalid byte), which is then next_token's. Line, column and token value
  // are those that the same tokens taken one by one would leave.
  void scan_text_run(std::string& text, std::size_t room);

  // The bytes read ahead from the stream that no token has taken yet: what the next tokens are
  // made of, as far as they are at hand (possibly none; nothing is read for it). They are the
  // stream's bytes: with untranslated input a line break may be CR LF. Nothing behind a Ctrl-Z
  // is among them.
  std::string_view lookahead() const;

  // The number of bytes of the lookahead, from its byte `from` on, that a text keeps as they are
  // (see is_text_byte), and also spaces when `with_spaces` is set.
  std::size_t text_run(std::size_t from, bool with_spaces) const;

  // Takes the first `n` bytes of the lookahead as the tokens that they make, for a caller that
  // has matched them itself: bytes of one line with no tab, NUL, CR or invalid byte among them,
  // taken while keep_blanks stays as it is. The column moves on by n and the token value becomes
  // `value`, that of the last CHAR or DIGIT token among them.
  void take(std::size_t n, int value);

  // The same for bytes that make whole lines: the first `n` bytes of the lookahead, the last of
  // them the line break that ends the `lines`-th line among them, with no tab, NUL or invalid
  // byte, no CR but in a CR LF line break, and no line break inside a text. The line moves on by
  // `lines`, the column is 1.
  void take_lines(std::size_t n, long lines, int value);

  // Reads more of the stream into the lookahead, behind the bytes it holds: true when bytes
  // were added, false at the end of the input or when the lookahead fills the whole buffer.
  // Tokens and positions are as they were.
  bool read_ahead();

  // Reads the rest of the input without making tokens: the line of its first byte that is not a
  // blank, a tab, a line break or a NUL, or 0 when there is none before the end of the file.
  long next_text_line();

  // The value of the last CHAR or DIGIT token.
  int token_value() const { return value_; }

  // 1 plus the number of line breaks read; the column of the next byte to be read (from 1).
  long line() const { return line_; }
  long column() const { return column_; }

  // Set and cleared by the parser: while set, blanks come as CHAR tokens with the value space.
  void set_keep_blanks(bool on) { keep_blanks_ = on; }
  bool keep_blanks() const { return keep_blanks_; }

 private:
  bool refill();
  // Reads up to `n` bytes of the stream to the end of the buffer; false when none came.
  bool read_into_buffer(std::size_t n);
  // A CR at the scanner's position, of untranslated input: true when a LF follows it (more of
  // the stream is read to know), so that the two are one line break.
  bool cr_of_line_break();

  dos::File* input_ = nullptr;
  input_bytes bytes_ = input_bytes::text_stream;
  std::size_t read_size_ = kDefaultReadSize;
  bool at_end_ = false;  // the stream has ended: every later call answers end of input
  int value_ = 0;
  long line_ = 1;
  long column_ = 1;
  bool keep_blanks_ = false;
  // Bytes read from the stream (translated by its text mode) and not yet scanned: [pos, end).
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

// Scanner::text_run's search over [first, end): the length of the run of text bytes (and spaces,
// when `with_spaces`) from `first`. The SSE2 form reads sixteen bytes at a time and may read up
// to kTextRunSlack bytes past `end` (ignoring them); the scalar form is what it is tested
// against.
inline constexpr std::size_t kTextRunSlack = 16;

// The bytes behind the lookahead that may be read and are ignored: text runs and the line feeds
// of a block (line_feed_bits) may read so far past its end.
inline constexpr std::size_t kLookaheadSlack = 64;

inline std::size_t text_run_scalar(const char* first, const char* end, bool with_spaces) {
  const char* p = first;
  while (p != end) {
    if (!is_text_byte(*p) && !(with_spaces && *p == ' ')) break;
    ++p;
  }
  return static_cast<std::size_t>(p - first);
}

// The line feeds among the 64 bytes at `p`: bit k for the byte p[k].
inline std::uint64_t line_feed_bits_scalar(const char* p) {
  std::uint64_t bits = 0;
  for (int k = 0; k < 64; ++k) {
    if (p[k] == '\n') bits |= std::uint64_t{1} << k;
  }
  return bits;
}

#if defined(__SSE2__)
inline std::size_t text_run_sse2(const char* first, const char* end, bool with_spaces) {
  const char* p = first;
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
  return static_cast<std::size_t>(p - first);
}

inline std::uint64_t line_feed_bits_sse2(const char* p) {
  const __m128i lf = _mm_set1_epi8('\n');
  std::uint64_t bits = 0;
  for (int k = 0; k < 64; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    bits |=
        static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf))))
        << k;
  }
  return bits;
}
#endif

inline std::size_t text_run(const char* first, const char* end, bool with_spaces) {
#if defined(__SSE2__)
  return text_run_sse2(first, end, with_spaces);
#else
  return text_run_scalar(first, end, with_spaces);
#endif
}

inline std::uint64_t line_feed_bits(const char* p) {
#if defined(__SSE2__)
  return line_feed_bits_sse2(p);
#else
  return line_feed_bits_scalar(p);
#endif
}

inline std::string_view Scanner::lookahead() const {
  return std::string_view(buffer_.data() + pos_, end_ - pos_);
}

inline std::size_t Scanner::text_run(std::size_t from, bool with_spaces) const {
  if (from >= end_ - pos_) return 0;
  return catalog::text_run(buffer_.data() + pos_ + from, buffer_.data() + end_, with_spaces);
}

inline void Scanner::take(std::size_t n, int value) {
  pos_ += n;
  column_ += static_cast<long>(n);
  value_ = value;
}

inline void Scanner::take_lines(std::size_t n, long lines, int value) {
  pos_ += n;
  line_ += lines;
  column_ = 1;
  value_ = value;
}

}  // namespace catalog

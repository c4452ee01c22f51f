#include "slo/sloscan.h"

#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "util/bytes.h"

namespace {

// White space as the C locale's isspace has it.
bool is_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

const char* skip_space(const char* p) {
  while (is_space(*p)) ++p;
  return p;
}

// An optionally signed run of digits at `p`, kept within 16 bits. Returns the end of what was
// converted, or none when there are no digits or the value does not fit.
const char* scan_int16(const char* p, short& out) {
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (!is_digit(*p)) return nullptr;
  long value = 0;
  for (; is_digit(*p); ++p) {
    if (value <= 32768) value = value * 10 + (*p - '0');
  }
  if (negative) value = -value;
  if (value < -32768 || value > 32767) return nullptr;
  out = static_cast<short>(value);
  return p;
}

// A float at `p` as strtof converts it (the line is NUL-terminated, so it can read in place; the
// program never changes the locale from "C"). A plain decimal number, as good as every constant
// of a shader object, goes through from_chars, which rounds exactly as strtof does and is much
// faster; anything else (a plus sign, hexadecimal, infinity, NaN, a value out of range) goes
// to strtof itself.
const char* scan_float(const char* p, float& out) {
#if defined(__cpp_lib_to_chars)
  const char* q = *p == '-' ? p + 1 : p;
  const bool hex = q[0] == '0' && (q[1] == 'x' || q[1] == 'X');
  if ((is_digit(*q) && !hex) || (*q == '.' && is_digit(q[1]))) {
    float value = 0;
    const auto [end, ec] = std::from_chars(p, p + std::strlen(p), value);
    if (ec == std::errc()) {
      out = value;
      return end;
    }
  }
#endif
  const int saved = errno;  // a value out of range must not leave its mark in the error number
  char* end = nullptr;
  const float value = std::strtof(p, &end);
  errno = saved;
  if (end == p) return nullptr;
  // Formatted input takes "0x" as the start of a hexadecimal number and fails without its
  // digits, where strtof settles for the "0".
  const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
  if (end == digits + 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    return nullptr;
  }
  // Likewise an "inf" followed by an "i" is read as the start of "infinity", and without the
  // rest of that word ("infin", "infinit") it is no number; strtof settles for the "inf".
  if (end == digits + 3 && (digits[0] == 'i' || digits[0] == 'I') && (*end == 'i' || *end == 'I')) {
    return nullptr;
  }
  out = value;
  return end;
}

// The %s conversion at `p` (white space skipped, not at the end): false when the word does not
// fit its field.
const char* scan_word(const char* p, const slo_word& w) {
  const char* e = p;
  while (*e != '\0' && !is_space(*e)) ++e;
  const std::size_t n = static_cast<std::size_t>(e - p);
  if (w.size == 0 || n >= w.size) return nullptr;
  util::copy_short(w.text, p, n);
  w.text[n] = '\0';
  return e;
}

// Numbers after `converted` fields, each after white space, as slo_scan takes them.
int scan_numbers(const char* p, std::span<short* const> numbers, int converted) {
  for (short* const target : numbers) {
    short& n = *target;
    // Most numbers of a shader object are a few digits, perhaps with a minus, after one blank.
    if (p[0] == ' ' || p[0] == '\t') {
      const bool negative = p[1] == '-';
      const char* q = p + 1 + (negative ? 1 : 0);
      if (is_digit(*q)) {
        int value = *q++ - '0';
        for (int more = 0; more < 2 && is_digit(*q); ++more) value = value * 10 + (*q++ - '0');
        if (!is_digit(*q)) {
          n = static_cast<short>(negative ? -value : value);
          p = q;
          ++converted;
          continue;
        }
      }
    }
    p = skip_space(p);
    if (*p == '\0') return converted == 0 ? -1 : converted;
    p = scan_int16(p, n);
    if (p == nullptr) return converted;
    ++converted;
  }
  return converted;
}

// One plain number after its blank at `p`: a minus perhaps, one to five digits, the value in
// 16 bits. The end of what was converted, or none.
[[gnu::always_inline]] inline const char* plain_number(const char* p, short& out) {
  if (*p != ' ' && *p != '\t') return nullptr;
  const bool negative = p[1] == '-';
  p += negative ? 2 : 1;
  unsigned value = static_cast<unsigned char>(*p) - '0';
  if (value > 9) return nullptr;
  // Most numbers are a digit or two: no loop for them.
  unsigned digit = static_cast<unsigned char>(*++p) - '0';
  if (digit <= 9) {
    value = value * 10 + digit;
    for (int more = 0; (digit = static_cast<unsigned char>(*++p) - '0') <= 9; ++more) {
      if (more == 3) return nullptr;  // six digits or more
      value = value * 10 + digit;
    }
    if (value > 32767u + (negative ? 1 : 0)) return nullptr;
  }
  out = static_cast<short>(negative ? -static_cast<int>(value) : static_cast<int>(value));
  return p;
}

// What stands between operator arguments: on a line in place, a blank, a tab or a CR (its line
// feed is its end); on a NUL-terminated copy, the line feed as well.
bool is_blank_tab_or_cr(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}
bool is_blank_tab_cr_or_lf(char c) {
  return is_blank_tab_or_cr(c) || c == '\n';
}

// The numbers of a word-and-numbers line after its word, each after one blank or tab, into
// `count` targets; the end of the last one, or none for another layout. A count known here
// lets the compiler lay the fields out one after another.
template <std::size_t count>
const char* plain_numbers(const char* p, short* const* targets) {
#pragma GCC unroll 16
  for (std::size_t i = 0; i < count; ++i) {
    // A blank and a digit that no digit follows, as most fields are, in two tests: the pair's
    // bytes, less " 0", turned to read as the blank's byte above the digit's.
    if constexpr (std::endian::native == std::endian::little) {
      std::uint16_t pair;
      std::memcpy(&pair, p, sizeof pair);
      const unsigned digit = std::rotl(static_cast<std::uint16_t>(pair ^ 0x3020u), 8);
      if (digit <= 9 && static_cast<unsigned>(static_cast<unsigned char>(p[2]) - '0') > 9) {
        *targets[i] = static_cast<short>(digit);
        p += 2;
        continue;
      }
    }
    p = plain_number(p, *targets[i]);
    if (p == nullptr) return nullptr;
  }
  return p;
}

}  // namespace

int slo_scan_word_numbers_plain(const char* line, const char* end, slo_word word,
                                std::span<short* const> numbers) {
  const char* p = line;
  if constexpr (std::endian::native == std::endian::little) {
    // Eight bytes at a time while they lie before the line end: the lowest byte below 0x21
    // that the subtraction marks is the first one of the word's end (bytes from 0x80 on are
    // never marked, and are word bytes).
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, sizeof w);
      const std::uint64_t marks = (w - 0x2121212121212121u) & ~w & 0x8080808080808080u;
      if (marks != 0) {
        p += std::countr_zero(marks) / 8;
        break;
      }
      p += 8;
    }
  }
  while (static_cast<unsigned char>(*p) > ' ') ++p;
  const std::size_t n = static_cast<std::size_t>(p - line);
  if (n == 0 || n >= word.size || p == end) return kNotPlain;
  util::copy_short(word.text, line, n);
  word.text[n] = '\0';
  // The symbol and operator lines.
  if (numbers.size() == 11 || numbers.size() == 2) {
    p = numbers.size() == 11 ? plain_numbers<11>(p, numbers.data())
                             : plain_numbers<2>(p, numbers.data());
    return p == end ? static_cast<int>(numbers.size()) + 1 : kNotPlain;
  }
  for (short* const target : numbers) {
    // A blank and a digit that no digit follows, as most fields are, without the loop.
    const unsigned digit = static_cast<unsigned char>(p[1]) - '0';
    if ((p[0] == ' ' || p[0] == '\t') && digit <= 9 &&
        static_cast<unsigned>(static_cast<unsigned char>(p[2]) - '0') > 9) {
      *target = static_cast<short>(digit);
      p += 2;
      continue;
    }
    p = plain_number(p, *target);
    if (p == nullptr) return kNotPlain;
  }
  return p == end ? static_cast<int>(numbers.size()) + 1 : kNotPlain;
}

int slo_scan_float_plain(const char* line, const char* end, float& out) {
  // A decimal of at most seven digits and no exponent, as most constants are: its digits as a
  // whole number and the power of ten they are divided by are exact floats, so the one
  // division rounds as the conversion of the text does.
  {
    static constexpr float kTens[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
    const bool negative = *line == '-';
    std::uint32_t whole = 0;
    int digits = 0;
    int decimals = -1;  // none before the point is met
    const char* p = line + (negative ? 1 : 0);
    for (; p != end && digits <= 7; ++p) {
      const unsigned d = static_cast<unsigned char>(*p) - '0';
      if (d <= 9) {
        whole = whole * 10 + d;
        ++digits;
        decimals += decimals >= 0 ? 1 : 0;
      } else if (*p == '.' && decimals < 0) {
        decimals = 0;
      } else {
        break;
      }
    }
    if (p == end && digits >= 1 && digits <= 7) {
      const float value = static_cast<float>(whole) / kTens[decimals < 0 ? 0 : decimals];
      out = negative ? -value : value;
      return 1;
    }
  }
#if defined(__cpp_lib_to_chars)
  const char* q = *line == '-' ? line + 1 : line;
  const bool hex = q[0] == '0' && (q[1] == 'x' || q[1] == 'X');
  if ((is_digit(*q) && !hex) || (*q == '.' && is_digit(q[1]))) {
    float value = 0;
    const auto [stop, ec] = std::from_chars(line, end, value);
    if (ec == std::errc()) {
      out = value;
      return 1;
    }
  }
#else
  (void)line;
  (void)end;
  (void)out;
#endif
  return kNotPlain;
}

int slo_scan_args_plain(const char* line, const char* end, std::span<short> out) {
  const char* p = line;
  std::size_t got = 0;
  while (got < out.size()) {
    // A blank and one or two digits that a blank or the line end follows, as most tokens are,
    // without the loops (the blank and the digit tested as in plain_numbers).
    if constexpr (std::endian::native == std::endian::little) {
      if (p != end) {
        std::uint16_t pair;
        std::memcpy(&pair, p, sizeof pair);
        const unsigned first = std::rotl(static_cast<std::uint16_t>(pair ^ 0x3020u), 8);
        if (first <= 9) {
          const unsigned second = static_cast<unsigned char>(p[2]) - '0';
          const char* const next = p + (second <= 9 ? 3 : 2);
          if (next == end || *next == ' ') {
            out[got++] = static_cast<short>(second <= 9 ? first * 10 + second : first);
            p = next;
            continue;
          }
        }
      }
    }
    while (p != end && is_blank_tab_or_cr(*p)) ++p;
    if (p == end) break;
    unsigned value = static_cast<unsigned char>(*p) - '0';
    if (value > 9) return kNotPlain;
    // Up to three digits without a loop (the line feed at `end` stops every run of digits).
    unsigned digit = static_cast<unsigned char>(*++p) - '0';
    if (digit <= 9) {
      value = value * 10 + digit;
      digit = static_cast<unsigned char>(*++p) - '0';
      if (digit <= 9) {
        value = value * 10 + digit;
        for (int more = 0; (digit = static_cast<unsigned char>(*++p) - '0') <= 9; ++more) {
          if (more == 2) return kNotPlain;  // six digits or more
          value = value * 10 + digit;
        }
        if (value > 32767) return kNotPlain;
      }
    }
    if (p != end && !is_blank_tab_or_cr(*p)) return kNotPlain;
    out[got++] = static_cast<short>(value);
  }
  return got == 0 ? kNotPlain : static_cast<int>(got);
}

int slo_scan_args(const char* line, std::span<short> out) {
  const char* p = line;
  std::size_t got = 0;
  while (got < out.size()) {
    while (*p != '\0' && is_blank_tab_cr_or_lf(*p)) ++p;
    if (*p == '\0') break;
    const char* start = p;
    // The usual token, digits that a separator or the end follows, converts as it is read.
    int value = 0;
    while (*p >= '0' && *p <= '9' && value <= 32767) value = value * 10 + (*p++ - '0');
    if (p != start && value <= 32767 && (*p == '\0' || is_blank_tab_cr_or_lf(*p))) {
      out[got] = static_cast<short>(value);
    } else {
      while (*p != '\0' && !is_blank_tab_cr_or_lf(*p)) ++p;
      if (!slo_atoi16(std::string_view(start, static_cast<std::size_t>(p - start)), out[got])) {
        return -1;
      }
    }
    ++got;
  }
  return got == 0 ? -1 : static_cast<int>(got);
}

int slo_scan(const char* line, std::string_view pattern, std::initializer_list<slo_target> out) {
  const char* p = line;
  auto target = out.begin();
  int converted = 0;
  const int at_end = -1;  // the line ran out before the first conversion
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char pc = pattern[i];
    if (is_space(pc)) {
      p = skip_space(p);
      continue;
    }
    if (pc != '%') {
      if (*p == '\0') return converted == 0 ? at_end : converted;
      if (*p != pc) return converted;
      ++p;
      continue;
    }
    const char conversion = ++i < pattern.size() ? pattern[i] : '\0';
    p = skip_space(p);
    if (*p == '\0') return converted == 0 ? at_end : converted;
    if (target == out.end()) return converted;
    const char* next = nullptr;
    switch (conversion) {
      case 'd':
        if (short* const* v = std::get_if<short*>(target)) next = scan_int16(p, **v);
        break;
      case 'f':
        if (float* const* v = std::get_if<float*>(target)) next = scan_float(p, **v);
        break;
      case 's':
        if (const slo_word* w = std::get_if<slo_word>(target)) next = scan_word(p, *w);
        break;
      default:
        break;
    }
    if (next == nullptr) return converted;
    p = next;
    ++target;
    ++converted;
  }
  return converted;
}

int slo_scan_word_numbers(const char* line, slo_word word, std::span<short* const> numbers) {
  const char* p = skip_space(line);
  if (*p == '\0') return -1;
  p = scan_word(p, word);
  if (p == nullptr) return 0;
  return scan_numbers(p, numbers, 1);
}

int slo_scan_numbers(const char* line, std::span<short* const> numbers) {
  return scan_numbers(line, numbers, 0);
}

int slo_scan_float(const char* line, float& out) {
  const char* p = skip_space(line);
  if (*p == '\0') return -1;
  return scan_float(p, out) != nullptr ? 1 : 0;
}

bool slo_atoi16(std::string_view text, short& out) {
  std::size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    if (value <= 32768) value = value * 10 + (text[i] - '0');
  }
  if (negative) value = -value;
  if (value < -32768 || value > 32767) return false;
  out = static_cast<short>(value);
  return true;
}

// Formatted-input matching of one line against a pattern, as the shader object reader needs it.
//
// Patterns use %s (a word), %d (a decimal integer) and %f (a decimal float), each after
// skipping white space; white space in the pattern matches any amount of white space, any
// other character matches itself. Matching stops at the first field that does not convert,
// and the result is the number of fields converted, or -1 when the line ended before the
// first one. This is the formatted input of the C library for these patterns, with two
// bounds of the file format: a %d that does not fit 16 bits and a %s longer than its field
// do not convert.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>
#include <variant>

// A %s target: a field of `size` bytes, so at most size - 1 characters and a NUL.
struct slo_word {
  char* text;
  std::size_t size;
};

using slo_target = std::variant<short*, float*, slo_word>;

// The targets are taken by the conversions in order and must match them in kind.
int slo_scan(const char* line, std::string_view pattern, std::initializer_list<slo_target> out);

// The reader's line forms, converted as slo_scan converts them with the patterns given, without
// interpreting a pattern: "%s %d %d ..." (a word, then one number for each target; the white
// space of "%s\t%d %d" matches alike), "%d %d ..." and "%f". A number goes straight to its
// target.
int slo_scan_word_numbers(const char* line, slo_word word, std::span<short* const> numbers);
int slo_scan_numbers(const char* line, std::span<short* const> numbers);
int slo_scan_float(const char* line, float& out);

// The line forms on a line in place, [line, end) with its line feed at `end`, for the plain
// layout only: no white space first, a word of printable bytes, each number after one blank
// or tab, with at most a minus and five digits, the line ending after the last number (a float
// in decimal form, as from_chars takes it). Each answers what its general form answers for
// the NUL-terminated copy of the line, or kNotPlain for any other layout, and the caller then
// converts the copy with the general form. Targets may be written before kNotPlain; the
// general form writes them again.
inline constexpr int kNotPlain = -2;
int slo_scan_word_numbers_plain(const char* line, const char* end, slo_word word,
                                std::span<short* const> numbers);
int slo_scan_float_plain(const char* line, const char* end, float& out);

// Operator arguments on a line in place as above: tokens of digits (values up to 32767)
// between blanks, tabs and CRs, taken into `out` until it is full. The number taken, or
// kNotPlain when the line holds another token, a NUL or none at all.
int slo_scan_args_plain(const char* line, const char* end, std::span<short> out);

// Operator arguments on a NUL-terminated line: tokens between blanks, tabs, CRs and line feeds,
// each converted as slo_atoi16 converts it, taken into `out` until it is full. The number taken,
// or -1 when the line holds none or a token whose value does not fit 16 bits.
int slo_scan_args(const char* line, std::span<short> out);

// Converts the start of `text` as a decimal integer the way atoi does (white space, a sign,
// digits up to the first non-digit; no digits give 0). False when the value does not fit 16
// bits.
bool slo_atoi16(std::string_view text, short& out);

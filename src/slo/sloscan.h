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

// Converts the start of `text` as a decimal integer the way atoi does (white space, a sign,
// digits up to the first non-digit; no digits give 0). False when the value does not fit 16
// bits.
bool slo_atoi16(std::string_view text, short& out);

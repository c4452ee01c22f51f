// The bytes of the catalog file and what each one is to its reader: the one table that the
// scanner tokenises with, the parser matches lines with and the writer tests texts against.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace catalog {

enum class byte_class : std::uint8_t {
  invalid,     // 1 to 127 outside the set, and 128 to 255
  end,         // NUL: the input ends there
  name,        // A-Z a-z _ + , - .
  digit,       // 0-9
  lparen,      // (
  rparen,      // )
  quote,       // "
  space,       // the blank
  tab,         // a tab
  line_break,  // a line feed (CR LF arrives as one through the text stream)
};

namespace detail {
constexpr std::array<byte_class, 256> make_byte_classes() {
  std::array<byte_class, 256> t{};
  t.fill(byte_class::invalid);
  t[0] = byte_class::end;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = byte_class::name;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = byte_class::name;
  for (char c : {'_', '+', ',', '-', '.'}) t[static_cast<unsigned char>(c)] = byte_class::name;
  for (int c = '0'; c <= '9'; ++c) t[c] = byte_class::digit;
  t['('] = byte_class::lparen;
  t[')'] = byte_class::rparen;
  t['"'] = byte_class::quote;
  t[' '] = byte_class::space;
  t['\t'] = byte_class::tab;
  t['\n'] = byte_class::line_break;
  return t;
}
}  // namespace detail

inline constexpr std::array<byte_class, 256> kByteClasses = detail::make_byte_classes();

// What a text does with a byte, as bits: kept as it is in any text (a name character, a digit, a
// parenthesis), and kept in a default text (those and the space).
enum : std::uint8_t { kKeptInName = 1, kKeptInDefault = 2 };

namespace detail {
constexpr std::array<std::uint8_t, 256> make_text_bits() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const byte_class k = kByteClasses[static_cast<std::size_t>(c)];
    if (k == byte_class::name || k == byte_class::digit || k == byte_class::lparen ||
        k == byte_class::rparen) {
      t[static_cast<std::size_t>(c)] = kKeptInName | kKeptInDefault;
    }
  }
  t[' '] = kKeptInDefault;
  return t;
}
}  // namespace detail

inline constexpr std::array<std::uint8_t, 256> kTextBits = detail::make_text_bits();

constexpr byte_class class_of(char c) {
  return kByteClasses[static_cast<unsigned char>(c)];
}

// The bytes that a text holds as they are: name characters, digits and parentheses.
constexpr bool is_text_byte(char c) {
  return (kTextBits[static_cast<unsigned char>(c)] & kKeptInName) != 0;
}

constexpr bool is_digit(char c) {
  return class_of(c) == byte_class::digit;
}

}  // namespace catalog

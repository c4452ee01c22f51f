// The match of an entry in the writer's form.
#include "catalog/writer_form.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "catalog/scanner.h"

namespace catalog {
namespace {

inline std::uint16_t bytes2(const char* p) {
  std::uint16_t u;
  std::memcpy(&u, p, 2);
  return u;
}

inline std::uint64_t bytes8(const char* p) {
  std::uint64_t u;
  std::memcpy(&u, p, 8);
  return u;
}

inline constexpr std::uint16_t pair(char a, char b) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(a) | static_cast<unsigned char>(b)
                                                                        << 8);
}

// The texts of a parameter line [q, line_end) without its line break, as far as it has them.
struct line_texts {
  const char* name;
  const char* name_end;
  const char* text;
  const char* text_end;

  line_texts(const char* q, const char* line_end)
      : name(std::min(q + 5, line_end)),
        name_end(name + text_run(name, line_end, false)),
        text(std::min(name_end + 3, line_end)),
        text_end(text + text_run(text, line_end, true)) {}
};

// The type digit of a header in the writer's form: one the model takes as a shader type.
constexpr bool is_shader_digit(char c) {
  return c >= '0' + kShaderLight && c <= '0' + kShaderTypeMax;
}
static_assert(kShaderLight >= 0 && kShaderTypeMax <= 9, "a shader type is one digit");
static_assert(
    [] {
      for (int c = 0; c < 256; ++c) {
        const char b = static_cast<char>(c);
        if (is_shader_digit(b) != (is_digit(b) && is_shader_type(c - '0'))) return false;
      }
      return true;
    }(),
    "the header's digit is a shader type of the model");

// The first eight bytes of a parameter line in the writer's form, as a little-endian word: "(",
// the code's two digits and " \"", and three bytes of the name (masked out). The model's
// parameter codes share their tens digit, so the units digit alone is checked against a range.
inline constexpr int kParamTens = kParamScalar / 10;
inline constexpr int kParamUnitsFirst = kParamScalar % 10;
inline constexpr int kParamUnitsSpan = kParamTypeMax - kParamScalar;
static_assert(kParamTens >= 1 && kParamTens <= 9 && kParamTypeMax / 10 == kParamTens,
              "the parameter codes are two digits of one tens digit");
inline constexpr std::uint64_t kParamHead = std::uint64_t{'('} |
                                            std::uint64_t{'0' + kParamTens} << 8 |
                                            std::uint64_t{' '} << 24 | std::uint64_t{'"'} << 32;
inline constexpr std::uint64_t kParamHeadMask = 0xffff00ffffu;  // the units digit apart

constexpr bool is_param_head(std::uint64_t head) {
  const unsigned units = static_cast<unsigned>(((head >> 16) & 0xff) - ('0' + kParamUnitsFirst));
  return ((head ^ kParamHead) & kParamHeadMask) == 0 && units <= kParamUnitsSpan;
}
static_assert(
    [] {
      for (int code = 0; code < 100; ++code) {
        const std::uint64_t head = (kParamHead & ~std::uint64_t{0xffff00}) |
                                   static_cast<std::uint64_t>('0' + code / 10) << 8 |
                                   static_cast<std::uint64_t>('0' + code % 10) << 16;
        if (is_param_head(head) != is_param_type(code)) return false;
      }
      return true;
    }(),
    "the parameter line's code is a parameter type of the model");

// A parameter line [q, line_end) without its line break: true when it is in the writer's form
// within the rules. Bytes up to kTextRunSlack past line_end are read and may be anything.
inline bool param_line(const char* q, const char* line_end) {
  const std::uint64_t head = bytes8(q);
  const line_texts t(q, line_end);
  const std::size_t name_size = static_cast<std::size_t>(t.name_end - t.name);
  const std::size_t text_size = static_cast<std::size_t>(t.text_end - t.text);
  // Every check is made; their outcomes are only combined (no branch for each).
  bool ok = is_param_head(head);
  ok &= bytes2(t.name_end) == pair('"', ' ');
  ok &= t.name_end[2] == '"';
  ok &= is_name_length(name_size);
  ok &= t.text_end + 2 == line_end;
  ok &= bytes2(t.text_end) == pair('"', ')');
  ok &= text_size <= kStringBufferSize;
  return ok;
}

// The line feeds of [p, end), found a block of 64 bytes at a time.
class line_feeds {
 public:
  line_feeds(const char* p, const char* end) : block_(p), end_(end), feeds_(line_feed_bits(p)) {}

  // The next line feed, or none when the bytes end before it.
  const char* next() {
    while (feeds_ == 0) {
      block_ += 64;
      if (block_ >= end_) return nullptr;
      feeds_ = line_feed_bits(block_);
    }
    const char* const lf = block_ + std::countr_zero(feeds_);
    feeds_ &= feeds_ - 1;
    return lf < end_ ? lf : nullptr;
  }

 private:
  const char* block_;
  const char* const end_;
  std::uint64_t feeds_;
};

// The header line [p, line_end) without its line break: true when it is "(D \"name\")" within
// the rules; its name then goes to `e`.
inline bool header_line(const char* p, const char* line_end, writer_form_entry& e) {
  const char* const name = std::min(p + 4, line_end);
  const std::size_t name_size = text_run(name, line_end, false);
  if (line_end - p < 7 || p[0] != '(' || !is_shader_digit(p[1]) || p[2] != ' ' || p[3] != '"' ||
      name + name_size + 2 != line_end || bytes2(name + name_size) != pair('"', ')') ||
      !is_name_length(name_size)) {
    return false;
  }
  e.type = p[1] - '0';
  e.name = std::string_view(name, name_size);
  return true;
}

}  // namespace

entry_match match_writer_form_entry(const char* const p, const char* const end, bool crlf,
                                    const Catalog& catalog, writer_form_entry& e) {
  if (p == end) return entry_match::cut;
  line_feeds feeds(p, end);
  const char* lf = feeds.next();
  if (lf == nullptr) return entry_match::cut;
  e.ends = crlf && lf > p && lf[-1] == '\r' ? line_end::crlf : line_end::lf;
  const std::size_t line_break = e.ends == line_end::crlf ? 2 : 1;
  if (!header_line(p, lf + 1 - line_break, e)) return entry_match::other;
  catalog.prefetch_bucket(e.name);  // its place is at hand when the shader comes to the bucket

  // The parameter lines, up to the empty line. Each is checked apart from the others; the
  // outcome is looked at once the entry has ended.
  bool ok = true;
  const char* last = nullptr;  // the last parameter line, and its end
  const char* last_end = nullptr;
  long lines = 1;
  for (const char* q = lf + 1;; q = lf + 1) {
    lf = feeds.next();
    if (lf == nullptr) return ok ? entry_match::cut : entry_match::other;
    const char* const line_end = lf + 1 - line_break;
    if (line_end <= q) {
      if (!ok || line_end != q || (line_break == 2 && lf[-1] != '\r')) return entry_match::other;
      break;
    }
    ok &= param_line(q, line_end);
    ok &= line_break == 1 || lf[-1] == '\r';
    last = q;
    last_end = line_end;
    ++lines;
  }
  e.size = static_cast<std::size_t>(lf + 1 - p);
  e.lines = lines + 1;
  if (last == nullptr) {
    e.value = last_value(e.name.data(), e.name.data() + e.name.size(), e.type);
  } else {
    const line_texts t(last, last_end);
    e.value = last_value(t.text, t.text_end, last_value(t.name, t.name_end, last[2] - '0'));
  }
  return entry_match::entry;
}

}  // namespace catalog

// Output of the replay dumper: where its two streams of text go (standard output and standard
// error, or memory in tests and the fuzzer), and the printer that formats the dump's fields into
// a large buffer, as printf's %d, %u and %.5g do in the C locale.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "replay/rndnum.h"

namespace tavrek {

class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void out(std::string_view text) = 0;  // standard output
  virtual void err(std::string_view text) = 0;  // standard error
};

// The process's standard output and standard error. A failed write or flush of the text on
// standard output is kept (the first one's errno), and the text after it is dropped.
class StdioSink final : public TextSink {
 public:
  void out(std::string_view text) override;
  void err(std::string_view text) override;  // flushes standard output first
  // Flushes standard output; the errno of the first failed write or flush of this sink's text,
  // or 0 when all of it went out.
  int finish();

 private:
  void flush_out();
  bool wrote_ = false;  // text went to standard output through this sink
  int out_errno_ = 0;
};

// Text kept in memory.
class StringSink final : public TextSink {
 public:
  void out(std::string_view text) override { out_ += text; }
  void err(std::string_view text) override { err_ += text; }
  std::string out_;
  std::string err_;
};

// Copies a literal text to `out` and returns its end.
template <std::size_t N>
char* put_text(char* out, const char (&s)[N]) {
  std::memcpy(out, s, N - 1);
  return out + N - 1;
}

// Formats standard-output text into a buffer of fixed size and hands it to the sink in large
// pieces; a message for standard error first hands over what is buffered, so that the two
// streams keep the order in which things happened.
class Printer {
 public:
  static constexpr std::size_t kDefaultBuffer = 1 << 18;

  explicit Printer(TextSink& sink, std::size_t buffer_size = kDefaultBuffer);
  ~Printer() { flush(); }
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  void text(std::string_view s) {
    if (s.size() > static_cast<std::size_t>(end_ - cur_)) {
      text_slow(s);
      return;
    }
    std::memcpy(cur_, s.data(), s.size());
    cur_ += s.size();
  }
  void ch(char c) {
    if (cur_ == end_) flush();
    *cur_++ = c;
  }
  void num(int v) {  // %d
    room(kNumberRoom);
    cur_ = put_int(cur_, v);
  }
  void unum(unsigned v) {  // %u
    room(kNumberRoom);
    cur_ = put_uint(cur_, v);
  }
  void g5(double v) {  // %.5g
    room(kNumberRoom);
    cur_ = put_g5(cur_, v);
  }
  // Calls put(p) to write at p at most `bound` bytes (with kNumberRoom for the last number
  // writer's stores beyond its text); put returns the end of its text. A bound larger than the
  // whole buffer goes through a text of its own.
  template <class Put>
  void write(std::size_t bound, Put&& put) {
    if (static_cast<std::size_t>(end_ - cur_) < bound) {
      flush();
      if (static_cast<std::size_t>(end_ - cur_) < bound) {
        std::string scratch(bound, '\0');
        text(std::string_view(scratch.data(), put(scratch.data()) - scratch.data()));
        return;
      }
    }
    cur_ = put(cur_);
  }

  // Hands the buffered text to the sink.
  void flush();
  // A message for standard error, after the buffered text.
  void error(std::string_view s);

 private:
  void room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - cur_) < n) flush();
  }
  void text_slow(std::string_view s);

  TextSink& sink_;
  std::unique_ptr<char[]> buf_;
  char* cur_;
  char* end_;
};

}  // namespace tavrek

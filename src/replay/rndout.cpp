/*
 * Collects text in a Printer buffer and passes it to a TextSink in larger pieces, emptying the
 * buffer before an error text so that both keep their order.
 */
#include "replay/rndout.h"

#include <algorithm>
#include <cstdio>

namespace tavrek {

void StdioSink::out(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void StdioSink::err(std::string_view text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

Printer::Printer(TextSink& sink, std::size_t buffer_size)
    : sink_(sink),
      buf_(std::make_unique<char[]>(std::max<std::size_t>(buffer_size, kNumberRoom))),
      cur_(buf_.get()),
      end_(buf_.get() + std::max<std::size_t>(buffer_size, kNumberRoom)) {}

void Printer::flush() {
  char* start = buf_.get();
  if (cur_ != start) sink_.out(std::string_view(start, static_cast<std::size_t>(cur_ - start)));
  cur_ = start;
}

void Printer::error(std::string_view s) {
  flush();
  sink_.err(s);
}

void Printer::text_slow(std::string_view s) {
  flush();
  // After the flush the whole buffer is free, so only a text longer than all of it goes straight
  // to the sink.
  if (s.size() > static_cast<std::size_t>(end_ - cur_)) {
    sink_.out(s);
    return;
  }
  std::memcpy(cur_, s.data(), s.size());
  cur_ += s.size();
}

}  // namespace tavrek

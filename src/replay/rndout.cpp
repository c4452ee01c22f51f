/*
 * Gathers formatted text in one buffer and hands it to a sink, which carries it to the process's
 * standard streams. Printer empties the buffer when room runs out or before an error message.
 * StdioSink remembers the first failure in out_errno_, and finish() must come last to report it.
 */
#include "replay/rndout.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace tavrek {

void StdioSink::out(std::string_view text) {
  if (out_errno_ != 0) return;
  wrote_ = true;
  // Cleared first so that a stale errno is not taken for this write's; a failure that sets none
  // becomes EIO, because 0 means success.
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
    out_errno_ = errno != 0 ? errno : EIO;
  }
}

// Only a flush after this sink's own text counts as its failure: the picture on standard output
// reports its own.
void StdioSink::flush_out() {
  errno = 0;
  if (std::fflush(stdout) != 0 && wrote_ && out_errno_ == 0) out_errno_ = errno != 0 ? errno : EIO;
}

void StdioSink::err(std::string_view text) {
  flush_out();
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

int StdioSink::finish() {
  flush_out();
  return out_errno_;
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
  // After the flush the whole buffer is free, so only a text larger than all of it goes straight
  // to the sink.
  if (s.size() > static_cast<std::size_t>(end_ - cur_)) {
    sink_.out(s);
    return;
  }
  std::memcpy(cur_, s.data(), s.size());
  cur_ += s.size();
}

}  // namespace tavrek

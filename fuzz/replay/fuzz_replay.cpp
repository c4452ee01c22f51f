// libFuzzer target of the replay dumper: arbitrary bytes, from memory, into play_new_rnd (the
// first 40 bytes as the header) and into replay_stream behind the magic. Each input is dumped
// through the default buffers and through tiny ones, and the two dumps must agree.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "replay/rnddump.h"

namespace {

struct Dumped {
  int result;
  std::string out;
  std::string err;
};

Dumped play(std::span<const std::uint8_t> data, std::size_t stream_buffer,
            std::size_t printer_buffer) {
  tavrek::MemorySource source(data);
  tavrek::RndStream stream(source, stream_buffer);
  tavrek::StringSink sink;
  tavrek::Header header;
  int result;
  {
    tavrek::Printer printer(sink, printer_buffer);
    if (!stream.read_bytes(header.data(), header.size())) std::abort();
    result = tavrek::play_new_rnd(stream, header, printer);
  }
  return {result, sink.out_, sink.err_};
}

Dumped replay(std::span<const std::uint8_t> data, std::size_t stream_buffer,
              std::size_t printer_buffer) {
  tavrek::MemorySource source(data);
  tavrek::RndStream stream(source, stream_buffer);
  tavrek::StringSink sink;
  int result;
  {
    tavrek::Printer printer(sink, printer_buffer);
    result = tavrek::replay_stream(stream, printer);
  }
  return {result, sink.out_, sink.err_};
}

void check(const Dumped& a, const Dumped& b) {
  if (a.result != b.result || a.out != b.out || a.err != b.err) {
    std::abort();
  }
  // A complete dump ends with the Max line.
  if (a.result == 1 && a.out.rfind("\nMax X,Y = ") == std::string::npos) {
    std::abort();
  }
}

// Buffers large enough for the usual path and small enough that each run stays cheap; the
// second dump of each input goes through the smallest ones.
constexpr std::size_t kStreamBuffer = 4096;
constexpr std::size_t kPrinterBuffer = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  if (size >= tavrek::kHeaderSize) {
    Dumped a = play(bytes, kStreamBuffer, kPrinterBuffer);
    check(a, play(bytes, 16, 1));
  }
  std::vector<std::uint8_t> file(tavrek::kMagic.begin(), tavrek::kMagic.end());
  file.insert(file.end(), data, data + size);
  check(replay(file, kStreamBuffer, kPrinterBuffer), replay(file, 16, 1));
  return 0;
}

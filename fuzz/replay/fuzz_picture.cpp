// libFuzzer target of the picture: arbitrary bytes, from memory, drawn by draw_new_rnd (the
// first 40 bytes as the header) on a canvas of at most 128 by 128 pixels, and written as a PNG.
// The drawing must stay on its canvas (the sanitizers watch every write) and the run within
// the canvas and the drawing list's fixed bound.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "replay/pngout.h"
#include "replay/rnddraw.h"

namespace {

constexpr int kLimit = 128;

std::FILE* null_file() {
  static std::FILE* f = std::fopen("/dev/null", "wb");
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < tavrek::kHeaderSize) return 0;
  tavrek::MemorySource source({data, size});
  tavrek::RndStream stream(source, 4096);
  tavrek::Header header;
  if (!stream.read_bytes(header.data(), header.size())) std::abort();
  tavrek::StringSink sink;
  tavrek::Drawing drawing;
  tavrek::DrawOptions options;
  options.canvas_limit = kLimit;
  options.threads = 2;
  int result;
  {
    tavrek::Printer printer(sink, 4096);
    result = tavrek::draw_new_rnd(stream, header, drawing, printer, options);
    if (drawing.canvas) {
      const tavrek::Canvas& canvas = *drawing.canvas;
      if (canvas.width() < 1 || canvas.width() > kLimit || canvas.height() < 1 ||
          canvas.height() > kLimit) {
        std::abort();
      }
      auto [width, height] = tavrek::picture_size(drawing, true, printer);
      if (width < canvas.width() || height < canvas.height()) std::abort();
      // The picture itself at canvas size: a stretched one is only more of the same rows.
      std::string error;
      if (null_file() != nullptr &&
          !tavrek::write_png(canvas, null_file(), canvas.width(), canvas.height(), error)) {
        std::abort();
      }
    }
  }
  if (result != 0 && result != 1) std::abort();
  if (!sink.out_.empty()) std::abort();  // the walk prints only messages
  return 0;
}

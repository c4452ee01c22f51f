// What the picture's tests share: a small device, a drawing of replay bytes written as PNG and
// decoded again, the pixel-centre coverage rule worked out independently of the rasteriser, and
// a listing of the pixels that differ from what is wanted.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "pngread.h"
#include "replay/pngout.h"
#include "replay/rndbuilder.h"
#include "replay/rnddraw.h"

namespace picture {

using rnd::Vertex;

inline constexpr std::uint32_t kBlack = 0x000000, kWhite = 0xffffff;

inline rnd::Device small_device(int width = 40, int height = 30) {
  rnd::Device d;
  d.xdots = width;
  d.ydots = height;
  d.maxintensity = 255;
  return d;
}

inline std::string png_bytes(const tavrek::Canvas& canvas, int width, int height) {
  std::FILE* f = std::tmpfile();
  std::string error;
  EXPECT_TRUE(tavrek::write_png(canvas, f, width, height, error)) << error;
  std::string bytes;
  std::rewind(f);
  for (int c; (c = std::fgetc(f)) != EOF;) bytes += static_cast<char>(c);
  std::fclose(f);
  return bytes;
}

struct Drawn {
  int result = -1;
  bool has_canvas = false;
  rnd::Image image;
  std::string err;
};

inline Drawn draw(const std::string& bytes, tavrek::DrawOptions options = {}) {
  tavrek::MemorySource source({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  tavrek::RndStream stream(source);
  tavrek::Header header;
  EXPECT_TRUE(stream.read_bytes(header.data(), header.size()));
  tavrek::StringSink sink;
  tavrek::Drawing drawing;
  Drawn d;
  {
    tavrek::Printer printer(sink);
    d.result = tavrek::draw_new_rnd(stream, header, drawing, printer, options);
  }
  d.err = sink.err_;
  EXPECT_EQ(sink.out_, "");
  d.has_canvas = drawing.canvas.has_value();
  if (d.has_canvas) {
    auto image = rnd::decode_png(
        png_bytes(*drawing.canvas, drawing.canvas->width(), drawing.canvas->height()));
    EXPECT_TRUE(image.has_value());
    if (image) d.image = *image;
  }
  return d;
}

inline Drawn draw_records(const std::vector<rnd::Record>& records, const rnd::Device& device = {}) {
  rnd::File f{rnd::start_without_writer(device), records};
  return draw(f.bytes());
}

// Whether the centre of pixel (px, py) lies inside the polygon by the even-odd rule: each edge
// that spans the centre's row (upper end included) and crosses it at or left of the centre
// flips the answer.
inline bool inside(const std::vector<Vertex>& v, int px, int py) {
  bool in = false;
  for (std::size_t i = 0; i < v.size(); ++i) {
    Vertex a = v[i], b = v[(i + 1) % v.size()];
    if (a.y == b.y) continue;
    if (a.y > b.y) std::swap(a, b);
    if (py < a.y || py >= b.y) continue;
    const std::int64_t h = b.y - a.y, dx = b.x - a.x;
    if (2 * h * a.x + (2 * (py - a.y) + 1) * dx <= h * (2 * px + 1)) in = !in;
  }
  return in;
}

// Pixels of `image` that differ from `want(x, y)`, listed (at most a few).
template <class Want>
std::string differences(const rnd::Image& image, Want want) {
  std::string out;
  int count = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      std::uint32_t w = want(x, y);
      if (image.at(x, y) != w && ++count <= 5) {
        out += rnd::fmt("(%d,%d) is %06x, not %06x; ", x, y, image.at(x, y), w);
      }
    }
  }
  if (count > 5) out += rnd::fmt("and %d more", count - 5);
  return out;
}

// floor(v + 0.5) of a channel in 0..1 scaled to 0..255.
inline std::uint32_t step(double v) {
  return static_cast<std::uint32_t>(std::floor(std::clamp(v, 0.0, 1.0) * 255 + 0.5));
}
inline std::uint32_t rgb_of(double r, double g, double b) {
  return step(r) << 16 | step(g) << 8 | step(b);
}
}  // namespace picture

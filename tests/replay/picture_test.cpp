// In-process tests of the picture: small replay files drawn, written as PNG and decoded again
// with libpng, compared pixel by pixel with what the drawing rules give, worked out here
// independently of the rasteriser (coverage by exact integer arithmetic at pixel centres).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <random>

#include "pngread.h"
#include "replay/drawlist.h"
#include "replay/pngout.h"
#include "replay/rndbuilder.h"
#include "replay/rnddraw.h"

namespace {

using rnd::Vertex;

constexpr std::uint32_t kBlack = 0x000000, kWhite = 0xffffff;

rnd::Device small_device(int width = 40, int height = 30) {
  rnd::Device d;
  d.xdots = width;
  d.ydots = height;
  d.maxintensity = 255;
  return d;
}

std::string png_bytes(const tavrek::Canvas& canvas, int width, int height) {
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

Drawn draw(const std::string& bytes, tavrek::DrawOptions options = {}) {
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

Drawn draw_records(const std::vector<rnd::Record>& records, const rnd::Device& device = {}) {
  rnd::File f{rnd::start_without_writer(device), records};
  return draw(f.bytes());
}

// Whether the centre of pixel (px, py) lies inside the polygon by the even-odd rule: each edge
// that spans the centre's row (upper end included) and crosses it at or left of the centre
// flips the answer.
bool inside(const std::vector<Vertex>& v, int px, int py) {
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
std::uint32_t step(double v) {
  return static_cast<std::uint32_t>(std::floor(std::clamp(v, 0.0, 1.0) * 255 + 0.5));
}
std::uint32_t rgb_of(double r, double g, double b) {
  return step(r) << 16 | step(g) << 8 | step(b);
}

TEST(Picture, PolygonCoversExactlyThePixelsWhoseCentresAreInside) {
  const std::vector<std::vector<Vertex>> shapes = {
      {{5, 5}, {15, 5}, {15, 12}, {5, 12}},            // 10 by 7 pixels
      {{2, 2}, {30, 8}, {10, 25}},                     // a triangle
      {{20, 1}, {27, 24}, {8, 9}, {32, 9}, {13, 24}},  // a star: its middle stays open
      {{5, 5}, {25, 20}, {25, 5}, {5, 20}},            // a bow tie
      {{0, 0}, {39, 1}, {0, 1}},                       // a sliver along the top row
      {{-10, -10}, {50, -5}, {45, 40}, {-5, 35}},      // past every edge of the canvas
      {{-20, 10}, {10, 5}, {12, 20}},                  // past the left edge
      {{30, 20}, {60, 25}, {35, 60}},                  // past the right and bottom edges
      {{10, -30}, {20, 4}, {25, -1}},                  // past the top edge
      {{-32768, -32768}, {32767, 0}, {0, 32767}},      // the whole coordinate range
      {{3, 3}, {20, 3}, {20, 20}, {3, 20}, {8, 8}, {15, 8}, {15, 15}, {8, 15}},  // a hole
      {{4, 4}, {30, 20}},  // two vertices: no area
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(::testing::PrintToString(shape.size()) + " vertices from " +
                 std::to_string(shape[0].x) + "," + std::to_string(shape[0].y));
    Drawn d = draw_records({rnd::poly(0, 15, 15, shape)}, small_device());
    ASSERT_EQ(d.result, 1);
    ASSERT_EQ(d.image.width, 40);
    ASSERT_EQ(d.image.height, 30);
    EXPECT_EQ(
        differences(d.image, [&](int x, int y) { return inside(shape, x, y) ? kWhite : kBlack; }),
        "");
  }
  // The rectangle covers x 5..14 and y 5..11: the right and bottom edges are outside.
  Drawn d = draw_records({rnd::poly(0, 15, 15, shapes[0])}, small_device());
  EXPECT_EQ(d.image.at(5, 5), kWhite);
  EXPECT_EQ(d.image.at(14, 11), kWhite);
  EXPECT_EQ(d.image.at(15, 11), kBlack);
  EXPECT_EQ(d.image.at(14, 12), kBlack);
}

TEST(Picture, NoVerticesDrawNothing) {
  for (int n : {0, -1, -32768}) {
    Drawn d = draw_records({rnd::poly(0, 15, 12, {}, n)}, small_device());
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(differences(d.image, [](int, int) { return kBlack; }), "");
  }
}

// The pixels of the line from a to b: step i of n = max(|dx|, |dy|) is a + round(i * d / n).
std::vector<Vertex> line_pixels(Vertex a, Vertex b) {
  const int dx = b.x - a.x, dy = b.y - a.y;
  const int n = std::max(std::abs(dx), std::abs(dy));
  std::vector<Vertex> out;
  for (int i = 0; i <= n; ++i) {
    auto at = [&](int start, int delta) {
      return start + (n == 0 ? 0 : static_cast<int>(std::floor(i * double(delta) / n + 0.5)));
    };
    out.push_back({at(a.x, dx), at(a.y, dy)});
  }
  return out;
}

TEST(Picture, EdgeColourDrawsTheOutline) {
  const std::vector<std::vector<Vertex>> shapes = {
      {{5, 5}, {15, 5}, {15, 12}, {5, 12}},
      {{2, 2}, {30, 8}, {10, 25}},
      {{-100, -50}, {100, 80}},      // a line across the canvas, clipped
      {{39, 0}, {0, 29}, {-7, 40}},  // steep and shallow lines over the corners
      {{7, 7}},                      // one vertex: one pixel
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.size());
    std::vector<Vertex> edge;
    for (std::size_t i = 0; i < shape.size(); ++i) {
      for (Vertex p : line_pixels(shape[i], shape[(i + 1) % shape.size()])) edge.push_back(p);
    }
    auto on_edge = [&](int x, int y) {
      return std::any_of(edge.begin(), edge.end(), [&](Vertex p) { return p.x == x && p.y == y; });
    };
    Drawn d = draw_records({rnd::poly(0, 15, 12, shape)}, small_device());
    EXPECT_EQ(
        differences(d.image,
                    [&](int x, int y) {
                      return on_edge(x, y) ? 0xff5555u : inside(shape, x, y) ? kWhite : kBlack;
                    }),
        "");
  }
  // An edge colour equal to the colour draws no outline over the fill.
  Drawn d = draw_records({rnd::poly(0, 12, 12, shapes[0])}, small_device());
  EXPECT_EQ(d.image.at(15, 12), kBlack);
  EXPECT_EQ(d.image.at(5, 5), 0xff5555u);
}

TEST(Picture, DefaultColourMap) {
  const std::string indices("\x00\x01\x07\x0e\x0f\x10\x13\xc4\xe7\xe8\xff", 11);
  const std::uint32_t want[] = {0x000000, 0x0000aa, 0xaaaaaa, 0xffff55, 0xffffff, 0x000000,
                                0x000099, 0xff0000, 0xffffff, 0x0a0a0a, 0xf5f5f5};
  Drawn d = draw_records({rnd::packet(0, 0, 1, static_cast<int>(indices.size()), indices)},
                         small_device());
  for (std::size_t i = 0; i < indices.size(); ++i) {
    EXPECT_EQ(d.image.at(static_cast<int>(i), 0), want[i]) << i;
  }
}

TEST(Picture, ColourMapEntriesChangeLaterDrawingOnly) {
  rnd::Device device = small_device();
  device.maxintensity = 63;
  const std::vector<Vertex> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const std::vector<Vertex> right = {{20, 0}, {30, 0}, {30, 10}, {20, 10}};
  Drawn d = draw_records(
      {rnd::cmap_begin(), rnd::cmap_entry(3, 63, 32, 0), rnd::cmap_entry(0, 0, 0, 63),
       rnd::cmap_entry(4, 99, -5, 1), rnd::cmap_end(), rnd::clear(), rnd::poly(0, 3, 3, square),
       rnd::cmap_entry(3, 0, 63, 0), rnd::cmap_entry(0, 63, 0, 0), rnd::poly(0, 3, 3, right),
       rnd::poly(0, 4, 4, {{0, 20}, {5, 20}, {5, 25}})},
      device);
  ASSERT_EQ(d.result, 1);
  EXPECT_EQ(d.image.at(0, 0), 0xff8200u);    // 63, 32, 0 of 63: 255, 130 (129.52 rounded), 0
  EXPECT_EQ(d.image.at(25, 5), 0x00ff00u);   // the entry as changed
  EXPECT_EQ(d.image.at(35, 25), 0x0000ffu);  // the clear kept the colour 0 of its time
  EXPECT_EQ(d.image.at(1, 21), 0xff0004u);   // 99 and -5 are clamped to 0..63; 1 becomes 4
  EXPECT_EQ(d.err, "");
}

TEST(Picture, IndicesOutsideTheMapAreIgnoredWithOneWarning) {
  const std::vector<Vertex> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  Drawn d = draw_records(
      {rnd::cmap_entry(256, 255, 255, 255), rnd::cmap_entry(-1, 0, 0, 0),
       rnd::poly(0, 300, 15, square), rnd::poly(0, 15, -2, {{20, 0}, {30, 0}, {30, 10}})},
      small_device());
  EXPECT_EQ(d.result, 1);
  EXPECT_EQ(d.err,
            "Colour index 256 is outside the colour map (0 to 255): ignored, as are any more.\n");
  EXPECT_EQ(d.image.at(5, 5), kBlack);   // the fill of colour 300 is not drawn...
  EXPECT_EQ(d.image.at(0, 0), kWhite);   // ...its edge in colour 15 is
  EXPECT_EQ(d.image.at(29, 1), kWhite);  // and a fill whose edge colour is outside
  EXPECT_EQ(d.image.at(30, 0), kBlack);
}

// A polygon shaded from s = 0 on the left edge to s = 1 on the right one, 256 pixels wide: the
// pixel px has s = (px + 0.5) / 256 at its centre.
TEST(Picture, ShadingInterpolatesAcrossTheRow) {
  const std::vector<Vertex> band = {{0, 0}, {256, 0}, {256, 4}, {0, 4}};
  const double colour[3] = {1, 0.5, 0};
  struct Row {
    rnd::Record range;
    std::function<double(double)> intensity;  // of s
  };
  const Row rows[] = {
      {rnd::cmap_end(), [](double s) { return s; }},  // no range yet: s as it is
      {rnd::crange(4, 0.25, 0.75, 1, 0, 0, 0, 0.2),
       [](double s) { return 0.2 + 0.8 * std::clamp((s - 0.25) / 0.5, 0.0, 1.0); }},
      {rnd::crange(4, 0.25, 0.75, 0, 0, 0, 0, 0.5), [](double s) { return 0.5 + 0.5 * s; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.range.text);
    Drawn d = draw_records({row.range, rnd::cpoly(0x10, colour, colour, 1, band, {0, 1, 1, 0})},
                           small_device(256, 6));
    EXPECT_EQ(differences(d.image,
                          [&](int x, int y) {
                            if (y >= 4) return kBlack;
                            double i = row.intensity((x + 0.5) / 256);
                            return rgb_of(colour[0] * i, colour[1] * i, colour[2] * i);
                          }),
              "");
  }
}

// A triangle whose shade grows from 0 along its top edge to 1 at its lowest vertex: along both
// other edges, and so across each row, s = (y + 0.5) / 30. The shade factor scales s first.
TEST(Picture, ShadingInterpolatesAlongTheEdges) {
  const std::vector<Vertex> triangle = {{0, 0}, {40, 0}, {0, 30}};
  const double colour[3] = {0.5, 1, 1};
  Drawn d =
      draw_records({rnd::cpoly(0x10, colour, colour, 0.8, triangle, {0, 0, 1})}, small_device());
  EXPECT_EQ(differences(d.image,
                        [&](int x, int y) {
                          if (!inside(triangle, x, y)) return kBlack;
                          double s = 0.8 * (y + 0.5) / 30;
                          return rgb_of(0.5 * s, s, s);
                        }),
            "");
}

TEST(Picture, FlatContinuousColourPolygon) {
  const std::vector<Vertex> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const double colour[3] = {0.5, 1, 0.25};
  const double edge[3] = {0, 1, 0};
  rnd::Device level3 = small_device();
  level3.level = 3;
  struct Row {
    std::vector<rnd::Record> records;
    rnd::Device device;
    std::uint32_t inside;
    std::uint32_t corner;   // (0, 0), on the outline when there is one
    std::uint32_t outside;  // (10, 10): outside the fill, on the outline when there is one
  };
  const Row rows[] = {
      // 0.5 of the colour: 63.75, 127.5 and 31.875 become 64, 128 and 32; no edge of its own.
      {{rnd::cpoly(0, colour, colour, 0.5, square)}, small_device(), 0x408020, 0x408020, kBlack},
      // An edge colour of its own; shade values are read only with bit 0x10.
      {{rnd::cpoly(0x0f, colour, edge, 0.5, square)}, small_device(), 0x408020, 0x00ff00, 0x00ff00},
      // A level-3 range has amb 0.3: intensity 0.3 + 0.7 * 0.5.
      {{rnd::crange(3, 0, 1, 1, 0, 0, 0, 0), rnd::cpoly(0, colour, colour, 0.5, square)},
       level3,
       rgb_of(0.5 * 0.65, 0.65, 0.25 * 0.65),
       rgb_of(0.5 * 0.65, 0.65, 0.25 * 0.65),
       kBlack},
      // Colours and shades beyond 0..1 are clamped, NaN counts as 0 (also in the comparison
      // with the edge colour, so that no outline is drawn).
      {{rnd::cpoly(0, {4, -1, NAN}, {4, -1, NAN}, 9, square)},
       small_device(),
       0xff0000,
       0xff0000,
       kBlack},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.records.back().text);
    Drawn d = draw_records(row.records, row.device);
    EXPECT_EQ(d.image.at(5, 5), row.inside);
    EXPECT_EQ(d.image.at(0, 0), row.corner);
    EXPECT_EQ(d.image.at(10, 10), row.outside);
  }
}

// The fields of RDCRANGE and RDCPOLY that are not finite. A row of 8 pixels is shaded from the
// shade value -0.5 on its left to 1 on its right, in colour (1, 0.5, 0.25), in a range from -1
// to 1 with amb 0.5, stretched; each case puts NaN, +inf or -inf in one field (the shade value:
// on the left). Row 0 is the fill, or the outline when the edge colour differs; (1, 1) lies on
// the outline only.
TEST(Picture, ValuesThatAreNotFinite) {
  constexpr double kNaN = NAN, kInf = INFINITY;
  struct Row {
    const char* field;
    double value;
    std::array<std::uint32_t, 8> row0;
    std::uint32_t below;
  };
  const std::array<std::uint32_t, 8> kBase = {0xa55329, 0xb1592c, 0xbd5f2f, 0xc96532,
                                              0xd56b35, 0xe17138, 0xed773b, 0xf97d3e};
  auto all = [](std::uint32_t c) {
    std::array<std::uint32_t, 8> a;
    a.fill(c);
    return a;
  };
  const Row rows[] = {
      // As if the field held 0; -inf and +inf beyond the ends of the range and the clamps; an
      // infinite t gives u 1 or 0 at its vertex, an infinite max u 0, an infinite min u 1; an
      // infinite amb takes each channel to its end where u is below 1.
      {"min",
       kNaN,
       {0x804020, 0x804020, 0x804020, 0x934a25, 0xab562b, 0xc36231, 0xdb6e37, 0xf37a3d},
       kBlack},
      {"max",
       kNaN,
       {0xcb6633, 0xe37239, 0xfb7e3f, 0xff8040, 0xff8040, 0xff8040, 0xff8040, 0xff8040},
       kBlack},
      {"amb",
       kNaN,
       {0x4c2613, 0x643219, 0x7c3e1f, 0x934a25, 0xab562b, 0xc36231, 0xdb6e37, 0xf37a3d},
       kBlack},
      {"colour r",
       kNaN,
       {0x005329, 0x00592c, 0x005f2f, 0x006532, 0x006b35, 0x007138, 0x00773b, 0x007d3e},
       kBlack},
      {"colour g",
       kNaN,
       {0xa50029, 0xb1002c, 0xbd002f, 0xc90032, 0xd50035, 0xe10038, 0xed003b, 0xf9003e},
       kBlack},
      {"colour b",
       kNaN,
       {0xa55300, 0xb15900, 0xbd5f00, 0xc96500, 0xd56b00, 0xe17100, 0xed7700, 0xf97d00},
       kBlack},
      {"shade factor", kNaN, all(0xbf6030), kBlack},
      {"shade value",
       kNaN,
       {0xc36231, 0xcb6633, 0xd36a35, 0xdb6e37, 0xe37239, 0xeb763b, 0xf37a3d, 0xfb7e3f},
       kBlack},
      {"min",
       kInf,
       {0x804020, 0x804020, 0x804020, 0x934a25, 0xab562b, 0xc36231, 0xdb6e37, 0xf37a3d},
       kBlack},
      {"max", kInf, all(0x804020), kBlack},
      {"amb",
       kInf,
       {0xfff7f3, 0xffe7db, 0xffd7c3, 0xffc7ab, 0xffb793, 0xffa77c, 0xff9764, 0xff874c},
       kBlack},
      {"colour r",
       kInf,
       {0xff5329, 0xff592c, 0xff5f2f, 0xff6532, 0xff6b35, 0xff7138, 0xff773b, 0xff7d3e},
       kBlack},
      {"colour g",
       kInf,
       {0xa5ff29, 0xb1ff2c, 0xbdff2f, 0xc9ff32, 0xd5ff35, 0xe1ff38, 0xedff3b, 0xf9ff3e},
       kBlack},
      {"colour b",
       kInf,
       {0xa553ff, 0xb159ff, 0xbd5fff, 0xc965ff, 0xd56bff, 0xe171ff, 0xed77ff, 0xf97dff},
       kBlack},
      {"shade factor",
       kInf,
       {0x874422, 0x974c26, 0xa7542a, 0xb75c2e, 0xc76432, 0xd76c36, 0xe7743a, 0xf77c3e},
       kBlack},
      {"shade value", kInf, all(0xff8040), kBlack},
      {"min", -kInf, all(0xff8040), kBlack},
      {"max",
       -kInf,
       {0x804020, 0x804020, 0x804020, 0x934a25, 0xab562b, 0xc36231, 0xdb6e37, 0xf37a3d},
       kBlack},
      {"amb",
       -kInf,
       {0x100804, 0x30180c, 0x502814, 0x70381c, 0x8f4824, 0xaf582c, 0xcf6834, 0xef783c},
       kBlack},
      {"colour r",
       -kInf,
       {0x005329, 0x00592c, 0x005f2f, 0x006532, 0x006b35, 0x007138, 0x00773b, 0x007d3e},
       kBlack},
      {"colour g",
       -kInf,
       {0xa50029, 0xb1002c, 0xbd002f, 0xc90032, 0xd50035, 0xe10038, 0xed003b, 0xf9003e},
       kBlack},
      {"colour b",
       -kInf,
       {0xa55300, 0xb15900, 0xbd5f00, 0xc96500, 0xd56b00, 0xe17100, 0xed7700, 0xf97d00},
       kBlack},
      {"shade factor",
       -kInf,
       {0xf77c3e, 0xe7743a, 0xd76c36, 0xc76432, 0xb75c2e, 0xa7542a, 0x974c26, 0x874422},
       kBlack},
      {"shade value",
       -kInf,
       {0x874422, 0x974c26, 0xa7542a, 0xb75c2e, 0xc76432, 0xd76c36, 0xe7743a, 0xf77c3e},
       kBlack},
      // The range's own colour is not used.
      {"range r", kNaN, kBase, kBlack},
      {"range g", kNaN, kBase, kBlack},
      {"range b", kNaN, kBase, kBlack},
      {"range r", kInf, kBase, kBlack},
      {"range g", kInf, kBase, kBlack},
      {"range b", kInf, kBase, kBlack},
      {"range r", -kInf, kBase, kBlack},
      {"range g", -kInf, kBase, kBlack},
      {"range b", -kInf, kBase, kBlack},
      {"ecolour r", kNaN, all(0x008040), 0x008040},
      {"ecolour r", kInf, all(0xff8040), 0xff8040},
      {"ecolour r", -kInf, all(0x008040), 0x008040},
      {"ecolour g", kNaN, all(0xff0040), 0xff0040},
      {"ecolour g", kInf, all(0xffff40), 0xffff40},
      {"ecolour g", -kInf, all(0xff0040), 0xff0040},
      {"ecolour b", kNaN, all(0xff8000), 0xff8000},
      {"ecolour b", kInf, all(0xff80ff), 0xff80ff},
      {"ecolour b", -kInf, all(0xff8000), 0xff8000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.field) + " " + std::to_string(row.value));
    const std::string field = row.field;
    auto pick = [&](const char* name, double usual) { return field == name ? row.value : usual; };
    const double colour[3] = {pick("colour r", 1), pick("colour g", 0.5), pick("colour b", 0.25)};
    // The edge colour is the colour but in its own cases.
    const double edge[3] = {pick("ecolour r", colour[0]), pick("ecolour g", colour[1]),
                            pick("ecolour b", colour[2])};
    const std::vector<Vertex> band = {{0, 0}, {8, 0}, {8, 1}, {0, 1}};
    const double left = pick("shade value", -0.5);
    Drawn d = draw_records(
        {rnd::crange(4, pick("min", -1), pick("max", 1), 1, pick("range r", 0.5),
                     pick("range g", 0.5), pick("range b", 0.5), pick("amb", 0.5)),
         rnd::cpoly(0x10, colour, edge, pick("shade factor", 1), band, {left, 1, 1, left})},
        small_device(8, 2));
    for (int x = 0; x < 8; ++x) EXPECT_EQ(d.image.at(x, 0), row.row0[x]) << "x " << x;
    EXPECT_EQ(d.image.at(1, 1), row.below);
  }
}

// Cases met in use: a NaN edge colour equal to the colour but for the NaN draws no outline; a
// NaN shade factor or shade value is t = 0, not black; an infinite colour at amb 0 is bright.
TEST(Picture, NotANumberCountsAsZero) {
  const double grey[3] = {1, 1, 1};
  const double red[3] = {INFINITY, 0, 0};
  const double huge[3] = {1e307, 0, 0};
  const std::vector<Vertex> band = {{0, 0}, {8, 0}, {8, 1}, {0, 1}};
  const rnd::Record range = rnd::crange(4, -1, 1, 1, 0, 0, 0, 0);
  struct Row {
    std::vector<rnd::Record> records;
    std::array<std::uint32_t, 8> row0;
    std::uint32_t at_1_1;
  };
  const Row rows[] = {
      {{rnd::cpoly(0, {0, .5, .5}, {NAN, .5, .5}, 1.0, {{1, 1}})}, {}, kBlack},
      {{range, rnd::cpoly(0, grey, grey, NAN, band)},
       {0x808080, 0x808080, 0x808080, 0x808080, 0x808080, 0x808080, 0x808080, 0x808080},
       kBlack},
      {{range, rnd::cpoly(0x10, grey, grey, 1, band, {NAN, 1, 1, NAN})},
       {0x878787, 0x979797, 0xa7a7a7, 0xb7b7b7, 0xc7c7c7, 0xd7d7d7, 0xe7e7e7, 0xf7f7f7},
       kBlack},
      // As is a colour so large that it has no finite number of steps.
      {{rnd::cpoly(0, huge, huge, 1, band)},
       {0xff0000, 0xff0000, 0xff0000, 0xff0000, 0xff0000, 0xff0000, 0xff0000, 0xff0000},
       kBlack},
      {{rnd::cpoly(0, red, red, 1, band)},
       {0xff0000, 0xff0000, 0xff0000, 0xff0000, 0xff0000, 0xff0000, 0xff0000, 0xff0000},
       kBlack},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.records.back().text);
    Drawn d = draw_records(row.records, small_device(8, 4));
    for (int x = 0; x < 8; ++x) EXPECT_EQ(d.image.at(x, 0), row.row0[x]) << "x " << x;
    EXPECT_EQ(d.image.at(1, 1), row.at_1_1);
    EXPECT_EQ(differences(d.image, [&](int x, int y) { return y < 2 ? d.image.at(x, y) : kBlack; }),
              "");
  }
}

TEST(Picture, PacketPutsItsPixelsAlongTheRow) {
  const std::string data("\x0c\x0e\x09", 3);  // light red, yellow, light blue
  const std::uint32_t colours[] = {0xff5555, 0xffff55, 0x5555ff};
  struct Row {
    int x, y, repeat;
    std::vector<int> columns;  // where the first pixel of the data would fall, repeat by repeat
  };
  const Row rows[] = {
      {5, 3, 1, {5}},         {5, 3, 3, {5, 8, 11}},
      {-2, 0, 2, {-2, 1}},     // clipped at the left edge
      {38, 29, 3, {38}},       // clipped at the right edge, on the last row
      {-32768, 4, 32767, {}},  // every repetition left of the canvas... (checked below)
      {0, -1, 5, {}},          // above the canvas
      {0, 30, 5, {}},          // below it
      {3, 3, 0, {}},           // no repetition
      {3, 3, -4, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(rnd::fmt("packet at %d,%d repeated %d", row.x, row.y, row.repeat));
    Drawn d = draw_records({rnd::packet(row.x, row.y, row.repeat, 3, data)}, small_device());
    ASSERT_EQ(d.result, 1);
    if (row.x == -32768) {
      // 32767 repetitions of 3 pixels from -32768 reach x = 65533: the row is covered.
      EXPECT_EQ(
          differences(d.image,
                      [&](int x, int y) { return y == row.y ? colours[(x + 32768) % 3] : kBlack; }),
          "");
      continue;
    }
    EXPECT_EQ(differences(d.image,
                          [&](int x, int y) {
                            if (y != row.y) return kBlack;
                            for (int c : row.columns) {
                              if (x >= c && x < c + 3) return colours[x - c];
                            }
                            return kBlack;
                          }),
              "");
  }
}

// A clear fills the canvas with colour 0; what was drawn before it is gone.
TEST(Picture, ClearFillsWithColourZero) {
  Drawn d = draw_records(
      {rnd::poly(0, 15, 15, {{0, 0}, {40, 0}, {40, 30}}), rnd::cmap_entry(0, 0, 255, 0),
       rnd::clear(), rnd::poly(0, 15, 15, {{0, 0}, {4, 0}, {4, 4}, {0, 4}})},
      small_device());
  EXPECT_EQ(differences(d.image, [](int x, int y) { return x < 4 && y < 4 ? kWhite : 0x00ff00u; }),
            "");
}

// A cut file gives back what was drawn before the cut; one cut in the device parameters has
// no canvas.
TEST(Picture, CutFile) {
  rnd::File f{rnd::start_with_writer("cut", small_device()),
              {rnd::poly(0, 15, 15, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}),
               rnd::poly(0, 12, 12, {{20, 0}, {30, 0}, {30, 10}, {20, 10}})}};
  const std::string bytes = f.bytes();
  Drawn d = draw(bytes.substr(0, bytes.size() - 1));
  EXPECT_EQ(d.result, 0);
  EXPECT_EQ(d.image.at(5, 5), kWhite);
  EXPECT_EQ(d.image.at(25, 5), kBlack);
  EXPECT_EQ(draw(bytes).image.at(25, 5), 0xff5555u);
  Drawn packet = draw(f.start.bytes + rnd::packet(1, 1, 1, 0, "").bytes);
  EXPECT_EQ(packet.result, 0);  // a packet of length 0 is a failed read, as in the dump
  Drawn none = draw(bytes.substr(0, 120));
  EXPECT_EQ(none.result, 0);
  EXPECT_FALSE(none.has_canvas);
}

TEST(Picture, CanvasIsClampedWithAMessage) {
  struct Row {
    int xdots, ydots, width, height;
  };
  const Row rows[] = {
      {40, 30, 40, 30}, {0, 30, 1, 30}, {-5, -7, 1, 1}, {9000, 2, 8192, 2}, {1, 32767, 1, 8192}};
  for (const Row& row : rows) {
    Drawn d = draw(rnd::start_without_writer(small_device(row.xdots, row.ydots)).bytes);
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.image.width, row.width);
    EXPECT_EQ(d.image.height, row.height);
    EXPECT_EQ(d.err, row.width == row.xdots && row.height == row.ydots
                         ? ""
                         : rnd::fmt("Canvas of %d by %d pixels clamped to %d by %d (each side 1 "
                                    "to 8192).\n",
                                    row.xdots, row.ydots, row.width, row.height));
  }
  rnd::Device no_intensity = small_device();
  no_intensity.maxintensity = 0;
  Drawn d = draw_records(
      {rnd::cmap_entry(1, 255, 128, 0), rnd::packet(0, 0, 1, 1, std::string(1, '\x01'))},
      no_intensity);
  EXPECT_EQ(d.err, "maxintensity=0 is not positive: colour map entries are read as 0 to 255.\n");
  EXPECT_EQ(d.image.at(0, 0), 0xff8000u);
}

TEST(Picture, SizeWithAspect) {
  tavrek::StringSink sink;
  tavrek::Printer printer(sink);
  tavrek::Drawing drawing;
  drawing.canvas.emplace(320, 200, 0);
  struct Row {
    int pixel_width, pixel_height;
    bool aspect;
    int width, height;
  };
  const Row rows[] = {{6, 5, false, 320, 200}, {6, 5, true, 384, 200}, {1, 2, true, 320, 400},
                      {3, 3, true, 320, 200},  {0, 5, true, 320, 200}, {32767, 1, true, 8192, 200}};
  for (const Row& row : rows) {
    drawing.pixel_width = row.pixel_width;
    drawing.pixel_height = row.pixel_height;
    auto [width, height] = tavrek::picture_size(drawing, row.aspect, printer);
    EXPECT_EQ(width, row.width) << row.pixel_width << "," << row.pixel_height;
    EXPECT_EQ(height, row.height) << row.pixel_width << "," << row.pixel_height;
  }
  printer.flush();
  EXPECT_EQ(sink.err_,
            "Pixel width,height =0,5 has no aspect: the picture is not scaled.\n"
            "Picture of 10485440 by 200 pixels clamped to 8192 by 200.\n");
}

// Scaling on the way to the file takes the canvas pixel nearest to each picture pixel.
TEST(Picture, ScaledPictureTakesTheNearestPixels) {
  tavrek::Canvas canvas(3, 2, 0);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) canvas.row(y)[x] = tavrek::rgb(10 * x, 100 * y, 7);
  }
  auto image = rnd::decode_png(png_bytes(canvas, 6, 3));
  ASSERT_TRUE(image);
  ASSERT_EQ(image->width, 6);
  ASSERT_EQ(image->height, 3);
  const int rows[] = {0, 1, 1};  // of picture rows 0, 1 and 2: centres 1/6, 1/2 and 5/6
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(image->at(x, y),
                static_cast<std::uint32_t>((10 * (x / 2)) << 16 | (100 * rows[y]) << 8 | 7))
          << x << "," << y;
    }
  }
}

TEST(Picture, WriteFailureIsReported) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  tavrek::Canvas canvas(64, 64, 0);
  std::string error;
  EXPECT_FALSE(tavrek::write_png(canvas, full, 64, 64, error));
  EXPECT_EQ(error, std::strerror(ENOSPC));
  std::fclose(full);
}

// A file of many random records: the same picture on one thread and on several.
TEST(Picture, ThreadsDoNotChangeThePicture) {
  std::mt19937 rng(5);
  auto coord = [&](int size) { return static_cast<int>(rng() % (size + 80)) - 40; };
  auto real = [&] { return static_cast<double>(rng() % 1000) / 800; };
  rnd::File f{rnd::start_without_writer(small_device(300, 200)), {}};
  for (int i = 0; i < 6000; ++i) {
    std::vector<Vertex> v(1 + rng() % 7);
    for (auto& p : v) p = {coord(300), coord(200)};
    std::vector<double> s(v.size());
    for (auto& x : s) x = real();
    const double c[3] = {real(), real(), real()};
    switch (rng() % 6) {
      case 0:
        f.records.push_back(
            rnd::poly(0, static_cast<int>(rng() % 256), static_cast<int>(rng() % 256), v));
        break;
      case 1:
      case 2:
        f.records.push_back(rnd::cpoly(rng() % 2 ? 0x10 : 0, c, c, real(), v, s));
        break;
      case 3:
        f.records.push_back(rnd::packet(coord(300), coord(200), 1 + static_cast<int>(rng() % 4), 20,
                                        std::string(20, static_cast<char>(rng()))));
        break;
      case 4:
        f.records.push_back(
            rnd::crange(4, real(), real(), static_cast<int>(rng() % 2), 0, 0, 0, real()));
        break;
      default:
        f.records.push_back(i == 1000 ? rnd::clear()
                                      : rnd::cmap_entry(static_cast<int>(rng() % 256),
                                                        static_cast<int>(rng() % 256), 0, 255));
    }
  }
  const std::string bytes = f.bytes();
  tavrek::DrawOptions one;
  one.threads = 1;
  tavrek::DrawOptions seven;
  seven.threads = 7;
  Drawn a = draw(bytes, one);
  Drawn b = draw(bytes, seven);
  ASSERT_EQ(a.result, 1);
  EXPECT_EQ(a.image.rgb, b.image.rgb);
}

// The vertices as a replay file holds them: little-endian 16-bit x and y.
std::vector<std::uint8_t> vertex_bytes(const std::vector<tavrek::Point>& v) {
  std::vector<std::uint8_t> out;
  for (const tavrek::Point& p : v) {
    for (int c : {p.x, p.y}) {
      out.push_back(static_cast<std::uint8_t>(c));
      out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
  }
  return out;
}

std::vector<std::uint8_t> double_bytes(const std::vector<double>& v) {
  std::vector<std::uint8_t> out(8 * v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    const auto u = std::bit_cast<std::uint64_t>(v[i]);
    for (int b = 0; b < 8; ++b) out[8 * i + b] = static_cast<std::uint8_t>(u >> (8 * b));
  }
  return out;
}

// The drawing list against the rasteriser drawing each operation at once: a list carried out
// every few operations on the caller's thread, and one whose lists are long enough to be drawn
// by threads while the next one is recorded. Operations come both from points and from the
// bytes of a record (a shape shared by a fill and an outline, tones, indexed pixels).
TEST(Picture, DrawListDrawsWhatTheRasteriserDraws) {
  std::mt19937 rng(9);
  struct Row {
    int width, height, ops;
    std::size_t limit;
    unsigned threads;
  };
  const Row rows[] = {{50, 40, 500, 16, 3}, {120, 100, 40000, 25000, 3}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.limit);
    auto coord = [&](int size) { return static_cast<int>(rng() % (size + 80)) - 40; };
    auto real = [&] { return static_cast<double>(rng() % 1000) / 800; };
    tavrek::Canvas direct(row.width, row.height, 0), listed(row.width, row.height, 0);
    tavrek::Rasteriser raster(direct);
    tavrek::DrawList list(listed, row.limit, row.threads);
    for (int i = 0; i < row.ops; ++i) {
      std::vector<tavrek::Point> v(1 + rng() % 5);
      for (auto& p : v) p = {coord(row.width), coord(row.height)};
      std::vector<std::array<double, 3>> values(v.size());
      for (auto& x : values) x = {real() * 255, real() * 100, real() * 300};
      const tavrek::Pixel colour = rng();
      const tavrek::Ramp ramp{values, {0, 10, 20}, {255, 200, 255}};
      switch (i % 7) {
        case 0:
          raster.fill(v, colour);
          list.fill(v, colour);
          break;
        case 1:
          raster.fill_shaded(v, ramp);
          list.fill_shaded(v, ramp);
          break;
        case 2:
          raster.outline(v, colour);
          list.outline(v, colour);
          break;
        case 3: {
          std::vector<tavrek::Pixel> run(1 + rng() % 9, colour);
          raster.run(v[0].x, v[0].y, run, 2);
          list.run(v[0].x, v[0].y, run, 2);
          break;
        }
        case 4: {
          // Now and then a value that is not finite, in any of the tone's fields.
          auto odd = [&](double usual) {
            constexpr double kOdd[] = {NAN, INFINITY, -INFINITY};
            return rng() % 16 == 0 ? kOdd[rng() % 3] : usual;
          };
          std::vector<double> shades(v.size());
          for (double& x : shades) x = odd(real() - 0.1);
          const tavrek::Tone tone{{odd(real()), odd(real()), odd(real())},
                                  odd(real()),
                                  odd(real() / 2),
                                  odd(0.2),
                                  odd(1.1),
                                  i % 3 != 0};
          const tavrek::ToneRamp tr(tone);
          for (std::size_t k = 0; k < v.size(); ++k) values[k] = tr.value(shades[k]);
          const bool flat = i % 2 == 0;
          if (flat) {
            raster.fill(v, tr.flat());
          } else {
            raster.fill_shaded(v, {values, tr.low(), tr.high()});
          }
          raster.outline(v, colour);
          const auto xy = vertex_bytes(v);
          const auto sb = double_bytes(shades);
          const tavrek::DrawList::Shape shape = list.shape(xy.data(), v.size(), 2, v.size());
          list.fill(shape, tone, flat ? nullptr : sb.data());
          list.outline(shape, colour);
          break;
        }
        case 5: {
          std::array<tavrek::Pixel, 256> palette;
          for (auto& p : palette) p = rng();
          std::vector<std::uint8_t> indices(1 + rng() % 9);
          std::vector<tavrek::Pixel> run;
          for (auto& x : indices) {
            x = static_cast<std::uint8_t>(rng());
            run.push_back(palette[x]);
          }
          raster.run(v[0].x, v[0].y, run, 3);
          list.run(v[0].x, v[0].y, indices.data(), indices.size(), palette, 3);
          break;
        }
        default:
          if (i % 91 == 6 && i < row.ops / 2) {
            direct.clear(colour);
            list.clear(colour);
          }
      }
      if ((i + 1) % 6000 == 0 || i + 1 == row.ops) {
        list.flush();
        for (int y = 0; y < row.height; ++y) {
          for (int x = 0; x < row.width; ++x) {
            ASSERT_EQ(direct.at(x, y), listed.at(x, y)) << x << "," << y << " after " << i;
          }
        }
      }
    }
  }
}

}  // namespace

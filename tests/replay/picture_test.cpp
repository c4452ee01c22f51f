// In-process tests of the picture's drawing rules: small replay files drawn, written as PNG and
// decoded again with libpng, compared pixel by pixel with what the rules give, worked out here
// independently of the rasteriser (coverage by exact integer arithmetic at pixel centres).
#include <gtest/gtest.h>

#include <cmath>

#include "picture_support.h"

namespace {

using namespace picture;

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

}  // namespace

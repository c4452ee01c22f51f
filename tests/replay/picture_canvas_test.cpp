// In-process tests of the picture as a whole: cut files, the canvas's size, aspect and scale,
// a PNG that cannot be written, and the same picture from one thread and from several, through
// the draw list as through the rasteriser.
#include <gtest/gtest.h>

#include <bit>
#include <random>

#include "picture_support.h"
#include "replay/drawlist.h"

namespace {

using namespace picture;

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

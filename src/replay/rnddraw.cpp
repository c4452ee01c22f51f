#include "replay/rnddraw.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "replay/drawlist.h"
#include "replay/pngout.h"
#include "replay/rnddump.h"

namespace tavrek {

namespace {

Palette make_default_palette() {
  Palette p{};
  static constexpr std::uint32_t kText[16] = {
      0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
      0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff};
  for (int i = 0; i < 16; ++i) {
    p[i] = rgb(kText[i] >> 16, kText[i] >> 8, kText[i]);
  }
  for (int i = 0; i < 216; ++i) {
    p[16 + i] = rgb(51 * (i / 36), 51 * (i / 6 % 6), 51 * (i % 6));
  }
  for (int i = 0; i < 24; ++i) {
    unsigned grey = 10 + 235 * i / 23;
    p[232 + i] = rgb(grey, grey, grey);
  }
  return p;
}

// The continuous colour range that shades the RDCPOLY records after it; before the first
// RDCRANGE, shades pass unchanged (clamped to 0..1).
struct Range {
  double min = 0;
  double max = 1;
  int stretch = 0;
  double amb = 0;
};

// The state of one walk: the drawing list of the canvas, the colour map, the colour range, the
// warnings already given, and room for the polygon or packet at hand, which grows to the
// largest one met (an int16 count bounds it), never with the length of the file.
struct Draw {
  Draw(RndStream& stream, Canvas& c, Printer& printer, unsigned threads)
      : in(stream),
        list(c, DrawList::kDefaultLimit, threads),
        messages(printer),
        palette(default_palette()) {}

  RndStream& in;
  DrawList list;
  Printer& messages;
  Palette palette;
  Range range;
  int file_level = 0;
  int maxintensity = 255;
  bool warned_index = false;
  std::vector<Point> vertices;
  std::vector<double> shades;
  std::vector<std::array<double, 3>> values;
  std::vector<std::uint8_t> data;
  std::vector<Pixel> pixels;
};

// A colour index of the map, or none (with the file's one warning) for one outside it.
const Pixel* map_colour(Draw& d, int index) {
  if (index >= 0 && index < static_cast<int>(d.palette.size())) return &d.palette[index];
  if (!d.warned_index) {
    d.warned_index = true;
    d.messages.error("Colour index " + std::to_string(index) +
                     " is outside the colour map (0 to 255): ignored, as are any more.\n");
  }
  return nullptr;
}

// 0..1 as 0..255, rounded; also for values far outside, and for NaN (as 0).
int to_step(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::floor(std::clamp(v, 0.0, 1.0) * 255 + 0.5));
}

bool read_vertices(Draw& d, int n) {
  std::size_t count = static_cast<std::size_t>(std::max(n, 0));
  d.vertices.resize(count);
  for (Point& p : d.vertices) {
    std::int16_t x, y;
    if (!d.in.read_i16(x) || !d.in.read_i16(y)) return false;
    p = {x, y};
  }
  return true;
}

bool draw_cmap_entry(Draw& d) {
  std::int16_t index, r, g, b;
  if (!d.in.read_i16(index) || !d.in.read_i16(r) || !d.in.read_i16(g) || !d.in.read_i16(b)) {
    return false;
  }
  if (map_colour(d, index) == nullptr) return true;
  const int m = d.maxintensity;
  auto scale = [m](int v) {
    return static_cast<unsigned>((std::clamp(v, 0, m) * 510 + m) / (2 * m));
  };
  d.palette[index] = rgb(scale(r), scale(g), scale(b));
  return true;
}

bool draw_poly(Draw& d) {
  std::uint16_t flags;
  std::int16_t colour, ecolour, n;
  if (!d.in.read_u16(flags) || !d.in.read_i16(colour) || !d.in.read_i16(ecolour) ||
      !d.in.read_i16(n) || !read_vertices(d, n)) {
    return false;
  }
  if (const Pixel* fill = map_colour(d, colour)) d.list.fill(d.vertices, *fill);
  if (ecolour != colour) {
    if (const Pixel* edge = map_colour(d, ecolour)) d.list.outline(d.vertices, *edge);
  }
  return true;
}

bool draw_crange(Draw& d) {
  double min, max, r, g, b;
  std::int16_t stretch;
  double amb = kDefaultAmb;
  if (!d.in.read_f64(min) || !d.in.read_f64(max) || !d.in.read_i16(stretch) || !d.in.read_f64(r) ||
      !d.in.read_f64(g) || !d.in.read_f64(b)) {
    return false;
  }
  if (d.file_level >= 4 && !d.in.read_f64(amb)) return false;
  d.range = {min, max, stretch, amb};
  return true;
}

// The shade s of a vertex becomes the intensity amb + (1 - amb) u, where u is s times the shade
// factor, first stretched from [min, max] onto [0, 1] when the range says so, clamped to 0..1;
// each channel is the colour times the intensity, clamped to 0..1. That is a clamped linear
// function of s, which the rasteriser interpolates before it clamps.
Ramp cpoly_ramp(Draw& d, const double (&colour)[3], double shade_factor, bool shaded) {
  const Range& range = d.range;
  double a = shade_factor, b = 0;
  if (range.stretch != 0 && range.max > range.min) {
    a = shade_factor / (range.max - range.min);
    b = -range.min / (range.max - range.min);
  }
  const double amb = range.amb;
  Ramp ramp;
  const std::size_t n = d.vertices.size();
  d.values.resize(n);
  for (int k = 0; k < 3; ++k) {
    const double c = colour[k] * 255;
    const double at_zero = c * amb;  // u = 0
    const double at_one = c;         // u = 1
    ramp.low[k] = to_step(std::min(at_zero, at_one) / 255);
    ramp.high[k] = to_step(std::max(at_zero, at_one) / 255);
    for (std::size_t i = 0; i < n; ++i) {
      const double s = shaded ? d.shades[i] : 1.0;
      d.values[i][k] = c * (amb + (1 - amb) * (a * s + b));
    }
  }
  ramp.vertex_values = d.values;
  return ramp;
}

bool draw_cpoly(Draw& d) {
  std::uint16_t flags;
  double colour[3], ecolour[3], shade_factor;
  std::int16_t n;
  if (!d.in.read_u16(flags) || !d.in.read_f64(colour[0]) || !d.in.read_f64(colour[1]) ||
      !d.in.read_f64(colour[2]) || !d.in.read_f64(ecolour[0]) || !d.in.read_f64(ecolour[1]) ||
      !d.in.read_f64(ecolour[2]) || !d.in.read_f64(shade_factor) || !d.in.read_i16(n) ||
      !read_vertices(d, n)) {
    return false;
  }
  const bool shaded = (flags & kShadeFlag) != 0;
  if (shaded) {
    d.shades.resize(d.vertices.size());
    for (double& s : d.shades) {
      if (!d.in.read_f64(s)) return false;
    }
  }
  const Ramp ramp = cpoly_ramp(d, colour, shade_factor, shaded);
  if (shaded) {
    d.list.fill_shaded(d.vertices, ramp);
  } else if (!d.vertices.empty()) {
    d.list.fill(d.vertices, ramp.colour(ramp.vertex_values[0]));
  }
  if (ecolour[0] != colour[0] || ecolour[1] != colour[1] || ecolour[2] != colour[2]) {
    d.list.outline(d.vertices, rgb(to_step(ecolour[0]), to_step(ecolour[1]), to_step(ecolour[2])));
  }
  return true;
}

bool draw_packet(Draw& d) {
  std::int16_t x, y, repeat, length;
  if (!d.in.read_i16(x) || !d.in.read_i16(y) || !d.in.read_i16(repeat) || !d.in.read_i16(length)) {
    return false;
  }
  // As in the dump, a length of 0 or below is a failed read.
  if (length <= 0) return false;
  d.data.resize(static_cast<std::size_t>(length));
  if (!d.in.read_bytes(d.data.data(), d.data.size())) return false;
  d.pixels.resize(d.data.size());
  for (std::size_t i = 0; i < d.data.size(); ++i) d.pixels[i] = d.palette[d.data[i]];
  d.list.run(x, y, d.pixels, repeat);
  return true;
}

// Reads one record behind its code byte and draws it; false after a failed read.
bool draw_record(Draw& d, std::uint8_t byte) {
  switch (byte) {
    case kClear:
      d.list.clear(d.palette[0]);
      return true;
    case kCmapBegin:
    case kCmapEnd:
      return true;
    case kCmapEntry:
      return draw_cmap_entry(d);
    case kPoly:
      return draw_poly(d);
    case kCrange:
      return draw_crange(d);
    case kCpoly:
      return draw_cpoly(d);
    case kPacket:
      return draw_packet(d);
    default:
      report_unknown_record(d.messages, byte);
      return true;
  }
}

// The canvas size for the device's xdots and ydots, clamped to 1..limit with a message.
std::array<int, 2> canvas_size(const Device& dev, int limit, Printer& messages) {
  const int width = std::clamp<int>(dev.xdots, 1, limit);
  const int height = std::clamp<int>(dev.ydots, 1, limit);
  if (width != dev.xdots || height != dev.ydots) {
    messages.error("Canvas of " + std::to_string(dev.xdots) + " by " + std::to_string(dev.ydots) +
                   " pixels clamped to " + std::to_string(width) + " by " + std::to_string(height) +
                   " (each side 1 to " + std::to_string(limit) + ").\n");
  }
  return {width, height};
}

}  // namespace

const Palette& default_palette() {
  static const Palette palette = make_default_palette();
  return palette;
}

int draw_new_rnd(RndStream& stream, const Header& header, Drawing& drawing, Printer& messages,
                 const DrawOptions& options) {
  Writer writer;
  Device dev;
  if (!read_writer(stream, header, writer) || !read_device(stream, dev)) return 0;
  const auto [width, height] = canvas_size(dev, options.canvas_limit, messages);
  drawing.canvas.emplace(width, height, default_palette()[0]);
  drawing.pixel_width = dev.pixel_width;
  drawing.pixel_height = dev.pixel_height;
  Draw d(stream, *drawing.canvas, messages, options.threads);
  d.file_level = dev.level;
  if (dev.maxintensity <= 0) {
    messages.error("maxintensity=" + std::to_string(dev.maxintensity) +
                   " is not positive: colour map entries are read as 0 to 255.\n");
  } else {
    d.maxintensity = dev.maxintensity;
  }
  for (;;) {
    std::uint8_t byte;
    if (!stream.read_u8(byte)) {
      d.list.flush();
      return 1;
    }
    if (!draw_record(d, byte)) {
      d.list.flush();
      return 0;
    }
  }
}

std::array<int, 2> picture_size(const Drawing& drawing, bool aspect, Printer& messages) {
  const int width = drawing.canvas->width(), height = drawing.canvas->height();
  if (!aspect) return {width, height};
  const int pw = drawing.pixel_width, ph = drawing.pixel_height;
  if (pw <= 0 || ph <= 0) {
    messages.error("Pixel width,height =" + std::to_string(pw) + "," + std::to_string(ph) +
                   " has no aspect: the picture is not scaled.\n");
    return {width, height};
  }
  // The longer side of a pixel becomes that many pixels of the picture, rounded.
  std::int64_t w = width, h = height;
  if (pw > ph) w = (2 * w * pw + ph) / (2 * ph);
  if (ph > pw) h = (2 * h * ph + pw) / (2 * pw);
  if (w > kCanvasLimit || h > kCanvasLimit) {
    messages.error("Picture of " + std::to_string(w) + " by " + std::to_string(h) +
                   " pixels clamped to " + std::to_string(std::min<std::int64_t>(w, kCanvasLimit)) +
                   " by " + std::to_string(std::min<std::int64_t>(h, kCanvasLimit)) + ".\n");
  }
  return {static_cast<int>(std::min<std::int64_t>(w, kCanvasLimit)),
          static_cast<int>(std::min<std::int64_t>(h, kCanvasLimit))};
}

int draw(std::string_view name, const std::string& target, bool aspect, Printer& out) {
  FileSource file(replay_path(name));
  if (!file.is_open()) {
    report_cannot_open(out, name);
    return 1;
  }
  RndStream stream(file);
  Header header;
  if (!read_header(stream, header, out)) return 1;
  Drawing drawing;
  const bool whole = draw_new_rnd(stream, header, drawing, out) == 1;
  bool written = true;
  if (drawing.canvas) {
    const auto [width, height] = picture_size(drawing, aspect, out);
    const bool to_stdout = target == "-";
    std::FILE* f = to_stdout ? stdout : std::fopen(target.c_str(), "wb");
    std::string error;
    if (f == nullptr) {
      error = std::strerror(errno);
      written = false;
    } else {
      written = write_png(*drawing.canvas, f, width, height, error);
      if (!to_stdout && std::fclose(f) != 0 && written) {
        error = std::strerror(errno);
        written = false;
      }
      if (!written && !to_stdout) std::remove(target.c_str());
    }
    if (!written) out.error("Cannot write picture file " + target + ": " + error + "\n");
  }
  if (!whole) out.error(kReadErrorMessage);
  return whole && written ? 0 : 1;
}

}  // namespace tavrek

#include "replay/rnddraw.h"

#include <algorithm>
#include <array>
#include <cstddef>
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
    // The index is split into three base-6 digits, red the highest: i = 40 gives 1, 0, 4, so entry
    // 56 is (51, 0, 204).
    p[16 + i] = rgb(51 * (i / 36), 51 * (i / 6 % 6), 51 * (i % 6));
  }
  for (int i = 0; i < 24; ++i) {
    // Integer division rounds the steps down, but both ends are exact: i = 0 gives 10, i = 1 gives
    // 20 and i = 23 gives 245.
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
// warnings already given, and room for a record that the read buffer does not hold whole,
// which grows to the largest one met (an int16 count bounds it), never with the length of the
// file.
struct Draw {
  Draw(RndStream& stream, Canvas& c, Printer& printer, unsigned threads)
      : in(stream),
        list(c, DrawList::kDefaultLimit, threads),
        messages(printer),
        palette(default_palette()) {}

  RndStream& in;
  DrawList list;
  Printer& messages;
  // A copy of the default map, because the file's entries overwrite it during the walk.
  Palette palette;
  Range range;
  int file_level = 0;
  // Stays positive: the walk replaces it with the device's value only when that is above 0. The
  // scaling of colour map entries divides by it.
  int maxintensity = 255;
  bool warned_index = false;
  std::vector<std::uint8_t> scratch;
};

// The file's one warning for a colour index outside the map.
[[gnu::noinline]] void warn_index(Draw& d, int index) {
  if (!d.warned_index) {
    d.warned_index = true;
    d.messages.error("Colour index " + std::to_string(index) +
                     " is outside the colour map (0 to 255): ignored, as are any more.\n");
  }
}

// A colour index of the map, or none (with the warning) for one outside it.
const Pixel* map_colour(Draw& d, int index) {
  if (index >= 0 && index < static_cast<int>(d.palette.size())) [[likely]] {
    return &d.palette[index];
  }
  warn_index(d, index);
  return nullptr;
}

bool draw_cmap_entry(Draw& d) {
  CmapEntry e;
  if (!take_cmap_entry(d.in, d.scratch, e)) return false;
  // The entry is already read by now, so a bad index skips just this entry and the walk goes on at
  // the next record.
  if (map_colour(d, e.index) == nullptr) return true;
  const int m = d.maxintensity;
  auto scale = [m](int v) {
    // Rounds v * 255 / m to the nearest integer, halves up, after limiting v to 0..m: with m =
    // 100, v = 50 gives (25500 + 100) / 200 = 128, and v = 300 counts as 100 and gives 255.
    return static_cast<unsigned>((std::clamp(v, 0, m) * 510 + m) / (2 * m));
  };
  d.palette[e.index] = rgb(scale(e.r), scale(e.g), scale(e.b));
  return true;
}

bool draw_poly(Draw& d) {
  Poly poly;
  if (!take_poly(d.in, d.scratch, poly)) return false;
  const Pixel* fill = map_colour(d, poly.colour);
  // Equal indexes mean no outline. With different ones the two are looked up separately, so a
  // polygon with one bad index is still drawn with the other.
  const Pixel* edge = poly.ecolour != poly.colour ? map_colour(d, poly.ecolour) : nullptr;
  if (poly.count == 0 || (fill == nullptr && edge == nullptr)) return true;
  const DrawList::Shape shape = d.list.shape(poly.vertices, poly.count, 2, 0);
  if (fill != nullptr) d.list.fill(shape, *fill);
  if (edge != nullptr) d.list.outline(shape, *edge);
  return true;
}

bool draw_crange(Draw& d) {
  Crange c;
  if (!take_crange(d.in, d.scratch, d.file_level, c)) return false;
  d.range = {number_or_zero(c.min), number_or_zero(c.max), c.stretch, number_or_zero(c.amb)};
  return true;
}

// A colour of a replay file as the picture takes it: NaN counts as 0.
std::array<double, 3> picture_colour(const double (&c)[3]) {
  return {number_or_zero(c[0]), number_or_zero(c[1]), number_or_zero(c[2])};
}

bool draw_cpoly(Draw& d) {
  Cpoly poly;
  if (!take_cpoly(d.in, d.scratch, poly)) return false;
  if (poly.count == 0) return true;
  const std::array<double, 3> f = picture_colour(poly.colour);
  const std::array<double, 3> e = picture_colour(poly.ecolour);
  const bool edge = e != f;
  const DrawList::Shape shape =
      d.list.shape(poly.vertices, poly.count, 2, poly.shaded ? poly.count : 0);
  const Range& r = d.range;
  d.list.fill(shape, {f, poly.shade_factor, r.amb, r.min, r.max, r.stretch != 0 && r.max > r.min},
              poly.shades);
  if (edge) d.list.outline(shape, rgb(to_step(e[0]), to_step(e[1]), to_step(e[2])));
  return true;
}

bool draw_packet(Draw& d) {
  Packet packet;
  if (!take_packet(d.in, d.scratch, packet)) return false;
  const std::size_t length = static_cast<std::size_t>(packet.length);
  const std::uint8_t* data = d.in.take(length, d.scratch);
  // The pixel data is fetched whole before anything is drawn, so a packet that is cut short leaves
  // no partial run.
  if (data == nullptr) return false;
  d.list.run(packet.x, packet.y, data, length, d.palette, packet.repeat);
  return true;
}

// Reads one record behind its code byte and draws it; false after a failed read.
bool draw_record(Draw& d, std::uint8_t byte) {
  switch (byte) {
    case kClear:
      // Clears to entry 0 of the current map, which the file may have changed; the new canvas
      // starts with entry 0 of the default map.
      d.list.clear(d.palette[0]);
      return true;
    case kCmapBegin:
    // The begin and end marks change nothing, since each entry takes effect as soon as it is read.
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
      // Just the code byte has been consumed, and the walk takes the next byte as a new code.
      report_unknown_record(d.messages, byte);
      return true;
  }
}

// The canvas size for the device's xdots and ydots, clamped to 1..limit with a message.
std::array<int, 2> canvas_size(const Device& dev, int limit, Printer& messages) {
  const int width = std::clamp<int>(dev.xdots, 1, limit);
  const int height = std::clamp<int>(dev.ydots, 1, limit);
  // One message covers both sides, also when just one was out of range.
  if (width != dev.xdots || height != dev.ydots) {
    messages.error("Canvas of " + std::to_string(dev.xdots) + " by " + std::to_string(dev.ydots) +
                   " pixels clamped to " + std::to_string(width) + " by " + std::to_string(height) +
                   " (each side 1 to " + std::to_string(limit) + ").\n");
  }
  return {width, height};
}

}  // namespace

const Palette& default_palette() {
  // Built on the first call and shared from then on; the language makes this initialisation happen
  // once even with several threads.
  static const Palette palette = make_default_palette();
  return palette;
}

int draw_new_rnd(RndStream& stream, const Header& header, Drawing& drawing, Printer& messages,
                 const DrawOptions& options) {
  Writer writer;
  Device dev;
  // Returning here leaves `drawing.canvas` empty, which tells the caller that there is no picture
  // to write.
  if (!read_writer(stream, header, writer) || !read_device(stream, dev)) return 0;
  const auto [width, height] = canvas_size(dev, options.canvas_limit, messages);
  // The canvas must be in place before `Draw` is built, because the drawing list is set up on it.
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
    // A stream that ends where a code byte would stand is a normal end of file; one that ends
    // further into a record is a failed read.
    if (!stream.read_u8(byte)) {
      d.list.flush();
      return 1;
    }
    if (!draw_record(d, byte)) {
      // Flushed on failure too, so that the records before the broken one reach the canvas.
      d.list.flush();
      return 0;
    }
  }
}

// Needs a drawing that has a canvas, since the optional is dereferenced unchecked.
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
  // Works in 64 bits and adds half the divisor to round: 640 columns with pixels 6 wide and 5 high
  // give (7680 + 5) / 10 = 768, and the height stays as it is. Equal sides change nothing.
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
    std::string error;
    written = write_picture(*drawing.canvas, target, width, height, error);
    if (!written) out.error("Cannot write picture file " + target + ": " + error + "\n");
  }
  if (!whole) out.error(kReadErrorMessage);
  return whole && written ? 0 : 1;
}

}  // namespace tavrek

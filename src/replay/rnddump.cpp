#include "replay/rnddump.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace tavrek {

namespace {

struct Module {
  bool read_error = false;
} state;

struct Vertex {
  std::int16_t x;
  std::int16_t y;
};

// One dump of a record stream: the fields every record reads and prints, the running maxima,
// and room for the vertices and shade values of the polygon at hand. That room grows to the
// largest polygon met, which an int16 count bounds, never with the length of the file.
struct Dump {
  Dump(RndStream& stream, Printer& printer) : in(stream), out(printer) {}

  RndStream& in;
  Printer& out;
  int file_level = 0;
  int max_x = 0;
  int max_y = 0;
  std::vector<Vertex> vertices;
  std::vector<double> shades;
};

// Reads `n` vertices (none when n is not positive) and raises Max X and Max Y by them.
bool read_vertices(Dump& d, int n) {
  std::size_t count = static_cast<std::size_t>(std::max(n, 0));
  if (d.vertices.size() < count) d.vertices.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    Vertex& v = d.vertices[i];
    if (!d.in.read_i16(v.x) || !d.in.read_i16(v.y)) return false;
    if (v.x > d.max_x) d.max_x = v.x;
    if (v.y > d.max_y) d.max_y = v.y;
  }
  return true;
}

bool play_cmap_entry(Dump& d) {
  std::int16_t index, r, g, b;
  if (!d.in.read_i16(index) || !d.in.read_i16(r) || !d.in.read_i16(g) || !d.in.read_i16(b)) {
    return false;
  }
  Printer& out = d.out;
  out.text("index=");
  out.num(index);
  out.text(" rgb=");
  out.num(r);
  out.ch(',');
  out.num(g);
  out.ch(',');
  out.num(b);
  out.ch('\n');
  return true;
}

bool play_poly(Dump& d) {
  std::uint16_t flags;
  std::int16_t colour, ecolour, n;
  if (!d.in.read_u16(flags) || !d.in.read_i16(colour) || !d.in.read_i16(ecolour) ||
      !d.in.read_i16(n) || !read_vertices(d, n)) {
    return false;
  }
  Printer& out = d.out;
  out.text("RDPOLY: polygon\n flags=");
  out.unum(flags);
  out.text(" colour=");
  out.num(colour);
  out.text(" ecolour=");
  out.num(ecolour);
  out.text("  number of vertices=");
  out.num(n);
  out.ch('\n');
  for (int i = 0; i < n; ++i) {
    out.num(d.vertices[i].x);
    out.ch(',');
    out.num(d.vertices[i].y);
    out.ch(' ');
  }
  out.ch('\n');
  return true;
}

bool play_crange(Dump& d) {
  double min, max, r, g, b;
  std::int16_t stretch;
  double amb = kDefaultAmb;
  if (!d.in.read_f64(min) || !d.in.read_f64(max) || !d.in.read_i16(stretch) || !d.in.read_f64(r) ||
      !d.in.read_f64(g) || !d.in.read_f64(b)) {
    return false;
  }
  if (d.file_level >= 4 && !d.in.read_f64(amb)) return false;
  Printer& out = d.out;
  out.text("RDCRANGE: continuous color range\namb=");
  out.g5(amb);
  out.text(" min,max=");
  out.g5(min);
  out.ch(',');
  out.g5(max);
  out.text(", stretch=");
  out.num(stretch);
  out.text("\nrgb=");
  out.g5(r);
  out.ch(',');
  out.g5(g);
  out.ch(',');
  out.g5(b);
  out.ch('\n');
  return true;
}

bool play_cpoly(Dump& d) {
  std::uint16_t flags;
  double colour[3], ecolour[3], shade_factor;
  std::int16_t n;
  if (!d.in.read_u16(flags) || !d.in.read_f64(colour[0]) || !d.in.read_f64(colour[1]) ||
      !d.in.read_f64(colour[2]) || !d.in.read_f64(ecolour[0]) || !d.in.read_f64(ecolour[1]) ||
      !d.in.read_f64(ecolour[2]) || !d.in.read_f64(shade_factor) || !d.in.read_i16(n) ||
      !read_vertices(d, n)) {
    return false;
  }
  bool shaded = (flags & kShadeFlag) != 0;
  if (shaded) {
    std::size_t count = static_cast<std::size_t>(std::max<int>(n, 0));
    if (d.shades.size() < count) d.shades.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      if (!d.in.read_f64(d.shades[i])) return false;
    }
  }
  Printer& out = d.out;
  out.text("RDCPOLY: continuous colour polygon\nflags=");
  out.unum(flags);
  out.text(" colour rgb=");
  out.g5(colour[0]);
  out.ch(',');
  out.g5(colour[1]);
  out.ch(',');
  out.g5(colour[2]);
  out.text(" ecolour rgb=");
  out.g5(ecolour[0]);
  out.ch(',');
  out.g5(ecolour[1]);
  out.ch(',');
  out.g5(ecolour[2]);
  out.text("\nshade factor=");
  out.g5(shade_factor);
  out.text(" number of vertices=");
  out.num(n);
  out.ch('\n');
  for (int i = 0; i < n; ++i) {
    out.num(d.vertices[i].x);
    out.ch(',');
    out.num(d.vertices[i].y);
    if (shaded) {
      out.ch(',');
      out.g5(d.shades[i]);
    }
    out.ch(' ');
  }
  out.ch('\n');
  return true;
}

bool play_packet(Dump& d) {
  std::int16_t x, y, repeat, length;
  if (!d.in.read_i16(x) || !d.in.read_i16(y) || !d.in.read_i16(repeat) || !d.in.read_i16(length)) {
    return false;
  }
  // A read of the pixel data fails for a length of 0 or below; any positive length
  // is read past whole, also beyond 4000 bytes.
  if (length <= 0 || !d.in.skip(static_cast<std::size_t>(length))) return false;
  Printer& out = d.out;
  out.text("Packets: At\tx=");
  out.num(x);
  out.text(",\ty=");
  out.num(y);
  out.text("\tpixel data ");
  out.num(length);
  out.text(" bytes is repeated ");
  out.num(repeat);
  out.text(" times\n");
  return true;
}

// Reads one record behind its code byte and prints it; false after a failed read.
bool play_record(Dump& d, std::uint8_t byte) {
  switch (byte) {
    case kClear:
      d.out.text("RDCLEAR: clear screen\n");
      return true;
    case kCmapBegin:
      d.out.text("RDCMAPB: begin color map\n");
      return true;
    case kCmapEntry:
      return play_cmap_entry(d);
    case kCmapEnd:
      d.out.text("RDCMAPE: End color map\n");
      return true;
    case kPoly:
      return play_poly(d);
    case kCrange:
      return play_crange(d);
    case kCpoly:
      return play_cpoly(d);
    case kPacket:
      return play_packet(d);
    default:
      report_unknown_record(d.out, byte);
      return true;
  }
}

// Reads the writer string (when the header has the writer mark) and the device parameters and
// prints them; false after a failed read.
bool play_device(Dump& d, const Header& header) {
  Printer& out = d.out;
  Writer writer;
  if (!read_writer(d.in, header, writer)) return false;
  if (has_writer(header)) {
    // A text with no NUL in its 70 bytes is printed whole and no further.
    out.text("Written by:\n");
    out.text(writer.text());
    out.ch('\n');
  }
  Device dev;
  if (!read_device(d.in, dev)) return false;
  d.file_level = dev.level;

  out.text("Type=");
  out.num(dev.type);
  out.text(" File level=");
  out.num(dev.level);
  out.text("\nDevice parameters:\nxdots,ydots=");
  out.num(dev.xdots);
  out.ch(',');
  out.num(dev.ydots);
  out.text(" number of colors=");
  out.num(dev.colors);
  out.text("\n        maxintensity=");
  out.num(dev.maxintensity);
  out.text(" number of shades=");
  out.num(dev.shades);
  out.text(" pixel width,height =");
  out.num(dev.pixel_width);
  out.ch(',');
  out.num(dev.pixel_height);
  out.text("\n\nSHADERDFILE=");
  for (int v :
       {dev.xdots, dev.ydots, dev.pixel_width, dev.pixel_height, dev.colors, dev.maxintensity}) {
    out.num(v);
    out.ch(',');
  }
  out.num(dev.shades);
  out.text("\n\n");
  return true;
}

}  // namespace

bool read_error() {
  return state.read_error;
}
void clear_read_error() {
  state.read_error = false;
}

int play_new_rnd(RndStream& stream, const Header& header, Printer& out) {
  Dump d(stream, out);
  if (!play_device(d, header)) {
    state.read_error = true;
    return 0;
  }
  for (;;) {
    std::uint8_t byte;
    if (!stream.read_u8(byte)) {
      out.text("\nMax X,Y = ");
      out.num(d.max_x);
      out.ch(',');
      out.num(d.max_y);
      out.ch('\n');
      return 1;
    }
    if (!play_record(d, byte)) {
      state.read_error = true;
      return 0;
    }
  }
}

void report_unknown_record(Printer& out, std::uint8_t byte) {
  std::string message = "Unknown record code ";
  message += std::to_string(byte + kRecordCodeBase);
  message += '\n';
  out.error(message);
}

bool read_header(RndStream& stream, Header& header, Printer& out) {
  if (!stream.read_bytes(header.data(), header.size())) {
    out.error("Error reading replay file header.");
    return false;
  }
  if (std::memcmp(header.data(), kMagic.data(), kMagic.size()) != 0) {
    out.error("Not a rendering file, or old incompatible format.");
    return false;
  }
  return true;
}

void report_cannot_open(Printer& out, std::string_view name) {
  std::string message = "Cannot open rendering replay file:\n";
  message += name;
  out.error(message);
}

std::string replay_path(std::string_view name) {
  std::string path(name);
  path += ".rnd";
  if (!name.ends_with(".rnd")) return path;
  std::error_code ec;
  if (std::filesystem::exists(path, ec) || ec) return path;
  const std::string plain(name);
  if (std::filesystem::exists(plain, ec) && !std::filesystem::is_directory(plain, ec)) return plain;
  return path;
}

int replay_stream(RndStream& stream, Printer& out) {
  clear_read_error();
  Header header;
  if (!read_header(stream, header, out)) return 0;
  int result = play_new_rnd(stream, header, out);
  if (state.read_error) out.error(kReadErrorMessage);
  return result;
}

int replay(std::string_view name, Printer& out) {
  clear_read_error();
  FileSource file(replay_path(name));
  if (!file.is_open()) {
    report_cannot_open(out, name);
    return 0;
  }
  RndStream stream(file);
  return replay_stream(stream, out);
}

}  // namespace tavrek

#include "replay/rnddump.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace tavrek {

namespace {

struct Module {
  bool read_error = false;
} state;

constexpr std::size_t kWriterSize = 70;
constexpr double kDefaultAmb = 0.3;  // RDCRANGE of a file level below 4

enum RecordByte : std::uint8_t {
  kClear = 6,
  kCmapBegin = 7,
  kCmapEntry = 8,
  kCmapEnd = 9,
  kPoly = 10,
  kCrange = 12,
  kCpoly = 13,
  kPacket = 14,
};

constexpr int kRecordCodeBase = 2000;
constexpr std::uint16_t kShadeFlag = 0x10;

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

void report_unknown(Dump& d, std::uint8_t byte) {
  std::string message = "Unknown record code ";
  message += std::to_string(byte + kRecordCodeBase);
  message += '\n';
  d.out.error(message);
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
      report_unknown(d, byte);
      return true;
  }
}

// Reads the writer string (when the header has the writer mark) and the device parameters and
// prints them; false after a failed read.
bool play_device(Dump& d, const Header& header) {
  RndStream& in = d.in;
  Printer& out = d.out;
  if (header[27] == 'W') {
    std::uint8_t writer[kWriterSize];
    if (!in.read_bytes(writer, kWriterSize)) return false;
    // A text with no NUL in its 70 bytes is printed whole and no further.
    const void* nul = std::memchr(writer, 0, kWriterSize);
    std::size_t length =
        nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - writer)
            : kWriterSize;
    out.text("Written by:\n");
    out.text(std::string_view(reinterpret_cast<const char*>(writer), length));
    out.ch('\n');
  } else if (!in.seek(28)) {
    return false;
  }

  std::uint8_t type, level;
  std::int16_t xdots, ydots, colors, maxintensity, shades, pixel_height, pixel_width, unused;
  if (!in.read_u8(type) || !in.read_u8(level) || !in.read_i16(xdots) || !in.read_i16(ydots) ||
      !in.read_i16(colors) || !in.read_i16(maxintensity) || !in.read_i16(shades) ||
      !in.read_i16(pixel_height) || !in.read_i16(pixel_width) || !in.read_i16(unused)) {
    return false;
  }
  d.file_level = level;

  out.text("Type=");
  out.num(type);
  out.text(" File level=");
  out.num(level);
  out.text("\nDevice parameters:\nxdots,ydots=");
  out.num(xdots);
  out.ch(',');
  out.num(ydots);
  out.text(" number of colors=");
  out.num(colors);
  out.text("\n        maxintensity=");
  out.num(maxintensity);
  out.text(" number of shades=");
  out.num(shades);
  out.text(" pixel width,height =");
  out.num(pixel_width);
  out.ch(',');
  out.num(pixel_height);
  out.text("\n\nSHADERDFILE=");
  for (int v : {xdots, ydots, pixel_width, pixel_height, colors, maxintensity}) {
    out.num(v);
    out.ch(',');
  }
  out.num(shades);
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

int replay_stream(RndStream& stream, Printer& out) {
  clear_read_error();
  Header header;
  if (!stream.read_bytes(header.data(), header.size())) {
    out.error("Error reading replay file header.");
    return 0;
  }
  if (std::memcmp(header.data(), kMagic.data(), kMagic.size()) != 0) {
    out.error("Not a rendering file, or old incompatible format.");
    return 0;
  }
  int result = play_new_rnd(stream, header, out);
  if (state.read_error) out.error("Error reading rendering replay file.\n");
  return result;
}

int replay(std::string_view name, Printer& out) {
  clear_read_error();
  std::string path(name);
  path += ".rnd";
  FileSource file(path);
  if (!file.is_open()) {
    std::string message = "Cannot open rendering replay file:\n";
    message += name;
    out.error(message);
    return 0;
  }
  RndStream stream(file);
  return replay_stream(stream, out);
}

int tavrek_main(int argc, const char* const* argv, Printer& out) {
  static constexpr std::string_view kNoArgument = " Must include rnd file as argument \n";
  if (argc <= 1) {
    out.text(kNoArgument);
    return 0;
  }
  std::optional<std::string_view> name;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (!arg.empty() && arg[0] == '-') {
      // The only option is -?; any other, whatever its letter, is passed over.
      if (arg.size() > 1 && arg[1] == '?') {
        out.error("\nUsage: tavrek <render-filename>\n");
        return 0;
      }
      continue;
    }
    name = arg;  // the last name counts
  }
  // Options alone name no file: the program answers as it does to no argument at all.
  if (!name) {
    out.text(kNoArgument);
    return 0;
  }
  return replay(*name, out) == 1 ? 0 : 1;
}

}  // namespace tavrek

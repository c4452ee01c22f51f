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

// Room for a record's first lines: at most 105 bytes of text and 8 numbers of up to 12
// characters (%.5g at its longest, "-1.2345e-308"), with kNumberRoom behind them.
constexpr std::size_t kRecordRoom = 256;
// Room for a vertex: two 16-bit values, a shade value and 3 characters.
constexpr std::size_t kVertexRoom = 2 * 6 + 12 + 3 + kNumberRoom;

// One dump of a record stream: the running maxima, the file level, and room for a record's
// fields when the stream's buffer cannot hand them over in place. That room grows to the
// largest record met, which an int16 count bounds, never with the length of the file.
struct Dump {
  Dump(RndStream& stream, Printer& printer) : in(stream), out(printer) {}

  RndStream& in;
  Printer& out;
  int file_level = 0;
  int max_x = 0;
  int max_y = 0;
  std::vector<std::uint8_t> scratch;
};

// Prints the `count` vertices at `v` (with the shade value of each from `shades` when it is not
// null), each followed by a blank, and raises Max X and Max Y by them. The vertices go out in
// runs of up to kVertexRun under one room check.
void print_vertices(Dump& d, const std::uint8_t* v, std::size_t count, const std::uint8_t* shades) {
  constexpr std::size_t kVertexRun = 64;
  int max_x = d.max_x, max_y = d.max_y;
  for (std::size_t first = 0; first < count; first += kVertexRun) {
    const std::size_t last = std::min(count, first + kVertexRun);
    d.out.write((last - first) * kVertexRoom, [&](char* o) {
      for (std::size_t i = first; i < last; ++i) {
        const int x = load_i16(v + 4 * i), y = load_i16(v + 4 * i + 2);
        max_x = std::max(max_x, x);
        max_y = std::max(max_y, y);
        o = put_int(o, x);
        *o++ = ',';
        o = put_int(o, y);
        if (shades != nullptr) {
          *o++ = ',';
          o = put_g5(o, load_f64(shades + 8 * i));
        }
        *o++ = ' ';
      }
      return o;
    });
  }
  d.max_x = max_x;
  d.max_y = max_y;
}

bool play_cmap_entry(Dump& d) {
  const std::uint8_t* p = d.in.take(8, d.scratch);
  if (p == nullptr) return false;
  const int index = load_i16(p), r = load_i16(p + 2), g = load_i16(p + 4), b = load_i16(p + 6);
  d.out.write(kRecordRoom, [&](char* o) {
    o = put_text(o, "index=");
    o = put_int(o, index);
    o = put_text(o, " rgb=");
    o = put_int(o, r);
    *o++ = ',';
    o = put_int(o, g);
    *o++ = ',';
    o = put_int(o, b);
    *o++ = '\n';
    return o;
  });
  return true;
}

bool play_poly(Dump& d) {
  const std::uint8_t* p = d.in.take(8, d.scratch);
  if (p == nullptr) return false;
  const unsigned flags = load_u16(p);
  const int colour = load_i16(p + 2), ecolour = load_i16(p + 4), n = load_i16(p + 6);
  const std::size_t count = static_cast<std::size_t>(std::max(n, 0));
  const std::uint8_t* v = d.in.take(4 * count, d.scratch);
  if (v == nullptr) return false;
  d.out.write(kRecordRoom, [&](char* o) {
    o = put_text(o, "RDPOLY: polygon\n flags=");
    o = put_uint(o, flags);
    o = put_text(o, " colour=");
    o = put_int(o, colour);
    o = put_text(o, " ecolour=");
    o = put_int(o, ecolour);
    o = put_text(o, "  number of vertices=");
    o = put_int(o, n);
    *o++ = '\n';
    return o;
  });
  print_vertices(d, v, count, nullptr);
  d.out.ch('\n');
  return true;
}

bool play_crange(Dump& d) {
  // min, max, stretch, r, g, b and, from file level 4 on, amb.
  const std::size_t size = d.file_level >= 4 ? 50 : 42;
  const std::uint8_t* p = d.in.take(size, d.scratch);
  if (p == nullptr) return false;
  const double amb = size == 50 ? load_f64(p + 42) : kDefaultAmb;
  d.out.write(kRecordRoom, [&](char* o) {
    o = put_text(o, "RDCRANGE: continuous color range\namb=");
    o = put_g5(o, amb);
    o = put_text(o, " min,max=");
    o = put_g5(o, load_f64(p));
    *o++ = ',';
    o = put_g5(o, load_f64(p + 8));
    o = put_text(o, ", stretch=");
    o = put_int(o, load_i16(p + 16));
    o = put_text(o, "\nrgb=");
    o = put_g5(o, load_f64(p + 18));
    *o++ = ',';
    o = put_g5(o, load_f64(p + 26));
    *o++ = ',';
    o = put_g5(o, load_f64(p + 34));
    *o++ = '\n';
    return o;
  });
  return true;
}

bool play_cpoly(Dump& d) {
  // flags, colour rgb, ecolour rgb, shade factor, number of vertices.
  const std::uint8_t* p = d.in.take(60, d.scratch);
  if (p == nullptr) return false;
  const unsigned flags = load_u16(p);
  double f[7];  // colour rgb, ecolour rgb, shade factor
  for (int i = 0; i < 7; ++i) f[i] = load_f64(p + 2 + 8 * i);
  const int n = load_i16(p + 58);
  const bool shaded = (flags & kShadeFlag) != 0;
  const std::size_t count = static_cast<std::size_t>(std::max(n, 0));
  // The vertices, then the shade values of a shaded polygon.
  const std::uint8_t* v = d.in.take((shaded ? 12 : 4) * count, d.scratch);
  if (v == nullptr) return false;
  d.out.write(kRecordRoom, [&](char* o) {
    o = put_text(o, "RDCPOLY: continuous colour polygon\nflags=");
    o = put_uint(o, flags);
    o = put_text(o, " colour rgb=");
    o = put_g5(o, f[0]);
    *o++ = ',';
    o = put_g5(o, f[1]);
    *o++ = ',';
    o = put_g5(o, f[2]);
    o = put_text(o, " ecolour rgb=");
    o = put_g5(o, f[3]);
    *o++ = ',';
    o = put_g5(o, f[4]);
    *o++ = ',';
    o = put_g5(o, f[5]);
    o = put_text(o, "\nshade factor=");
    o = put_g5(o, f[6]);
    o = put_text(o, " number of vertices=");
    o = put_int(o, n);
    *o++ = '\n';
    return o;
  });
  print_vertices(d, v, count, shaded ? v + 4 * count : nullptr);
  d.out.ch('\n');
  return true;
}

bool play_packet(Dump& d) {
  const std::uint8_t* p = d.in.take(8, d.scratch);
  if (p == nullptr) return false;
  const int x = load_i16(p), y = load_i16(p + 2), repeat = load_i16(p + 4),
            length = load_i16(p + 6);
  // A read of the pixel data fails for a length of 0 or below; any positive length
  // is read past whole, also beyond 4000 bytes.
  if (length <= 0 || !d.in.skip(static_cast<std::size_t>(length))) return false;
  d.out.write(kRecordRoom, [&](char* o) {
    o = put_text(o, "Packets: At\tx=");
    o = put_int(o, x);
    o = put_text(o, ",\ty=");
    o = put_int(o, y);
    o = put_text(o, "\tpixel data ");
    o = put_int(o, length);
    o = put_text(o, " bytes is repeated ");
    o = put_int(o, repeat);
    o = put_text(o, " times\n");
    return o;
  });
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

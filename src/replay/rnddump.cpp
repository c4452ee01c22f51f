#include "replay/rnddump.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace tavrek {

namespace {

// True when `name` ends in ".rnd" in any case (ASCII letters alone).
bool ends_with_rnd(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view end = name.substr(name.size() - 4);
  return end[0] == '.' && (end[1] | 0x20) == 'r' && (end[2] | 0x20) == 'n' &&
         (end[3] | 0x20) == 'd';
}

// Room for a record's first lines: at most 105 bytes of text and 8 numbers of up to 12
// characters (%.5g at its longest, "-1.2345e-308"), with kNumberRoom behind them.
constexpr std::size_t kRecordRoom = 256;
// Room for a vertex: two 16-bit values, a shade value and 3 characters.
constexpr std::size_t kVertexRoom = 2 * 6 + 12 + 3 + kNumberRoom;

// One dump of a record stream: the running maxima, the file level, the read-error flag, and
// room for a record's fields when the stream's buffer cannot hand them over in place. That room
// grows to the largest record met, which an int16 count bounds, never with the length of the
// file.
struct Dump {
  Dump(RndStream& stream, Printer& printer) : in(stream), out(printer) {}

  RndStream& in;
  Printer& out;
  bool read_error = false;  // set by a failed read, which ends the dump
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

// Three values as "%.5g,%.5g,%.5g".
char* put_g5_triple(char* o, const double (&v)[3]) {
  o = put_g5(o, v[0]);
  *o++ = ',';
  o = put_g5(o, v[1]);
  *o++ = ',';
  return put_g5(o, v[2]);
}

bool play_cmap_entry(Dump& d) {
  CmapEntry e;
  if (!take_cmap_entry(d.in, d.scratch, e)) return false;
  d.out.write(kRecordRoom, [&](char* o) {
    o = put_text(o, "index=");
    o = put_int(o, e.index);
    o = put_text(o, " rgb=");
    o = put_int(o, e.r);
    *o++ = ',';
    o = put_int(o, e.g);
    *o++ = ',';
    o = put_int(o, e.b);
    *o++ = '\n';
    return o;
  });
  return true;
}

bool play_poly(Dump& d) {
  Poly poly;
  if (!take_poly(d.in, d.scratch, poly)) return false;
  d.out.write(kRecordRoom, [&](char* o) {
    o = put_text(o, "RDPOLY: polygon\n flags=");
    o = put_uint(o, poly.flags);
    o = put_text(o, " colour=");
    o = put_int(o, poly.colour);
    o = put_text(o, " ecolour=");
    o = put_int(o, poly.ecolour);
    o = put_text(o, "  number of vertices=");
    o = put_int(o, poly.n);
    *o++ = '\n';
    return o;
  });
  print_vertices(d, poly.vertices, poly.count, nullptr);
  d.out.ch('\n');
  return true;
}

bool play_crange(Dump& d) {
  Crange c;
  if (!take_crange(d.in, d.scratch, d.file_level, c)) return false;
  d.out.write(kRecordRoom, [&](char* o) {
    o = put_text(o, "RDCRANGE: continuous color range\namb=");
    o = put_g5(o, c.amb);
    o = put_text(o, " min,max=");
    o = put_g5(o, c.min);
    *o++ = ',';
    o = put_g5(o, c.max);
    o = put_text(o, ", stretch=");
    o = put_int(o, c.stretch);
    o = put_text(o, "\nrgb=");
    o = put_g5(o, c.r);
    *o++ = ',';
    o = put_g5(o, c.g);
    *o++ = ',';
    o = put_g5(o, c.b);
    *o++ = '\n';
    return o;
  });
  return true;
}

bool play_cpoly(Dump& d) {
  Cpoly poly;
  if (!take_cpoly(d.in, d.scratch, poly)) return false;
  d.out.write(kRecordRoom, [&](char* o) {
    o = put_text(o, "RDCPOLY: continuous colour polygon\nflags=");
    o = put_uint(o, poly.flags);
    o = put_text(o, " colour rgb=");
    o = put_g5_triple(o, poly.colour);
    o = put_text(o, " ecolour rgb=");
    o = put_g5_triple(o, poly.ecolour);
    o = put_text(o, "\nshade factor=");
    o = put_g5(o, poly.shade_factor);
    o = put_text(o, " number of vertices=");
    o = put_int(o, poly.n);
    *o++ = '\n';
    return o;
  });
  print_vertices(d, poly.vertices, poly.count, poly.shades);
  d.out.ch('\n');
  return true;
}

bool play_packet(Dump& d) {
  // Any positive length of pixel data is read past whole, also beyond 4000 bytes.
  Packet packet;
  if (!take_packet(d.in, d.scratch, packet) ||
      !d.in.skip(static_cast<std::size_t>(packet.length))) {
    return false;
  }
  d.out.write(kRecordRoom, [&](char* o) {
    o = put_text(o, "Packets: At\tx=");
    o = put_int(o, packet.x);
    o = put_text(o, ",\ty=");
    o = put_int(o, packet.y);
    o = put_text(o, "\tpixel data ");
    o = put_int(o, packet.length);
    o = put_text(o, " bytes is repeated ");
    o = put_int(o, packet.repeat);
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

int play_new_rnd(RndStream& stream, const Header& header, Printer& out) {
  Dump d(stream, out);
  if (!play_device(d, header)) {
    d.read_error = true;
  } else {
    std::uint8_t byte;
    while (stream.read_u8(byte)) {
      if (!play_record(d, byte)) {
        d.read_error = true;
        break;
      }
    }
  }
  if (d.read_error) return 0;
  out.text("\nMax X,Y = ");
  out.num(d.max_x);
  out.ch(',');
  out.num(d.max_y);
  out.ch('\n');
  return 1;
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
  if (!ends_with_rnd(name)) return path;
  std::error_code ec;
  if (std::filesystem::exists(path, ec) || ec) return path;
  const std::string plain(name);
  if (std::filesystem::exists(plain, ec) && !std::filesystem::is_directory(plain, ec)) return plain;
  return path;
}

int replay_stream(RndStream& stream, Printer& out) {
  Header header;
  if (!read_header(stream, header, out)) return 0;
  const int result = play_new_rnd(stream, header, out);
  if (result == 0) out.error(kReadErrorMessage);
  return result;
}

int replay(std::string_view name, Printer& out) {
  FileSource file(replay_path(name));
  if (!file.is_open()) {
    report_cannot_open(out, name);
    return 0;
  }
  RndStream stream(file);
  return replay_stream(stream, out);
}

}  // namespace tavrek

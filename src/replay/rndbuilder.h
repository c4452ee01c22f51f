// Builds ".rnd" replay files byte by byte (little-endian, as the replay format lays them out)
// together with the text the dumper must print for them, for the tests, the examples and the
// fuzz seeds; tavrek does not use it. The expected text is made with printf and the dumper's
// documented format strings, independently of the dumper.
#pragma once

#include <bit>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace rnd {

inline const std::string kMagic = "Corvantix Rendering Slide\r\n";
inline const std::string kReadError = "Error reading rendering replay file.\n";

// printf into a std::string.
inline std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string fmt(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  va_list ap2;
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, format, ap);
  va_end(ap);
  std::string s(static_cast<std::size_t>(n), '\0');
  std::vsnprintf(s.data(), s.size() + 1, format, ap2);
  va_end(ap2);
  return s;
}

// Little-endian packing.
class Bytes {
 public:
  Bytes& u8(int v) {
    s_ += static_cast<char>(v & 0xff);
    return *this;
  }
  Bytes& i16(int v) { return u16(static_cast<unsigned>(v) & 0xffffu); }
  Bytes& u16(unsigned v) {
    s_ += static_cast<char>(v & 0xff);
    s_ += static_cast<char>((v >> 8) & 0xff);
    return *this;
  }
  Bytes& f64(double v) {
    auto u = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) s_ += static_cast<char>((u >> (8 * i)) & 0xff);
    return *this;
  }
  Bytes& raw(std::string_view b) {
    s_ += b;
    return *this;
  }
  const std::string& str() const { return s_; }
  operator std::string() const { return s_; }

 private:
  std::string s_;
};

struct Device {
  int type = 1;
  int level = 4;
  int xdots = 640;
  int ydots = 480;
  int colors = 256;
  int maxintensity = 255;
  int shades = 64;
  int pixel_height = 5;  // offset 12
  int pixel_width = 6;   // offset 14
  int unused = 0x7777;   // offset 16, read and not printed
};

inline std::string device_bytes(const Device& d) {
  return Bytes()
      .u8(d.type)
      .u8(d.level)
      .i16(d.xdots)
      .i16(d.ydots)
      .i16(d.colors)
      .i16(d.maxintensity)
      .i16(d.shades)
      .i16(d.pixel_height)
      .i16(d.pixel_width)
      .i16(d.unused);
}

inline std::string device_text(const Device& d) {
  return fmt("Type=%d File level=%d\n", d.type, d.level) +
         fmt("Device parameters:\nxdots,ydots=%d,%d number of colors=%d\n        maxintensity=%d "
             "number of shades=%d pixel width,height =%d,%d\n\n",
             d.xdots, d.ydots, d.colors, d.maxintensity, d.shades, d.pixel_width, d.pixel_height) +
         fmt("SHADERDFILE=%d,%d,%d,%d,%d,%d,%d\n\n", d.xdots, d.ydots, d.pixel_width,
             d.pixel_height, d.colors, d.maxintensity, d.shades);
}

// A file's start: the 40-byte header, the writer string when there is one, and the device
// parameters; with the text they print.
struct Start {
  std::string bytes;
  std::string text;
  // With the writer mark: the offset behind the writer string and the text it prints alone.
  std::size_t writer_end = 0;
  std::string writer_text;
};

// With the writer mark: `writer` is padded with NULs (or cut) to 70 bytes.
inline Start start_with_writer(std::string_view writer, const Device& d = {}) {
  std::string w(writer.substr(0, 70));
  std::string printed = w.substr(0, w.find('\0'));
  w.resize(70, '\0');
  Start s;
  s.bytes = kMagic + "W" + std::string(12, '\x5a') + w + device_bytes(d);
  s.writer_end = 110;
  s.writer_text = "Written by:\n" + printed + "\n";
  s.text = s.writer_text + device_text(d);
  return s;
}

// Without it: the device parameters start at offset 28, inside the 40-byte header.
inline Start start_without_writer(const Device& d = {}, char mark = 'w') {
  Start s;
  s.bytes = kMagic + std::string(1, mark) + device_bytes(d);
  s.text = device_text(d);
  return s;
}

struct Vertex {
  int x;
  int y;
};

// One record: its bytes, the text it prints, and its vertices (for Max X,Y).
struct Record {
  std::string bytes;
  std::string text;
  std::vector<Vertex> vertices;
};

inline Record clear() {
  return {Bytes().u8(6), "RDCLEAR: clear screen\n", {}};
}
inline Record cmap_begin() {
  return {Bytes().u8(7), "RDCMAPB: begin color map\n", {}};
}
inline Record cmap_end() {
  return {Bytes().u8(9), "RDCMAPE: End color map\n", {}};
}
inline Record cmap_entry(int index, int r, int g, int b) {
  return {Bytes().u8(8).i16(index).i16(r).i16(g).i16(b),
          fmt("index=%d rgb=%d,%d,%d\n", index, r, g, b),
          {}};
}

// `n` is the vertex count written; by default the number of vertices given.
inline Record poly(unsigned flags, int colour, int ecolour, const std::vector<Vertex>& v,
                   int n = -32768 - 1) {
  if (n < -32768) n = static_cast<int>(v.size());
  Bytes b;
  b.u8(10).u16(flags).i16(colour).i16(ecolour).i16(n);
  std::string text = fmt("RDPOLY: polygon\n flags=%u colour=%d ecolour=%d  number of vertices=%d\n",
                         flags, colour, ecolour, n);
  for (const Vertex& p : v) {
    b.i16(p.x).i16(p.y);
    text += fmt("%d,%d ", p.x, p.y);
  }
  return {b, text + "\n", v};
}

// `amb` is written only when `level` is 4 or more.
inline Record crange(int level, double min, double max, int stretch, double r, double g, double b,
                     double amb) {
  Bytes bytes;
  bytes.u8(12).f64(min).f64(max).i16(stretch).f64(r).f64(g).f64(b);
  if (level >= 4) bytes.f64(amb);
  double printed_amb = level >= 4 ? amb : 0.3;
  return {bytes,
          fmt("RDCRANGE: continuous color range\namb=%.5g min,max=%.5g,%.5g, stretch=%d\n"
              "rgb=%.5g,%.5g,%.5g\n",
              printed_amb, min, max, stretch, r, g, b),
          {}};
}

// Shade values are written (one per vertex) only when flags has bit 0x10.
inline Record cpoly(unsigned flags, const double (&c)[3], const double (&e)[3], double shade_factor,
                    const std::vector<Vertex>& v, const std::vector<double>& shades = {},
                    int n = -32768 - 1) {
  if (n < -32768) n = static_cast<int>(v.size());
  bool shaded = (flags & 0x10) != 0;
  Bytes b;
  b.u8(13).u16(flags);
  for (double x : c) b.f64(x);
  for (double x : e) b.f64(x);
  b.f64(shade_factor).i16(n);
  for (const Vertex& p : v) b.i16(p.x).i16(p.y);
  if (shaded) {
    for (double s : shades) b.f64(s);
  }
  std::string text =
      fmt("RDCPOLY: continuous colour polygon\nflags=%u colour rgb=%.5g,%.5g,%.5g ecolour "
          "rgb=%.5g,%.5g,%.5g\nshade factor=%.5g number of vertices=%d\n",
          flags, c[0], c[1], c[2], e[0], e[1], e[2], shade_factor, n);
  for (std::size_t i = 0; i < v.size(); ++i) {
    text += shaded ? fmt("%d,%d,%.5g ", v[i].x, v[i].y, shades[i]) : fmt("%d,%d ", v[i].x, v[i].y);
  }
  return {b, text + "\n", v};
}

// `data` bytes follow when `length` is positive (as many as given).
inline Record packet(int x, int y, int repeat, int length, const std::string& data) {
  return {Bytes().u8(14).i16(x).i16(y).i16(repeat).i16(length).raw(data),
          fmt("Packets: At\tx=%d,\ty=%d\tpixel data %d bytes is repeated %d times\n", x, y, length,
              repeat),
          {}};
}

inline std::string max_text(int x, int y) {
  return fmt("\nMax X,Y = %d,%d\n", x, y);
}

// A whole file: a start and records, with the complete dump expected for it.
struct File {
  Start start;
  std::vector<Record> records;

  std::string bytes() const {
    std::string s = start.bytes;
    for (const Record& r : records) s += r.bytes;
    return s;
  }
  // The text of the start and of the first `count` records.
  std::string text_through(std::size_t count) const {
    std::string s = start.text;
    for (std::size_t i = 0; i < count && i < records.size(); ++i) s += records[i].text;
    return s;
  }
  std::string max_through(std::size_t count) const {
    int mx = 0, my = 0;
    for (std::size_t i = 0; i < count && i < records.size(); ++i) {
      for (const Vertex& v : records[i].vertices) {
        if (v.x > mx) mx = v.x;
        if (v.y > my) my = v.y;
      }
    }
    return max_text(mx, my);
  }
  std::string dump() const { return text_through(records.size()) + max_through(records.size()); }

  struct Outcome {
    std::string out;
    std::string err;
    int status;
  };
  // What the program does with the first `length` bytes of the file (records of known codes).
  Outcome cut_at(std::size_t length) const {
    if (length < 40) return {"", "Error reading replay file header.", 1};
    std::size_t pos = start.bytes.size();
    if (length < pos) {
      bool writer_read = start.writer_end != 0 && length >= start.writer_end;
      return {writer_read ? start.writer_text : "", kReadError, 1};
    }
    for (std::size_t k = 0;; ++k) {
      if (length == pos) return {text_through(k) + max_through(k), "", 0};
      pos += records[k].bytes.size();
      if (length < pos) return {text_through(k), kReadError, 1};
    }
  }
};

}  // namespace rnd

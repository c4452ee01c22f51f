// The layout of a replay file, shared by the dump and the picture: the header, the writer
// string, the device parameters and the code bytes of the records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "replay/rndin.h"

namespace tavrek {

inline constexpr std::size_t kHeaderSize = 40;
inline constexpr std::string_view kMagic = "Corvantix Rendering Slide\r\n";  // 27 bytes

using Header = std::array<std::uint8_t, kHeaderSize>;

inline constexpr std::size_t kWriterSize = 70;
inline constexpr double kDefaultAmb = 0.3;  // RDCRANGE of a file level below 4
inline constexpr int kRecordCodeBase = 2000;
inline constexpr std::uint16_t kShadeFlag = 0x10;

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

// The 70 bytes behind the header of a file with the writer mark.
struct Writer {
  std::array<std::uint8_t, kWriterSize> bytes;
  // The text up to its first NUL, or all 70 bytes when there is none.
  std::string_view text() const;
};

struct Device {
  std::uint8_t type;
  std::uint8_t level;
  std::int16_t xdots;
  std::int16_t ydots;
  std::int16_t colors;
  std::int16_t maxintensity;
  std::int16_t shades;
  std::int16_t pixel_height;
  std::int16_t pixel_width;
  std::int16_t unused;
};

inline bool has_writer(const Header& header) {
  return header[27] == 'W';
}

// With `stream` behind the header: reads the writer string of a file with the writer mark, or
// goes back to offset 28 in one without it; false after a failed read.
bool read_writer(RndStream& stream, const Header& header, Writer& writer);

// Reads the ten device-parameter fields; false after a failed read.
bool read_device(RndStream& stream, Device& device);

// The records behind their code bytes, as the dump and the picture read them. Each take_ reads
// a record's fixed part and then its variable part through `stream.take`, with `scratch` for a
// piece the stream's buffer does not hold; false after a failed read. The pointers into the
// vertices (4 bytes each: x, y) and shade values (8 bytes each) stay valid until the next read.

struct CmapEntry {
  int index, r, g, b;
};

inline bool take_cmap_entry(RndStream& stream, std::vector<std::uint8_t>& scratch, CmapEntry& e) {
  const std::uint8_t* p = stream.take(8, scratch);
  if (p == nullptr) return false;
  e = {load_i16(p), load_i16(p + 2), load_i16(p + 4), load_i16(p + 6)};
  return true;
}

struct Poly {
  unsigned flags;
  int colour, ecolour;
  int n;              // the number of vertices as the file gives it
  std::size_t count;  // the vertices read: n, or none when n is not positive
  const std::uint8_t* vertices;
};

inline bool take_poly(RndStream& stream, std::vector<std::uint8_t>& scratch, Poly& poly) {
  const std::uint8_t* p = stream.take(8, scratch);
  if (p == nullptr) return false;
  poly.flags = load_u16(p);
  poly.colour = load_i16(p + 2);
  poly.ecolour = load_i16(p + 4);
  poly.n = load_i16(p + 6);
  poly.count = static_cast<std::size_t>(poly.n > 0 ? poly.n : 0);
  poly.vertices = stream.take(4 * poly.count, scratch);
  return poly.vertices != nullptr;
}

struct Crange {
  double min, max;
  int stretch;
  double r, g, b;
  double amb;  // kDefaultAmb below file level 4, which does not store it
};

inline bool take_crange(RndStream& stream, std::vector<std::uint8_t>& scratch, int file_level,
                        Crange& c) {
  const std::size_t size = file_level >= 4 ? 50 : 42;
  const std::uint8_t* p = stream.take(size, scratch);
  if (p == nullptr) return false;
  c = {load_f64(p),
       load_f64(p + 8),
       load_i16(p + 16),
       load_f64(p + 18),
       load_f64(p + 26),
       load_f64(p + 34),
       size == 50 ? load_f64(p + 42) : kDefaultAmb};
  return true;
}

struct Cpoly {
  unsigned flags;
  double colour[3];
  double ecolour[3];
  double shade_factor;
  int n;              // the number of vertices as the file gives it
  std::size_t count;  // the vertices read: n, or none when n is not positive
  bool shaded;        // the shade flag: a shade value follows the vertices for each
  const std::uint8_t* vertices;
  const std::uint8_t* shades;  // nullptr when not shaded
};

inline bool take_cpoly(RndStream& stream, std::vector<std::uint8_t>& scratch, Cpoly& poly) {
  const std::uint8_t* p = stream.take(60, scratch);
  if (p == nullptr) return false;
  poly.flags = load_u16(p);
  for (int i = 0; i < 3; ++i) {
    poly.colour[i] = load_f64(p + 2 + 8 * i);
    poly.ecolour[i] = load_f64(p + 26 + 8 * i);
  }
  poly.shade_factor = load_f64(p + 50);
  poly.n = load_i16(p + 58);
  poly.count = static_cast<std::size_t>(poly.n > 0 ? poly.n : 0);
  poly.shaded = (poly.flags & kShadeFlag) != 0;
  const std::uint8_t* v = stream.take((poly.shaded ? 12 : 4) * poly.count, scratch);
  if (v == nullptr) return false;
  poly.vertices = v;
  poly.shades = poly.shaded ? v + 4 * poly.count : nullptr;
  return true;
}

// The fixed part of a pixel packet; its `length` bytes of pixel data follow, which the caller
// reads or passes over. A length of 0 or below is a failed read.
struct Packet {
  int x, y, repeat, length;
};

inline bool take_packet(RndStream& stream, std::vector<std::uint8_t>& scratch, Packet& packet) {
  const std::uint8_t* p = stream.take(8, scratch);
  if (p == nullptr) return false;
  packet = {load_i16(p), load_i16(p + 2), load_i16(p + 4), load_i16(p + 6)};
  return packet.length > 0;
}

}  // namespace tavrek

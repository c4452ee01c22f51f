// The layout of a replay file, shared by the dump and the picture: the header, the writer
// string, the device parameters and the code bytes of the records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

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

}  // namespace tavrek

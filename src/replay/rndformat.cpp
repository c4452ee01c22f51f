/*
 * Reads the writer text and the device fields through RndStream, passing a failed read on as
 * false; the fields are read one by one, so struct padding plays no part.
 */
#include "replay/rndformat.h"

#include <cstring>

namespace tavrek {

std::string_view Writer::text() const {
  const void* nul = std::memchr(bytes.data(), 0, bytes.size());
  std::size_t length =
      nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - bytes.data())
          : bytes.size();
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), length);
}

bool read_writer(RndStream& stream, const Header& header, Writer& writer) {
  if (has_writer(header)) return stream.read_bytes(writer.bytes.data(), writer.bytes.size());
  // Without the mark, the 40-byte header read ran 12 bytes too far; with it, the stream ends at
  // 110.
  return stream.seek(28);
}

bool read_device(RndStream& in, Device& d) {
  return in.read_u8(d.type) && in.read_u8(d.level) && in.read_i16(d.xdots) &&
         in.read_i16(d.ydots) && in.read_i16(d.colors) && in.read_i16(d.maxintensity) &&
         in.read_i16(d.shades) && in.read_i16(d.pixel_height) && in.read_i16(d.pixel_width) &&
         in.read_i16(d.unused);
}

}  // namespace tavrek

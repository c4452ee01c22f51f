/*
 * Builds copies of texts in fresh storage and turns a failed allocation into an error that carries
 * the byte count asked for.
 */
#include "util/memory.h"

namespace util {

std::string copy_with_room(std::string_view s, std::size_t extra) {
  const std::size_t size = s.size() + extra + 5;
  try {
    std::string copy;
    copy.reserve(size);
    copy.assign(s);
    return copy;
  } catch (const std::bad_alloc&) {
    throw OutOfMemory(size);
  }
}

void store_text_growing(std::string& dst, std::string_view s) {
  dst = copy_with_room(s, 0);
}

}  // namespace util

// Copies of texts whose failure to get memory says how much was asked for.
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <string_view>

namespace util {

// Memory for a copy of `bytes` bytes could not be had. The program reports the size.
class OutOfMemory : public std::bad_alloc {
 public:
  explicit OutOfMemory(std::size_t bytes) : bytes_(bytes) {}
  std::size_t bytes() const { return bytes_; }
  const char* what() const noexcept override { return "out of memory"; }

 private:
  std::size_t bytes_;
};

// A copy of `s` with room for `extra` more bytes (length + extra + 5 bytes are asked for).
// Throws OutOfMemory with that size when they cannot be had.
std::string copy_with_room(std::string_view s, std::size_t extra);

// Makes `dst` a copy of `s`, in the storage `dst` has when it is large enough (no allocation
// for texts that keep their size from one use to the next). Throws OutOfMemory.
void store_text_growing(std::string& dst, std::string_view s);  // the part that allocates
inline void store_text(std::string& dst, std::string_view s) {
  if (s.size() > dst.capacity()) {
    store_text_growing(dst, s);
  } else {
    dst.clear();
    dst.append(s.data(), s.size());
  }
}

}  // namespace util

// libFuzzer target of the dump's number writers: each 8 bytes of the input as a double, written
// with %.5g by the dump's writer and by snprintf, and each 4 bytes as an int for %d and %u; any
// difference aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "replay/rndnum.h"

namespace {

template <class Put, class V>
void check(Put put, const char* format, V v) {
  char got[tavrek::kNumberRoom], want[64];
  const char* end = put(got, v);
  const int n = std::snprintf(want, sizeof want, format, v);
  if (end - got != n || std::memcmp(got, want, static_cast<std::size_t>(n)) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    double v;
    std::memcpy(&v, data + i, 8);
    check(tavrek::put_g5, "%.5g", v);
  }
  for (std::size_t i = 0; i + 4 <= size; i += 4) {
    std::int32_t v;
    std::memcpy(&v, data + i, 4);
    check(tavrek::put_int, "%d", v);
    check(tavrek::put_uint, "%u", static_cast<std::uint32_t>(v));
  }
  return 0;
}

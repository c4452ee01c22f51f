// Whether this build runs under AddressSanitizer, whose shadow memory does not fit under a
// limit of address space (ulimit -v): the tests that set one are skipped then.
#pragma once

namespace e2e {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace e2e

// Whether this build runs under AddressSanitizer: a harness whose size costs most there may
// run smaller in it, the release build running it whole (tests/README.md), and a bound on a
// process's peak memory holds only outside it (its shadow memory and quarantine double the
// peak).
#pragma once

namespace testsupport {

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

}  // namespace testsupport

#pragma once

// CORVANE_TSAN is defined in a build under ThreadSanitizer (gcc says so with __SANITIZE_THREAD__,
// clang through __has_feature).
#if defined(__SANITIZE_THREAD__)
#define CORVANE_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CORVANE_TSAN 1
#endif
#endif

// CORVANE_ASAN likewise under AddressSanitizer.
#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_ASAN 1
#endif
#endif

namespace testenv {

// Either sanitizer keeps a shadow of the memory a process touches (and AddressSanitizer holds freed
// blocks back a while), which counts in its resident memory: a test's bound on memory says nothing
// under it (the benchmarks and the plain build hold them).
#if defined(CORVANE_TSAN) || defined(CORVANE_ASAN)
inline constexpr bool kMemoryBoundsHold = false;
#else
inline constexpr bool kMemoryBoundsHold = true;
#endif

} // namespace testenv

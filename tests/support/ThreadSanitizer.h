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

namespace testenv {

// The sanitizer keeps a shadow of every byte a process touches, and counts in its resident memory:
// a test's bound on memory says nothing under it (the benchmarks and the plain build hold them).
#ifdef CORVANE_TSAN
inline constexpr bool kMemoryBoundsHold = false;
#else
inline constexpr bool kMemoryBoundsHold = true;
#endif

} // namespace testenv

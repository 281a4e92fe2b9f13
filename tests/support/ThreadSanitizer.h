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

#pragma once
// What one input costs at its peak in heap, counted by the sanitizer's allocation hooks: the bytes
// asked for, as the program asks for them. The size of the fuzzer's process is no measure of one
// input: AddressSanitizer keeps freed memory in its quarantine and its allocator holds on to what
// earlier inputs freed, so a worker grows to hundreds of megabytes on inputs that each cost a few.
//
// The limit follows from what opening a file of at most 16 MB may cost the program: under 100 MB,
// of which it holds about 50 MB of its own, so about 3 bytes for each byte of the file; and the
// few megabytes that a tag costs within the gate's limits whatever the file's size (50,000 pieces
// in TagLib, 4 MB of inflated frames measured), or FFmpeg's decoders of the 16 streams side by side
// the sound view lets through (4 to 6 MB of heap for WMA and Ogg): 16 MB. An input of a fuzzer's size that costs more
// than 16 MB and 3 bytes a byte is a shape that costs far more at 16 MB, or costs what it claims.
// It is reported where the allocation that crosses the line is made, and aborts (libFuzzer keeps
// it as a crash-* input).
#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace inputcost {

namespace detail {

inline std::atomic<long long> live{0}, start{0}, peak{0}, limit{0};
inline const char *what = "";
constexpr long long kFixed = 16ll << 20;
constexpr long long kPerByte = 3;
inline thread_local bool reporting = false;
// CORVANE_FUZZ_COST set: each input's cost is printed at its end, and none aborts
inline const bool weighing = std::getenv("CORVANE_FUZZ_COST") != nullptr;

inline void onMalloc(const volatile void *, size_t size)
{
    const long long now = live.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
    const long long grown = now - start.load();
    for (long long high = peak.load(); grown > high && !peak.compare_exchange_weak(high, grown);) {}
    const long long most = limit.load();
    if (most <= 0 || grown <= most || reporting || weighing)
        return;
    reporting = true;
    char line[256];
    const int n = std::snprintf(line, sizeof line,
                                "==%d== input cost: %lld MB of heap, more than %s of this size may (%lld MB); "
                                "the allocation that crossed the line:\n",
                                int(::getpid()), grown >> 20, what, most >> 20);
    if (n > 0)
        (void)!::write(2, line, size_t(n));
    __sanitizer_print_stack_trace();
    std::abort();
}

inline void onFree(const volatile void *p)
{
    if (p && __sanitizer_get_ownership(p))
        live.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(p)));
}

} // namespace detail

// Counts every allocation from now on, as the cost of `what` (a text of static storage).
inline void Watch(const char *what)
{
    detail::what = what;
    __sanitizer_install_malloc_and_free_hooks(detail::onMalloc, detail::onFree);
}

// An input of `bytes` starts: its cost counts from the heap as it stands.
inline void Begin(size_t bytes)
{
    detail::limit = detail::kFixed + detail::kPerByte * static_cast<long long>(bytes);
    detail::start = detail::live.load();
    detail::peak = 0;
}

// An input ends: with CORVANE_FUZZ_COST set, what it cost is printed (to weigh a finding, or the
// seeds, against the limit), with the process's own peak for the memory the hooks cannot tell
// from the heap they count (buffers asked for and never filled).
inline void End()
{
    if (!detail::weighing)
        return;
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::fprintf(stderr,
                 "input cost: %lld KB of heap at its peak (the limit: %lld KB); the process: %ld MB at its peak\n",
                 detail::peak.load() >> 10, detail::limit.load() >> 10, usage.ru_maxrss >> 10);
}

} // namespace inputcost

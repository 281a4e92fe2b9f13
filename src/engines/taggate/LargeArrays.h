#pragma once
// Arrays that may grow to tens of megabytes as a walk goes (the stretches of junk between an MP3
// file's frames, millions of them in a gigabyte): mapped in huge pages where the system gives them.
// Each 4 KB page of a fresh array costs a fault as the walk first writes it, which over a gigabyte
// of junk cost more than a quarter of the walk; a huge page costs one for 2 MB.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include <sys/mman.h>

namespace taggate {

template <typename T> struct LargeArrayAllocator {
    using value_type = T;
    // smaller arrays come from the heap as any other
    static constexpr size_t kLarge = size_t(4) << 20;
    static constexpr size_t kHugePage = size_t(2) << 20;

    LargeArrayAllocator() = default;
    template <typename U> LargeArrayAllocator(const LargeArrayAllocator<U> &) noexcept {}

    T *allocate(size_t n)
    {
        if (n > size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        const size_t bytes = n * sizeof(T);
        if (bytes < kLarge)
            return std::allocator<T>().allocate(n);
        // a huge page needs a start on its own boundary: a page's worth more is mapped, and what
        // stands before the boundary and after the array's last page is given back
        const size_t mapped = rounded(bytes);
        void *p = mmap(nullptr, mapped + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        const uintptr_t at = uintptr_t(p), start = (at + kHugePage - 1) & ~(kHugePage - 1);
        if (start > at)
            munmap(p, start - at);
        if (const size_t after = kHugePage - (start - at); after > 0)
            munmap(reinterpret_cast<void *>(start + mapped), after);
#if defined(MADV_HUGEPAGE)
        madvise(reinterpret_cast<void *>(start), mapped, MADV_HUGEPAGE);
#endif
        return reinterpret_cast<T *>(start);
    }

    void deallocate(T *p, size_t n) noexcept
    {
        const size_t bytes = n * sizeof(T);
        if (bytes < kLarge)
            std::allocator<T>().deallocate(p, n);
        else
            munmap(p, rounded(bytes));
    }

    template <typename U> bool operator==(const LargeArrayAllocator<U> &) const noexcept
    {
        return true;
    }

private:
    static size_t rounded(size_t bytes)
    {
        return (bytes + kHugePage - 1) & ~(kHugePage - 1);
    }
};

} // namespace taggate

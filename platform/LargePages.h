#pragma once
// Memory taken straight from the system for big blocks that are filled at once (a file read in,
// the tables and objects of a model built from it): on large pages (2 MiB) where the system offers
// them, so that filling a block costs one page fault per large page instead of one per 4 KiB
// page, and fewer address translations afterwards. The heap serves smaller blocks better.

#include <cstddef>
#include <new>

namespace platform {

inline constexpr size_t kLargePage = 2 * 1024 * 1024;

/// A block of at least `bytes` bytes, zero-filled, starting on a large-page boundary; null when
/// the system gives no memory. Free it with FreeLargePages and the same size.
void* AllocateLargePages(size_t bytes) noexcept;
void FreeLargePages(void* block, size_t bytes) noexcept;

/// An allocator for containers of many elements: blocks of half a large page or more come from
/// AllocateLargePages, smaller ones from the heap.
template <class T> struct LargePageAllocator {
    using value_type = T;

    LargePageAllocator() noexcept = default;
    template <class U> LargePageAllocator(const LargePageAllocator<U>&) noexcept {}

    T* allocate(size_t n)
    {
        if (n > static_cast<size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        const size_t bytes = n * sizeof(T);
        if (bytes < kLargePage / 2)
            return static_cast<T*>(::operator new(bytes));
        if (void* block = AllocateLargePages(bytes))
            return static_cast<T*>(block);
        throw std::bad_alloc();
    }
    void deallocate(T* p, size_t n) noexcept
    {
        const size_t bytes = n * sizeof(T);
        if (bytes < kLargePage / 2)
            ::operator delete(p);
        else
            FreeLargePages(p, bytes);
    }

    template <class U> bool operator==(const LargePageAllocator<U>&) const noexcept { return true; }
};

} // namespace platform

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
/// Asks for large pages for the whole large pages inside a block of heap memory.
void AdviseLargePages(void* block, size_t bytes) noexcept;

/// An allocator for containers of many elements: blocks of half a large page or more start on a
/// large-page boundary and ask for large pages. They still come from the heap, so that memory a
/// model gave back serves the next one as the heap's own blocks do, without being faulted in and
/// cleared again.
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
        // Whole large pages, so that the block's end gets one too.
        const size_t whole = (bytes + kLargePage - 1) / kLargePage * kLargePage;
        void* block = ::operator new(whole, std::align_val_t(kLargePage));
        AdviseLargePages(block, whole);
        return static_cast<T*>(block);
    }
    void deallocate(T* p, size_t n) noexcept
    {
        const size_t bytes = n * sizeof(T);
        if (bytes < kLargePage / 2)
            ::operator delete(p);
        else
            ::operator delete(p, std::align_val_t(kLargePage));
    }

    template <class U> bool operator==(const LargePageAllocator<U>&) const noexcept { return true; }
};

} // namespace platform

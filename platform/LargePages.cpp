/*
 * Maps, advises and unmaps memory in units of kLargePage. A block's size is not stored, so freeing
 * computes it again from the byte count given at allocation.
 */
#include "platform/LargePages.h"

#include <cstdint>

#include <sys/mman.h>

namespace platform {

namespace {

// Rounds up: 3 MiB becomes 4 MiB.
size_t wholeLargePages(size_t bytes) noexcept { return (bytes + kLargePage - 1) / kLargePage * kLargePage; }

} // namespace

void* AllocateLargePages(size_t bytes) noexcept
{
    // The upper bound keeps the rounding and the extra page below from overflowing.
    if (bytes == 0 || bytes > static_cast<size_t>(-1) / 2)
        return nullptr;
    const size_t size = wholeLargePages(bytes);
    // One large page more than needed, so that the block can start on a boundary; the rest is
    // given back at once.
    void* mapping = ::mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(mapping);
    const uintptr_t aligned = (start + kLargePage - 1) / kLargePage * kLargePage;
    if (aligned > start)
        ::munmap(mapping, aligned - start);
    // A mapping starting 0.5 MiB past a boundary loses 1.5 MiB in front and 0.5 MiB here; an
    // aligned one loses the whole extra page here.
    if (const uintptr_t tail = start + size + kLargePage - (aligned + size))
        ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    ::madvise(block, size, MADV_HUGEPAGE);
#endif
    return block;
}

void AdviseLargePages(void* block, size_t bytes) noexcept
{
#ifdef MADV_HUGEPAGE
    const auto start = reinterpret_cast<uintptr_t>(block);
    // Rounds the start up and the end down, so neighbouring heap memory is not advised.
    const uintptr_t first = (start + kLargePage - 1) / kLargePage * kLargePage;
    const uintptr_t end = (start + bytes) / kLargePage * kLargePage;
    if (end > first)
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

void FreeLargePages(void* block, size_t bytes) noexcept
{
    if (block)
        ::munmap(block, wholeLargePages(bytes));
}

} // namespace platform

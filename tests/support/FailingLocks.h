#pragma once
// A disk without locks, for the lifetime of the object: this process's flock calls on items below a
// chosen folder are refused, whoever calls (our code, Qt, the C++ library), as an NFS mount whose
// server has no lock manager refuses them (ENOLCK), or as NFS refuses an exclusive lock through a
// descriptor open only for reading (EBADF: it emulates flock with record locks, which need one open
// for writing), or as another process that holds the lock refuses them (EWOULDBLOCK). Root is
// refused like anyone. Only test programs that use it have it in front of the C library's flock;
// there, locks go on unchanged while no object exists. Linux only (descriptors are named through
// /proc/self/fd).

#include <cstddef>
#include <cstdint>
#include <string>

#if defined(__linux__)

namespace corvane::test {

class FailingLocks {
public:
    enum class Refusal {
        /// Every lock: ENOLCK.
        Every,
        /// An exclusive lock through a descriptor open only for reading: EBADF. Others are granted.
        ExclusiveWithoutWriting,
        /// Every lock: EWOULDBLOCK, as when another process (a clean-up) holds the item.
        HeldByAnother,
    };

    /// Locks of items at or below the folder `under` (an absolute path) are refused as `how` says;
    /// only the first `times` of them, when given.
    explicit FailingLocks(const std::string& under, Refusal how = Refusal::Every, size_t times = SIZE_MAX);
    ~FailingLocks();
    FailingLocks(const FailingLocks&) = delete;
    FailingLocks& operator=(const FailingLocks&) = delete;

    /// How many locks have been refused so far.
    size_t Refusals() const;
};

} // namespace corvane::test

#endif

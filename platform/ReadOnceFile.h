#pragma once
// A big file read once, front to back, into one region of memory: its bytes are read in steps, as
// far ahead of the reader as it asks, and the steps that the reader has passed go back to the
// system (they are read again should the reader go back to them). The region is the whole file in
// one piece, but only a few steps of it take memory at any time. A file mapping would save the
// copy, but it costs more on some systems (page tables set up for every 4 KiB page) and faults when
// the file is cut short meanwhile; memory read into is ours whatever happens to the file.
// Not thread-safe; blocking reads on the calling thread.

#include "platform/FileDescriptor.h"

#include <sys/types.h>

#include <cstddef>
#include <memory>

namespace platform {

/// The step that files are read and given back in, and the least size of a file read that way (a
/// smaller one is read whole). A fuzzing build takes steps of one page for every file, so that its
/// small inputs go through many steps.
#if defined(CORVANE_SMALL_READ_STEPS)
inline constexpr size_t kReadOnceStep = 4096;
inline constexpr size_t kReadOnceMinimum = 0;
#else
inline constexpr size_t kReadOnceStep = 2 * 1024 * 1024;
inline constexpr size_t kReadOnceMinimum = 8 * 1024 * 1024;
#endif

/// Reads up to `size` bytes of an open file from `offset` into `into`; answers how many were read
/// (fewer at the file's end), or -1 on an error.
ssize_t ReadAt(int fd, char* into, size_t size, off_t offset) noexcept;

class ReadOnceFile {
public:
    /// What of the file is in memory: the bytes from Released up to Loaded.
    struct Extent {
        const char* Released = nullptr;
        const char* Loaded = nullptr;
    };

    /// Takes over an open file of `size` bytes, read from its start; none, and the file left with
    /// the caller, when no memory can be had for it. `step` is a multiple of the system's page size.
    static std::unique_ptr<ReadOnceFile> Open(FileDescriptor& file, size_t size, size_t step = kReadOnceStep);
    ~ReadOnceFile();
    ReadOnceFile(const ReadOnceFile&) = delete;
    ReadOnceFile& operator=(const ReadOnceFile&) = delete;

    /// The file's first byte in the region; its bytes are valid only where InMemory says.
    const char* Data() const noexcept { return mRegion; }
    size_t Size() const noexcept { return mSize; }
    size_t Step() const noexcept { return mStep; }
    /// Where the bytes in memory are now; the object stays, its values change as the file is read
    /// and given back.
    const Extent* InMemory() const noexcept { return &mInMemory; }

    /// Brings the bytes [from, to) of the file into memory, and those up to the next step beyond;
    /// bytes given back are read again. Bytes that a read cannot give (the file was cut short
    /// meanwhile, or an I/O error, which ReadFailed then tells) are 0.
    void Fill(size_t from, size_t to) noexcept;
    /// Gives back the memory of the whole steps before `end`.
    void ReleaseBefore(size_t end) noexcept;
    /// A read has failed (an I/O error) so far.
    bool ReadFailed() const noexcept { return mReadFailed; }

private:
    ReadOnceFile(FileDescriptor file, char* region, size_t size, size_t step) noexcept;
    size_t stepUp(size_t n) const noexcept { return (n + mStep - 1) / mStep * mStep; }
    /// Reads the bytes [from, to) into the region; what a read cannot give is 0.
    void readRange(size_t from, size_t to) noexcept;

    FileDescriptor mFile;
    char* mRegion;
    size_t mSize;
    size_t mStep;
    /// The bytes [mReleasedUpTo, mLoaded) are in memory.
    size_t mLoaded = 0;
    size_t mReleasedUpTo = 0;
    /// Steps up to here have pages already, moved from steps given back.
    size_t mReady = 0;
    bool mReadFailed = false;
    Extent mInMemory;
};

} // namespace platform

#include "platform/ReadOnceFile.h"

#include "platform/LargePages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

ssize_t ReadAt(int fd, char* into, size_t size, off_t offset) noexcept
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, into + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

std::unique_ptr<ReadOnceFile> ReadOnceFile::Open(FileDescriptor& file, size_t size, size_t step)
{
    char* region = static_cast<char*>(AllocateLargePages(size));
    if (!region)
        return nullptr;
    return std::unique_ptr<ReadOnceFile>(new ReadOnceFile(std::move(file), region, size, step));
}

ReadOnceFile::ReadOnceFile(FileDescriptor file, char* region, size_t size, size_t step) noexcept
    : mFile(std::move(file))
    , mRegion(region)
    , mSize(size)
    , mStep(step)
    , mInMemory{region, region}
{
}

ReadOnceFile::~ReadOnceFile() { FreeLargePages(mRegion, mSize); }

void ReadOnceFile::readRange(size_t from, size_t to) noexcept
{
    const ssize_t got = ReadAt(mFile.Get(), mRegion + from, to - from, static_cast<off_t>(from));
    mReadFailed |= got < 0;
    const size_t read = got < 0 ? 0 : static_cast<size_t>(got);
    if (read < to - from)
        std::memset(mRegion + from + read, 0, to - from - read);
}

void ReadOnceFile::Fill(size_t from, size_t to) noexcept
{
    if (to > mLoaded) {
        const size_t upTo = std::min(mSize, stepUp(to));
        readRange(mLoaded, upTo);
        mLoaded = upTo;
    }
    // Bytes already given back are read again: nothing ever sees them as 0.
    if (from < mReleasedUpTo) {
        const size_t again = from / mStep * mStep;
        readRange(again, mReleasedUpTo);
        mReleasedUpTo = again;
    }
    mInMemory = {mRegion + mReleasedUpTo, mRegion + mLoaded};
}

void ReadOnceFile::ReleaseBefore(size_t end) noexcept
{
    // Whole steps only, so that large pages go back whole.
    const size_t upTo = std::min(end, mLoaded) / mStep * mStep;
    for (size_t step = mReleasedUpTo; step < upTo; step += mStep) {
        // Where it can, the page of a step given back becomes the page of a step still to read,
        // so that no new page has to be cleared for it; the step given back stays mapped, empty.
        const size_t ahead = std::max(mReady, stepUp(mLoaded));
#ifdef MREMAP_DONTUNMAP
        if (ahead < mSize
            && ::mremap(mRegion + step, mStep, mStep, MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP, mRegion + ahead)
                != MAP_FAILED) {
            mReady = ahead + mStep;
            continue;
        }
#endif
        (void)ahead;
        ::madvise(mRegion + step, mStep, MADV_DONTNEED);
    }
    if (upTo > mReleasedUpTo) {
        mReleasedUpTo = upTo;
        mInMemory.Released = mRegion + upTo;
    }
}

} // namespace platform

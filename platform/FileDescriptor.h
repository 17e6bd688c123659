#pragma once
// An open file descriptor that closes itself.

#include <unistd.h>

namespace platform {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) noexcept
        : mFd(fd)
    {
    }
    ~FileDescriptor() { Reset(-1); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept
        : mFd(other.mFd)
    {
        other.mFd = -1;
    }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other) {
            Reset(other.mFd);
            other.mFd = -1;
        }
        return *this;
    }

    int Get() const noexcept { return mFd; }
    /// Closes the descriptor held and holds `fd` instead.
    void Reset(int fd) noexcept
    {
        if (mFd >= 0)
            ::close(mFd);
        mFd = fd;
    }

private:
    int mFd;
};

} // namespace platform

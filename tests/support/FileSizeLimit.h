#pragma once
// Makes every write of this process past `bytes` into a file fail (EFBIG) for the lifetime of the
// object, the way a full disk or a quota would; it stops root too, unlike file permissions. The
// signal that such a write raises is ignored meanwhile.

#include <sys/resource.h>

#include <csignal>

namespace corvane::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit mOld{};
    void (*mOldHandler)(int) = SIG_DFL;
};

} // namespace corvane::test

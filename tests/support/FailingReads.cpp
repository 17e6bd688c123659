#include "tests/support/FailingReads.h"

#include "tests/support/DescriptorPaths.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <utility>

namespace corvane::test {

namespace {

struct Rule {
    std::function<bool(std::string_view)> matches;
    uint64_t from = 0;
};

std::atomic<bool> gArmed{false};
std::mutex gMutex;
Rule gRule;
std::atomic<size_t> gFailures{0};

// Under the lock.
ssize_t limit(uint64_t offset, size_t count)
{
    if (offset + count <= gRule.from)
        return static_cast<ssize_t>(count);
    if (offset < gRule.from)
        return static_cast<ssize_t>(gRule.from - offset);
    ++gFailures;
    return -1;
}

// How many of `count` bytes of `fd` may be read at the place `offset` gives: all of them, fewer
// up to the bad place, or -1 when the read fails there.
template <class Offset>
ssize_t allowed(int fd, Offset offset, size_t count)
{
    if (!gArmed.load(std::memory_order_acquire))
        return static_cast<ssize_t>(count);
    const int saved = errno;
    const std::string path = PathOfDescriptor(fd);
    std::lock_guard lock(gMutex);
    if (!gArmed.load() || !gRule.matches || !gRule.matches(path)) {
        errno = saved;
        return static_cast<ssize_t>(count);
    }
    const uint64_t at = offset();
    errno = saved;
    return limit(at, count);
}


// Whether the listing of the open folder `fd` is to fail.
bool listingFails(int fd)
{
    if (!gArmed.load(std::memory_order_acquire))
        return false;
    const int saved = errno;
    const std::string path = PathOfDescriptor(fd);
    std::lock_guard lock(gMutex);
    errno = saved;
    if (!gArmed.load() || !gRule.matches || !gRule.matches(path))
        return false;
    ++gFailures;
    return true;
}

// The next entry of `folder` from the C library's `name` (readdir or readdir64), which does the
// work for folders that read well: a listing has no system call of its own to go to.
template <class Entry>
Entry* nextEntry(DIR* folder, const char* name)
{
    using Next = Entry* (*)(DIR*);
    static const auto real = reinterpret_cast<Next>(::dlsym(RTLD_NEXT, name));
    if (listingFails(::dirfd(folder))) {
        errno = EIO;
        return nullptr;
    }
    return real(folder);
}

ssize_t failing()
{
    errno = EIO;
    return -1;
}

} // namespace

FailingReads::FailingReads(std::function<bool(std::string_view path)> matches, uint64_t from)
{
    std::lock_guard lock(gMutex);
    gRule = Rule{std::move(matches), from};
    gFailures = 0;
    gArmed = true;
}

FailingReads::FailingReads(const std::string& path, uint64_t from)
    : FailingReads([path](std::string_view seen) { return seen == path; }, from)
{
}

FailingReads::~FailingReads()
{
    std::lock_guard lock(gMutex);
    gArmed = false;
    gRule = Rule{};
}

size_t FailingReads::Failures() const { return gFailures; }

} // namespace corvane::test

// The process's own read and folder-listing calls, in front of the C library's: a program that
// links this file reads through them. Pipes, sockets and terminals have no position and are never
// matched by a file path.
extern "C" {

ssize_t read(int fd, void* buffer, size_t count)
{
    const auto position = [fd] {
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        return at < 0 ? uint64_t{0} : static_cast<uint64_t>(at);
    };
    const ssize_t may = corvane::test::allowed(fd, position, count);
    if (may < 0)
        return corvane::test::failing();
    return ::syscall(SYS_read, fd, buffer, static_cast<size_t>(may));
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset)
{
    const ssize_t may = corvane::test::allowed(fd, [offset] { return static_cast<uint64_t>(offset); }, count);
    if (may < 0)
        return corvane::test::failing();
    return ::syscall(SYS_pread64, fd, buffer, static_cast<size_t>(may), offset);
}

ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) { return pread(fd, buffer, count, offset); }

struct dirent* readdir(DIR* folder) { return corvane::test::nextEntry<struct dirent>(folder, "readdir"); }

struct dirent64* readdir64(DIR* folder) { return corvane::test::nextEntry<struct dirent64>(folder, "readdir64"); }

} // extern "C"

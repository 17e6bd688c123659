/*
 * Answers the process's flock calls: refusal() picks an errno to fail with, or 0 to pass the call
 * to the kernel. The rule lives in globals that the constructor fills and the destructor disarms,
 * so only one object can be in force at a time.
 */
#include "tests/support/FailingLocks.h"

#include "tests/support/DescriptorPaths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace corvane::test {

namespace {

std::atomic<bool> gArmed{false};
std::mutex gMutex;
std::string gUnder;
FailingLocks::Refusal gHow = FailingLocks::Refusal::Every;
std::atomic<size_t> gRefusals{0};
size_t gTimes = SIZE_MAX;

// The errno that refuses `operation` on `fd`, or 0 to let it through.
int refusal(int fd, int operation)
{
    // Checked before the path lookup and the mutex, so unarmed calls stay cheap; unlocking is
    // never refused.
    if (!gArmed.load(std::memory_order_acquire) || (operation & LOCK_UN) != 0)
        return 0;
    const int saved = errno;
    const std::string path = PathOfDescriptor(fd);
    std::lock_guard lock(gMutex);
    // The path lookup may have changed errno, which a granted call should leave alone.
    errno = saved;
    // Armed is asked again under the mutex, as the object may have gone during the lookup.
    if (!gArmed.load() || !IsAtOrBelow(path, gUnder) || gRefusals.load() >= gTimes)
        return 0;
    if (gHow == FailingLocks::Refusal::Every)
        return ENOLCK;
    if (gHow == FailingLocks::Refusal::HeldByAnother)
        return EWOULDBLOCK;
    const int mode = ::fcntl(fd, F_GETFL);
    errno = saved;
    // LOCK_EX | LOCK_NB on a read-only descriptor gives EBADF; LOCK_SH on the same one gives 0.
    return (operation & LOCK_EX) != 0 && mode >= 0 && (mode & O_ACCMODE) == O_RDONLY ? EBADF : 0;
}

} // namespace

FailingLocks::FailingLocks(const std::string& under, Refusal how, size_t times)
{
    std::lock_guard lock(gMutex);
    // Descriptors are named by their real path.
    gUnder = RealPath(under);
    gHow = how;
    gTimes = times;
    gRefusals = 0;
    gArmed = true;
}

FailingLocks::~FailingLocks()
{
    std::lock_guard lock(gMutex);
    gArmed = false;
    gUnder.clear();
}

size_t FailingLocks::Refusals() const { return gRefusals; }

} // namespace corvane::test

// The process's own flock, in front of the C library's.
extern "C" int flock(int fd, int operation)
{
    if (const int why = corvane::test::refusal(fd, operation)) {
        ++corvane::test::gRefusals;
        errno = why;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_flock, fd, operation));
}

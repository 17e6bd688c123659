/*
 * Puts its own fchmod in front of the C library's: it notes the file's bits first, then makes the
 * raw system call. A live object arms the noting, which fills one list for the whole process under
 * a lock.
 */
#include "tests/support/ModeChanges.h"

#include "tests/support/DescriptorPaths.h"

#include <sys/stat.h>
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
std::vector<ModeChanges::Change> gChanges;

void record(int fd, mode_t mode)
{
    if (!gArmed.load(std::memory_order_acquire))
        return;
    const int saved = errno;
    struct stat st {};
    const std::string path = PathOfDescriptor(fd);
    if (::fstat(fd, &st) == 0) {
        std::lock_guard lock(gMutex);
        // Checked again under the lock, as the object may have ended meanwhile. The mask drops the
        // file type that st_mode also carries: 0100600 becomes 0600.
        if (gArmed.load() && IsAtOrBelow(path, gUnder))
            gChanges.push_back({path, static_cast<unsigned>(st.st_mode & 07777), static_cast<unsigned>(mode & 07777)});
    }
    errno = saved;
}

} // namespace

ModeChanges::ModeChanges(const std::string& under)
{
    std::lock_guard lock(gMutex);
    gUnder = RealPath(under);
    gChanges.clear();
    gArmed = true;
}

ModeChanges::~ModeChanges()
{
    std::lock_guard lock(gMutex);
    gArmed = false;
    gUnder.clear();
}

std::vector<ModeChanges::Change> ModeChanges::Changes() const
{
    std::lock_guard lock(gMutex);
    return gChanges;
}

} // namespace corvane::test

// The process's own fchmod, in front of the C library's.
extern "C" int fchmod(int fd, mode_t mode)
{
    // Must come before the system call, while fstat still sees the old bits.
    corvane::test::record(fd, mode);
    return static_cast<int>(::syscall(SYS_fchmod, fd, mode));
}

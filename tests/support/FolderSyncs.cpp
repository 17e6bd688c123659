/*
 * Stands in front of the C library's rename, mkdir and fsync calls and writes them down in one
 * ordered list, shared by the whole process. A live object arms the recording and names the
 * watched folder; without one the calls go straight to the kernel. Unsynced then replays the list,
 * pairing each change with a later sync of its parent folder. As the state is global, a second
 * object would reset what the first has gathered, so one should live at a time.
 */
#include "tests/support/FolderSyncs.h"

#include "tests/support/DescriptorPaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace corvane::test {

namespace {

// Read without the lock first, so an unwatched call costs one atomic read; the strings and the
// list below need gMutex.
std::atomic<bool> gArmed{false};
std::mutex gMutex;
std::string gUnder;
std::string gFailing;
int gFailure = EIO;
// Changes, and the folder syncs between them as "fsync" of the folder.
std::vector<FolderSyncs::Change> gEvents;
std::atomic<size_t> gFailedSyncs{0};

// "/w/a/b" gives "/w/a", the form in which a sync of that folder is recorded.
std::string parentOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The absolute form of `path`, as given relative to the folder `at`.
std::string absolute(int at, const char* path)
{
    if (path[0] == '/')
        return path;
    std::string from;
    char cwd[4096];
    if (at != AT_FDCWD)
        from = PathOfDescriptor(at);
    else if (::getcwd(cwd, sizeof cwd))
        from = cwd;
    return from + "/" + path;
}

void record(FolderSyncs::Change change)
{
    if (!gArmed.load(std::memory_order_acquire))
        return;
    std::lock_guard lock(gMutex);
    // Asked again under the lock, since the object may have ended after the first look.
    if (gArmed.load() && IsAtOrBelow(change.Path, gUnder))
        gEvents.push_back(std::move(change));
}

// The errno with which the sync of the folder `fd` is to fail, else 0.
int syncOutcome(int fd)
{
    if (!gArmed.load(std::memory_order_acquire))
        return 0;
    // The lookups below may set errno, which the caller of fsync must not notice.
    const int saved = errno;
    struct stat st {};
    // Only folders count: the sync of a plain file goes on to the kernel unrecorded.
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        errno = saved;
        return 0;
    }
    const std::string path = PathOfDescriptor(fd);
    errno = saved;
    std::lock_guard lock(gMutex);
    if (!gArmed.load() || !IsAtOrBelow(path, gUnder))
        return 0;
    // A sync made to fail leaves no event, so the changes before it still count as unsynced.
    if (path == gFailing) {
        ++gFailedSyncs;
        return gFailure;
    }
    gEvents.push_back({"fsync", path, {}});
    return 0;
}

} // namespace

FolderSyncs::FolderSyncs(const std::string& under)
{
    std::lock_guard lock(gMutex);
    // Descriptors are named by their real path.
    gUnder = RealPath(under);
    gFailing.clear();
    gFailure = EIO;
    gEvents.clear();
    gFailedSyncs = 0;
    gArmed = true;
}

FolderSyncs::~FolderSyncs()
{
    std::lock_guard lock(gMutex);
    gArmed = false;
    gEvents.clear();
}

void FolderSyncs::FailSyncsOf(const std::string& folder, int error)
{
    std::lock_guard lock(gMutex);
    // Resolved like gUnder, because syncOutcome compares it as text with the descriptor's path.
    gFailing = RealPath(folder);
    gFailure = error;
}

std::vector<FolderSyncs::Change> FolderSyncs::Changes() const
{
    std::lock_guard lock(gMutex);
    std::vector<Change> changes;
    for (const Change& c : gEvents) {
        if (c.What != "fsync")
            changes.push_back(c);
    }
    return changes;
}

std::vector<FolderSyncs::Change> FolderSyncs::Unsynced() const
{
    std::lock_guard lock(gMutex);
    std::vector<Change> unsynced;
    for (size_t i = 0; i < gEvents.size(); ++i) {
        const Change& c = gEvents[i];
        if (c.What == "fsync")
            continue;
        bool synced = false;
        // Only later events count. After rename to /w/a, fsync of /w and mkdir of /w/b, the rename
        // is synced and the mkdir is not.
        for (size_t j = i + 1; j < gEvents.size() && !synced; ++j)
            synced = gEvents[j].What == "fsync" && gEvents[j].Path == parentOf(c.Path);
        if (!synced)
            unsynced.push_back(c);
    }
    return unsynced;
}

size_t FolderSyncs::FailedSyncs() const { return gFailedSyncs; }

} // namespace corvane::test

// The process's own calls, in front of the C library's.
extern "C" {

int renameat2(int fromAt, const char* from, int toAt, const char* to, unsigned int flags)
{
    // Calling renameat2 by name would enter this same function again, so the kernel is asked
    // directly.
    const int result = static_cast<int>(::syscall(SYS_renameat2, fromAt, from, toAt, to, flags));
    if (result == 0) {
        const int saved = errno;
        corvane::test::record({"rename", corvane::test::absolute(toAt, to), corvane::test::absolute(fromAt, from)});
        errno = saved;
    }
    return result;
}

int renameat(int fromAt, const char* from, int toAt, const char* to) { return renameat2(fromAt, from, toAt, to, 0); }

int rename(const char* from, const char* to) { return renameat2(AT_FDCWD, from, AT_FDCWD, to, 0); }

int mkdir(const char* path, mode_t mode)
{
    const int result = static_cast<int>(::syscall(SYS_mkdirat, AT_FDCWD, path, mode));
    if (result == 0) {
        const int saved = errno;
        corvane::test::record({"mkdir", corvane::test::absolute(AT_FDCWD, path), {}});
        errno = saved;
    }
    return result;
}

int fsync(int fd)
{
    if (const int error = corvane::test::syncOutcome(fd)) {
        errno = error;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

} // extern "C"

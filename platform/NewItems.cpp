#include "platform/NewItems.h"

#include "platform/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace platform {

namespace {

constexpr int kOpenTries = 8;

} // namespace

bool GiveToFolderOwner(int item, const std::string& folder)
{
    if (::geteuid() != 0)
        return true;
    struct stat parent {}, made {};
    if (::stat(folder.c_str(), &parent) != 0 || ::fstat(item, &made) != 0)
        return false;
    if (made.st_uid == parent.st_uid && made.st_gid == parent.st_gid)
        return true;
    if (::fchown(item, parent.st_uid, parent.st_gid) == 0)
        return true;
    // EPERM: root without the right to give files away. EINVAL: an owner that this user namespace
    // does not map.
    return errno == EPERM || errno == EINVAL;
}

bool GiveMadeFileToFolderOwner(const std::string& path)
{
    if (::geteuid() != 0)
        return true;
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (file.Get() < 0 || ::fstat(file.Get(), &st) != 0)
        return false;
    // The folder's owner may have put something else under the name meanwhile: a link to another
    // of root's files, a second name of one, a file of their own.
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::geteuid())
        return true;
    return GiveToFolderOwner(file.Get(), std::filesystem::path(path).parent_path().string());
}

int OpenToWrite(const std::string& path, int flags, mode_t mode)
{
    // A file made here must be told from one that was there: only the first is given away. The
    // file is there already most of the time (a log appended to), so that is tried first.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    for (int tries = 0; tries < kOpenTries; ++tries) {
        if ((flags & O_EXCL) == 0) {
            const int existing = ::open(path.c_str(), flags & ~O_CREAT);
            if (existing >= 0 || errno != ENOENT)
                return existing;
        }
        const int made = ::open(path.c_str(), flags | O_CREAT | O_EXCL, mode);
        if (made >= 0) {
            if (GiveToFolderOwner(made, folder))
                return made;
            const int why = errno;
            ::close(made);
            ::unlink(path.c_str());
            errno = why;
            return -1;
        }
        // Made by another between the two opens: opened as it is at the next try.
        if (errno != EEXIST || (flags & O_EXCL) != 0)
            return -1;
    }
    // A link to nothing: what it names is made, as a plain open makes it.
    return ::open(path.c_str(), flags | O_CREAT, mode);
}

} // namespace platform

#include "platform/NewItems.h"

#include "platform/RootsOwn.h"

#include <fcntl.h>

#include <cerrno>

namespace platform {

int OpenToWrite(const std::string& path, int flags, mode_t mode)
{
    const int noLinks = IsSystemRoot() ? O_NOFOLLOW : 0;
    // The file is there already most of the time (a log appended to), so that is tried first.
    if ((flags & O_EXCL) == 0) {
        const int existing = ::open(path.c_str(), (flags & ~O_CREAT) | noLinks);
        if (existing >= 0 || errno != ENOENT)
            return existing;
    }
    // O_EXCL makes the file itself, never what a link at its name names.
    return ::open(path.c_str(), flags | O_CREAT | O_EXCL | noLinks, mode);
}

} // namespace platform

/*
 * Turns descriptors and paths into real names that can be compared as plain text.
 */
#include "tests/support/DescriptorPaths.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace corvane::test {

std::string PathOfDescriptor(int fd)
{
    char target[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    // readlink adds no terminating zero, so the length comes from `n`.
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

std::string RealPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

bool IsAtOrBelow(const std::string& path, const std::string& folder)
{
    // The slash keeps "/tmp/ab" out of "/tmp/a"; `folder` must not end in one itself.
    return path == folder || (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

} // namespace corvane::test

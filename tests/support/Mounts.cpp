#include "tests/support/Mounts.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace corvane::test {

namespace {

thread_local bool tInPrivateNamespace = false;

std::string native(const QString& folder) { return folder.toStdString(); }

std::string lastError() { return std::strerror(errno); }

} // namespace

bool EnterPrivateMountNamespace()
{
    if (tInPrivateNamespace)
        return true;
    if (unshare(CLONE_NEWNS) != 0) {
        ADD_FAILURE() << "cannot make a private mount namespace: " << lastError();
        return false;
    }
    // Mounts made from here on must not travel back to the namespace we came from.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        ADD_FAILURE() << "cannot make the mount namespace private: " << lastError();
        return false;
    }
    tInPrivateNamespace = true;
    return true;
}

ReadOnlyMount::ReadOnlyMount(const QString& folder)
    : mFolder(folder)
{
    if (!EnterPrivateMountNamespace())
        return;
    const std::string path = native(folder);
    if (mount(path.c_str(), path.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
        ADD_FAILURE() << "cannot bind " << path << ": " << lastError();
        return;
    }
    mMounted = true;
    if (mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        ADD_FAILURE() << "cannot make " << path << " read-only: " << lastError();
}

ReadOnlyMount::~ReadOnlyMount()
{
    if (mMounted)
        umount2(native(mFolder).c_str(), MNT_DETACH);
}

SmallFilesystem::SmallFilesystem(const QString& folder, size_t bytes)
    : mFolder(folder)
{
    if (!EnterPrivateMountNamespace())
        return;
    const std::string path = native(folder);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        ADD_FAILURE() << "cannot mount a small filesystem on " << path << ": " << lastError();
        return;
    }
    mMounted = true;
}

SmallFilesystem::~SmallFilesystem()
{
    if (mMounted)
        umount2(native(mFolder).c_str(), MNT_DETACH);
}

} // namespace corvane::test

#include "tests/support/Mounts.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace corvane::test {

namespace {

thread_local bool tInPrivateNamespace = false;

// Set by PrepareMounts: whether this ordinary user's program was given the right to mount, and if
// not, why.
bool gPrepared = false;
std::string gPreparationFailure;

std::string native(const QString& folder) { return folder.toStdString(); }

std::string lastError() { return std::strerror(errno); }

/// The calling thread's capability sets; the raw calls read and change the calling thread alone.
struct Capabilities {
    __user_cap_data_struct Sets[_LINUX_CAPABILITY_U32S_3] = {};

    bool Read()
    {
        __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
        return syscall(SYS_capget, &header, Sets) == 0;
    }
    bool Write()
    {
        __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
        return syscall(SYS_capset, &header, Sets) == 0;
    }
    bool Effective(int capability) const
    {
        return (Sets[CAP_TO_INDEX(capability)].effective & CAP_TO_MASK(capability)) != 0;
    }
    bool Permitted(int capability) const
    {
        return (Sets[CAP_TO_INDEX(capability)].permitted & CAP_TO_MASK(capability)) != 0;
    }
};

/// The right to mount in the calling thread's effective set while the object lives, where the
/// thread holds it as permitted only (an ordinary user's program after PrepareMounts).
class MountRight {
public:
    MountRight()
    {
        if (!mSaved.Read() || mSaved.Effective(CAP_SYS_ADMIN) || !mSaved.Permitted(CAP_SYS_ADMIN))
            return;
        Capabilities raised = mSaved;
        raised.Sets[CAP_TO_INDEX(CAP_SYS_ADMIN)].effective |= CAP_TO_MASK(CAP_SYS_ADMIN);
        mRaised = raised.Write();
    }
    ~MountRight()
    {
        if (mRaised)
            mSaved.Write();
    }
    MountRight(const MountRight&) = delete;
    MountRight& operator=(const MountRight&) = delete;

private:
    Capabilities mSaved;
    bool mRaised = false;
};

/// `text` written to a file of /proc in one write, as the kernel wants the id maps.
bool writeProcFile(const char* path, const std::string& text)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const int error = errno;
    close(fd);
    errno = error;
    return written;
}

/// What keeps this program from mounting, for the failure message.
std::string whyNotAllowed()
{
    if (!gPreparationFailure.empty())
        return " (the program's own user namespace: " + gPreparationFailure + ")";
    if (!gPrepared && geteuid() != 0)
        return " (an ordinary user's test program must call PrepareMounts first: MOUNTS in tests/CMakeLists.txt)";
    return {};
}

/// The flags of the mount that holds `path` that the kernel locks on a mount inherited from a more
/// privileged namespace (an ordinary user's folder on a nosuid, nodev /tmp): a remount repeats them.
unsigned long lockedFlags(const std::string& path)
{
    struct statvfs info {};
    if (statvfs(path.c_str(), &info) != 0)
        return 0;
    unsigned long flags = 0;
    if (info.f_flag & ST_NOSUID)
        flags |= MS_NOSUID;
    if (info.f_flag & ST_NODEV)
        flags |= MS_NODEV;
    if (info.f_flag & ST_NOEXEC)
        flags |= MS_NOEXEC;
    return flags;
}

} // namespace

void PrepareMounts()
{
    Capabilities now;
    if (now.Read() && now.Effective(CAP_SYS_ADMIN))
        return; // root, or the root of a process box: it mounts as it is
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER) != 0) {
        gPreparationFailure = "cannot make a user namespace: " + lastError();
        return;
    }
    // An ordinary user may map only its own ids, and its group only once setgroups is refused.
    // Mapped to itself, not to root: files it does not own stay as closed to it as before.
    if (!writeProcFile("/proc/self/setgroups", "deny")
        || !writeProcFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1")
        || !writeProcFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
        gPreparationFailure = "cannot map this user into it: " + lastError();
        return;
    }
    // The new namespace gives every capability over the files of the mapped user, which would let
    // the program pass its own file permissions: only the right to mount stays, and only as
    // permitted, so that nothing but a mount uses it. The threads started later inherit this.
    Capabilities kept;
    kept.Sets[CAP_TO_INDEX(CAP_SYS_ADMIN)].permitted = CAP_TO_MASK(CAP_SYS_ADMIN);
    if (!kept.Write()) {
        gPreparationFailure = "cannot give up its other capabilities: " + lastError();
        return;
    }
    gPrepared = true;
}

bool EnterPrivateMountNamespace()
{
    if (tInPrivateNamespace)
        return true;
    MountRight right;
    if (unshare(CLONE_NEWNS) != 0) {
        ADD_FAILURE() << "cannot make a private mount namespace: " << lastError() << whyNotAllowed();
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
    MountRight right;
    const std::string path = native(folder);
    if (mount(path.c_str(), path.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
        ADD_FAILURE() << "cannot bind " << path << ": " << lastError();
        return;
    }
    mMounted = true;
    const unsigned long flags = MS_REMOUNT | MS_BIND | MS_RDONLY | lockedFlags(path);
    if (mount(nullptr, path.c_str(), nullptr, flags, nullptr) != 0)
        ADD_FAILURE() << "cannot make " << path << " read-only: " << lastError();
}

ReadOnlyMount::~ReadOnlyMount()
{
    MountRight right;
    if (mMounted)
        umount2(native(mFolder).c_str(), MNT_DETACH);
}

SmallFilesystem::SmallFilesystem(const QString& folder, size_t bytes)
    : mFolder(folder)
{
    if (!EnterPrivateMountNamespace())
        return;
    MountRight right;
    const std::string path = native(folder);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        ADD_FAILURE() << "cannot mount a small filesystem on " << path << ": " << lastError() << whyNotAllowed();
        return;
    }
    mMounted = true;
}

SmallFilesystem::~SmallFilesystem()
{
    MountRight right;
    if (mMounted)
        umount2(native(mFolder).c_str(), MNT_DETACH);
}

} // namespace corvane::test

#include "tests/support/ActingAsUser.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace corvane::test {

namespace {

constexpr UserIds kNobody{65534, 65534};

} // namespace

UserIds ThisUser() { return {geteuid(), getegid()}; }

UserIds OtherUserOrThisOne()
{
    // Whether nobody is known here and may be given a file: tried on a file of our own.
    std::string scratch = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/corvane-owner-XXXXXX";
    const int fd = mkstemp(scratch.data());
    if (fd < 0)
        return ThisUser();
    const bool mayGive = fchown(fd, kNobody.uid, kNobody.gid) == 0;
    close(fd);
    unlink(scratch.c_str());
    return mayGive ? kNobody : ThisUser();
}

void BecomeUserInChild(const UserIds& user)
{
    if (user == ThisUser())
        return;
    if (setgroups(0, nullptr) != 0 || setresgid(user.gid, user.gid, user.gid) != 0
        || setresuid(user.uid, user.uid, user.uid) != 0)
        _exit(125);
}

ActingAsUser::ActingAsUser(UserIds user)
{
    if (user == ThisUser())
        return;
    const int groups = getgroups(0, nullptr);
    mGroups.resize(groups > 0 ? static_cast<size_t>(groups) : 0);
    if (groups < 0 || getgroups(groups, mGroups.data()) != groups
        || syscall(SYS_getresuid, &mUids[0], &mUids[1], &mUids[2]) != 0
        || syscall(SYS_getresgid, &mGids[0], &mGids[1], &mGids[2]) != 0) {
        ADD_FAILURE() << "cannot read the thread's user: " << std::strerror(errno);
        return;
    }
    // Groups first, while the thread may still change them; the saved ids stay root's.
    if (syscall(SYS_setgroups, 0, nullptr) != 0 || syscall(SYS_setresgid, user.gid, user.gid, -1) != 0
        || syscall(SYS_setresuid, user.uid, user.uid, -1) != 0) {
        ADD_FAILURE() << "cannot act as user " << user.uid << ": " << std::strerror(errno);
        syscall(SYS_setresuid, mUids[0], mUids[1], mUids[2]);
        syscall(SYS_setresgid, mGids[0], mGids[1], mGids[2]);
        syscall(SYS_setgroups, mGroups.size(), mGroups.data());
        return;
    }
    mActing = true;
}

ActingAsUser::~ActingAsUser()
{
    if (!mActing)
        return;
    // The user id first: root's rights to change groups come back with it.
    if (syscall(SYS_setresuid, mUids[0], mUids[1], mUids[2]) != 0
        || syscall(SYS_setresgid, mGids[0], mGids[1], mGids[2]) != 0
        || syscall(SYS_setgroups, mGroups.size(), mGroups.data()) != 0)
        ADD_FAILURE() << "cannot act as root again: " << std::strerror(errno);
}

} // namespace corvane::test

#pragma once
// For the lifetime of the object the calling thread acts as another user: its real and effective
// user and group ids are that user's and it has no supplementary groups, so files it makes are that
// user's and permissions stop it as they stop that user. Root's ids stay saved, so that root comes
// back afterwards; the process's other threads stay as they are. Linux only (the raw system calls
// change the calling thread alone).

#if defined(__linux__)

#include <sys/types.h>

#include <ostream>
#include <vector>

namespace corvane::test {

struct UserIds {
    uid_t uid;
    gid_t gid;
    friend bool operator==(const UserIds&, const UserIds&) = default;
    friend std::ostream& operator<<(std::ostream& out, const UserIds& ids) { return out << ids.uid << ":" << ids.gid; }
};

/// This process's effective user and group.
UserIds ThisUser();
/// Another user whom this process can give files to and act as: nobody (65534) for root; the
/// process's own user where it can do neither (an ordinary user, or root of a user namespace that
/// knows no other user).
UserIds OtherUserOrThisOne();

/// For a child process between fork and exec (QProcess::setChildProcessModifier): becomes `user` for
/// good, with no supplementary groups, unless it is that user already; ends the child with status 125
/// where it cannot.
void BecomeUserInChild(const UserIds& user);

class ActingAsUser {
public:
    /// Acts as `user`; nothing changes when that is this process's user already.
    explicit ActingAsUser(UserIds user);
    ~ActingAsUser();
    ActingAsUser(const ActingAsUser&) = delete;
    ActingAsUser& operator=(const ActingAsUser&) = delete;

private:
    uid_t mUids[3] = {};
    gid_t mGids[3] = {};
    std::vector<gid_t> mGroups;
    bool mActing = false;
};

} // namespace corvane::test

#endif

#pragma once
// For the lifetime of the object the calling thread gives up the privileges that let root read,
// write and delete past file permissions (the capabilities CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH
// and CAP_FOWNER), so that permissions stop it as they stop any user: tests run as root in CI.
// Only the thread's effective set changes; the capabilities stay permitted and come back
// afterwards. For an ordinary user, who has none of them, nothing changes. Linux only: elsewhere the
// tests that need it are left out of the build.

#if defined(__linux__)

#include <linux/capability.h>

#include <initializer_list>

namespace corvane::test {

class DroppedPrivileges {
public:
    DroppedPrivileges();
    /// Gives up these capabilities instead (CAP_CHOWN: giving files away).
    explicit DroppedPrivileges(std::initializer_list<int> capabilities);
    ~DroppedPrivileges();
    DroppedPrivileges(const DroppedPrivileges&) = delete;
    DroppedPrivileges& operator=(const DroppedPrivileges&) = delete;

private:
    __user_cap_data_struct mSaved[_LINUX_CAPABILITY_U32S_3] = {};
    bool mDropped = false;
};

} // namespace corvane::test

#endif

/*
 * Clears the chosen bits in a copy of the calling thread's effective set and writes the saved sets
 * back at the end. Both ends act on whichever thread calls them, so the object must be destroyed
 * on the thread that made it.
 */
#include "tests/support/DroppedPrivileges.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvane::test {

namespace {

// The raw calls change the calling thread alone; the C library's wrappers would not be asked.
__user_cap_header_struct thisThread() { return {_LINUX_CAPABILITY_VERSION_3, 0}; }

} // namespace

DroppedPrivileges::DroppedPrivileges()
    : DroppedPrivileges({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
{
}

DroppedPrivileges::DroppedPrivileges(std::initializer_list<int> capabilities)
{
    __user_cap_header_struct header = thisThread();
    if (syscall(SYS_capget, &header, mSaved) != 0) {
        ADD_FAILURE() << "cannot read the thread's capabilities: " << std::strerror(errno);
        return;
    }
    __user_cap_data_struct lowered[_LINUX_CAPABILITY_U32S_3] = {mSaved[0], mSaved[1]};
    // The 64 capability bits lie in two 32-bit words: CAP_FOWNER, number 3, is mask 8 in word 0.
    // Clearing an unset bit changes nothing.
    for (const int capability : capabilities)
        lowered[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
    header = thisThread();
    if (syscall(SYS_capset, &header, lowered) != 0) {
        ADD_FAILURE() << "cannot drop the thread's file privileges: " << std::strerror(errno);
        return;
    }
    // Set only on success: after a failed capget mSaved is still all zeros and must not be written
    // back.
    mDropped = true;
}

DroppedPrivileges::~DroppedPrivileges()
{
    if (!mDropped)
        return;
    __user_cap_header_struct header = thisThread();
    if (syscall(SYS_capset, &header, mSaved) != 0)
        ADD_FAILURE() << "cannot restore the thread's privileges: " << std::strerror(errno);
}

} // namespace corvane::test

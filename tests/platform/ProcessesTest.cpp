// Processes found and asked to quit by their exact name, against real stand-ins in the test's own box.
#include "platform/Processes.h"

#include "tests/support/EventLoop.h"
#include "tests/support/Fixtures.h"
#include "tests/support/StandInProcess.h"

#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

using namespace platform;
using corvane::test::kHangLimitMs;
using corvane::test::StandInProcess;

namespace {

// Checks the condition about every 20 ms and gives its last result. The time spent inside the
// condition does not count towards the limit.
bool waitUntil(const std::function<bool()>& condition, int ms)
{
    for (int waited = 0; waited < ms; waited += 20) {
        if (condition())
            return true;
        QThread::msleep(20);
    }
    // The condition may have come true during the last sleep; with a limit of 0 this is the one
    // check made.
    return condition();
}

} // namespace

TEST(Processes, NamesMatchExactly)
{
    StandInProcess itunes("iTunes");
    ASSERT_TRUE(waitUntil([] { return Processes::IsRunning("iTunes"); }, kHangLimitMs));
    // One name is a character short, one differs in case and one is longer, so matching by prefix
    // or without case would fail here.
    EXPECT_FALSE(Processes::IsRunning("iTune"));
    EXPECT_FALSE(Processes::IsRunning("itunes"));
    EXPECT_FALSE(Processes::IsRunning("iTunesHelper"));
    EXPECT_FALSE(Processes::IsRunning(""));
}

// A process renames itself through prctl on Linux only.
#if defined(__linux__)
TEST(Processes, ZombiesDoNotCount)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        prctl(PR_SET_NAME, "iTunesHelper");
        // _exit skips the exit handlers that the child inherited from the test program.
        _exit(0);
    }
    // Waits for its end without reaping it: the child stays a zombie named iTunesHelper.
    siginfo_t end {};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &end, WEXITED | WNOWAIT), 0);
    // Shows that the zombie still carries the name, so the next check cannot pass merely because
    // the renaming failed.
    ASSERT_EQ(corvane::test::ReadFile("/proc/" + std::to_string(child) + "/comm"), "iTunesHelper\n");
    EXPECT_FALSE(Processes::IsRunning("iTunesHelper"));
    waitpid(child, nullptr, 0);
}
#endif

TEST(Processes, RequestQuitEndsTheProcessUnlessItIgnoresTheRequest)
{
    StandInProcess helper("iTunesHelper");
    ASSERT_TRUE(waitUntil([] { return Processes::IsRunning("iTunesHelper"); }, kHangLimitMs));
    EXPECT_EQ(Processes::RequestQuit("iTunesHelper"), 1);
    EXPECT_TRUE(helper.WaitForEnd(kHangLimitMs));
    EXPECT_FALSE(Processes::IsRunning("iTunesHelper"));
    EXPECT_EQ(Processes::RequestQuit("iTunesHelper"), 0);

    StandInProcess stubborn("iTunes", true);
    ASSERT_TRUE(waitUntil([] { return Processes::IsRunning("iTunes"); }, kHangLimitMs));
    // The result counts the processes asked, not those that ended: it is 1 here too, though this
    // one stays.
    EXPECT_EQ(Processes::RequestQuit("iTunes"), 1);
    EXPECT_FALSE(stubborn.WaitForEnd(500));
    EXPECT_TRUE(Processes::IsRunning("iTunes"));
}

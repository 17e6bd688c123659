#include "platform/Processes.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

/// A copy of `sleep` under another name, so the kernel reports that name for the process.
class NamedSleeper {
public:
    explicit NamedSleeper(const QString& name, bool ignoreTerm = false)
    {
        const QString exe = mDir.filePath(name);
        std::filesystem::copy_file("/bin/sleep", exe.toStdString());
        if (ignoreTerm)
            // An ignored signal stays ignored across exec.
            mProcess.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("trap '' TERM; exec \"$0\" 60"), exe});
        else
            mProcess.start(exe, {QStringLiteral("60")});
        mProcess.waitForStarted();
    }
    ~NamedSleeper()
    {
        mProcess.kill();
        mProcess.waitForFinished();
    }
    bool WaitForEnd(int ms) { return mProcess.waitForFinished(ms); }

private:
    QTemporaryDir mDir;
    QProcess mProcess;
};

bool waitUntil(const std::function<bool()>& condition, int ms)
{
    for (int waited = 0; waited < ms; waited += 20) {
        if (condition())
            return true;
        QThread::msleep(20);
    }
    return condition();
}

} // namespace

TEST(Processes, NamesMatchExactly)
{
    NamedSleeper itunes(QStringLiteral("iTunes"));
    ASSERT_TRUE(waitUntil([] { return Processes::IsRunning("iTunes"); }, 5000));
    EXPECT_FALSE(Processes::IsRunning("iTune"));
    EXPECT_FALSE(Processes::IsRunning("itunes"));
    EXPECT_FALSE(Processes::IsRunning("iTunesHelper"));
    EXPECT_FALSE(Processes::IsRunning(""));
}

TEST(Processes, ZombiesDoNotCount)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        prctl(PR_SET_NAME, "iTunesHelper");
        _exit(0);
    }
    // Not reaped yet: the child stays a zombie named iTunesHelper.
    QThread::msleep(200);
    EXPECT_FALSE(Processes::IsRunning("iTunesHelper"));
    waitpid(child, nullptr, 0);
}

TEST(Processes, RequestQuitEndsTheProcessUnlessItIgnoresTheRequest)
{
    NamedSleeper helper(QStringLiteral("iTunesHelper"));
    ASSERT_TRUE(waitUntil([] { return Processes::IsRunning("iTunesHelper"); }, 5000));
    EXPECT_EQ(Processes::RequestQuit("iTunesHelper"), 1);
    EXPECT_TRUE(helper.WaitForEnd(5000));
    EXPECT_FALSE(Processes::IsRunning("iTunesHelper"));
    EXPECT_EQ(Processes::RequestQuit("iTunesHelper"), 0);

    NamedSleeper stubborn(QStringLiteral("iTunes"), true);
    ASSERT_TRUE(waitUntil([] { return Processes::IsRunning("iTunes"); }, 5000));
    EXPECT_EQ(Processes::RequestQuit("iTunes"), 1);
    EXPECT_FALSE(stubborn.WaitForEnd(500));
    EXPECT_TRUE(Processes::IsRunning("iTunes"));
}

/*
 * Starts a harmless long sleep under a chosen process name and watches it through /proc. The
 * constructor returns once the kernel shows that name, or after recording a test failure. From
 * then on the process id answers whether it is alive, while the QProcess object is what ends it
 * and collects its exit.
 */
#include "tests/support/StandInProcess.h"

#include "tests/support/EventLoop.h"
#include "tests/support/ProcessBox.h"

#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

namespace corvane::test {

namespace {

// The process's state letter from /proc/<pid>/stat; 0 when it is gone.
char stateOf(qint64 pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat))
        return 0;
    // The name stands in parentheses and may itself hold blanks or parentheses, so the last ')' is
    // the one that closes it. In "42 (a) b) S 1" that is index 8, and the state letter S is at
    // index 10.
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

} // namespace

StandInProcess::StandInProcess(const std::string& name, bool ignoreTerm) { start(name, ignoreTerm); }

// Apart from the constructor because GoogleTest's ASSERT macros return from the function, which
// compiles only in a function returning void.
void StandInProcess::start(const std::string& name, bool ignoreTerm)
{
    // Outside its box a stand-in would be seen and ended by every other run on the machine.
    if (!InProcessBox()) {
        ADD_FAILURE() << "a stand-in named " << name << " runs only inside the test's own box: give the test BOX";
        return;
    }
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    ASSERT_FALSE(sleep.isEmpty()) << "no sleep on the PATH";
    // The kernel takes the process name from the file name and cuts it to 15 characters, so a
    // longer name would never match in the loop below.
    const QString copy = mDir.path() + QStringLiteral("/") + QString::fromStdString(name);
    ASSERT_TRUE(QFile::copy(sleep, copy));
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    mProcess = std::make_unique<QProcess>();
    if (ignoreTerm) {
        // An ignored signal stays ignored across exec, so the copy itself ignores SIGTERM.
        mProcess->start(QStringLiteral("/bin/sh"),
                        {QStringLiteral("-c"), QStringLiteral("trap '' TERM; exec \"$0\" 600"), copy});
    } else {
        mProcess->start(copy, {QStringLiteral("600")});
    }
    ASSERT_TRUE(mProcess->waitForStarted(kHangLimitMs)) << name;
    mPid = mProcess->processId();
    // Wait until the exec has happened and the kernel shows the new name.
    const std::string comm = "/proc/" + std::to_string(mPid) + "/comm";
    for (int i = 0; i < kHangLimitMs / 10; ++i) {
        std::string shown;
        std::getline(std::ifstream(comm), shown);
        if (shown == name)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the stand-in never showed the name " << name;
}

StandInProcess::~StandInProcess() { Kill(); }

bool StandInProcess::IsAlive() const
{
    const char state = mPid ? stateOf(mPid) : 0;
    return state != 0 && state != 'Z' && state != 'X';
}

// Looks at the process before the clock, so a limit of 0 still gives a correct answer for one that
// has already ended.
bool StandInProcess::WaitForEnd(int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (IsAlive()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void StandInProcess::Kill()
{
    // There is nothing to end after an earlier Kill or when start returned before creating the
    // process, so the destructor may follow an explicit Kill.
    if (!mProcess)
        return;
    if (mProcess->state() != QProcess::NotRunning) {
        mProcess->kill();
        mProcess->waitForFinished(30000);
    }
    mProcess.reset();
}

} // namespace corvane::test

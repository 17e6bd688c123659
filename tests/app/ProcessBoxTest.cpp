// The box of the tests of processes and of the tools/run sandbox: with processes named iTunes and
// iTunesHelper running outside it, the process tests pass and the sandbox sees and ends only its
// own stand-ins, and the processes outside are still alive afterwards. This test runs in a box of
// its own too, so its "outside" processes are hidden from everything else on the machine.
#include "tests/support/Fixtures.h"
#include "tests/support/StandInProcess.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

using corvane::test::StandInProcess;

namespace {

struct Outcome {
    int ExitCode = -1;
    std::string Output;
};

Outcome run(const std::string& program, const QStringList& arguments, int ms)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QString::fromStdString(program), arguments);
    if (!process.waitForStarted(30000))
        return {-1, program + " did not start"};
    const bool ended = process.waitForFinished(ms);
    if (!ended) {
        process.kill();
        process.waitForFinished(30000);
    }
    Outcome outcome;
    outcome.Output = process.readAll().toStdString() + (ended ? "" : "\n(did not end in time)");
    if (ended && process.exitStatus() == QProcess::NormalExit)
        outcome.ExitCode = process.exitCode();
    return outcome;
}

TEST(ProcessBox, TheProcessTestsNeitherSeeNorEndProcessesOutsideTheirBox)
{
    StandInProcess itunes("iTunes");
    StandInProcess helper("iTunesHelper");
    for (const char* test : {PROCESSES_TEST, PROCESS_CONTROL_TEST}) {
        const Outcome outcome = run(test, {}, 600000);
        EXPECT_EQ(outcome.ExitCode, 0) << test << "\n" << outcome.Output;
        EXPECT_TRUE(itunes.IsAlive()) << test;
        EXPECT_TRUE(helper.IsAlive()) << test;
    }
}

TEST(ProcessBox, TheSandboxSeesAndEndsOnlyItsOwnStandIns)
{
    StandInProcess itunes("iTunes");
    StandInProcess helper("iTunesHelper");
    QTemporaryDir sandbox;
    // In the program's place, what the program does on the sandbox's Mac OS X 10.6.8: killall of
    // each name, after counting who answers to it there.
    const QString look = QStringLiteral("set -e\n"
                                        "test \"$(sw_vers)\" = 10.6.8\n"
                                        "test \"$(grep -slx iTunes /proc/[0-9]*/comm | wc -l)\" = 1\n"
                                        "test \"$(grep -slx iTunesHelper /proc/[0-9]*/comm | wc -l)\" = 1\n"
                                        "killall iTunes iTunesHelper\n");
    const Outcome outcome = run(corvane::test::ToolPath("sandbox"),
                                {QString::fromStdString(corvane::test::BinaryDir() + "/Corvane"), sandbox.path(),
                                 QStringLiteral("--"), QStringLiteral("/bin/sh"), QStringLiteral("-c"), look},
                                300000);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Output;
    EXPECT_TRUE(itunes.IsAlive());
    EXPECT_TRUE(helper.IsAlive());
}

} // namespace

/*
 * Runs small shell scripts through RunTool and checks whether they started, whether they timed
 * out, their exit code and their standard output. Each test adds its scripts to a StubTools folder
 * of its own and then runs them by bare name or by full path. An exit code of -1 covers three
 * ends, which Started and TimedOut tell apart: never started, killed by a signal, and stopped at
 * the time limit.
 */
#include "platform/ProcessRunner.h"

#include "tests/support/EventLoop.h"
#include "tests/support/Fixtures.h"
#include "tests/support/StubTools.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

using namespace std::chrono_literals;
using platform::RunTool;
using corvane::test::StubTools;

namespace {

// Polls until the process has vanished or is a zombie, and gives false when the hang limit runs
// out.
bool processGone(int pid)
{
    // A killed process may linger as a zombie until its new parent reaps it.
    for (int i = 0; i < corvane::test::kHangLimitMs / 20; ++i) {
        // Signal 0 delivers nothing and only asks whether the process exists. Other errors, such
        // as a lack of permission, do not prove it gone, hence the test for ESRCH.
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            return true;
        const std::string stat = corvane::test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
        // The name in parentheses may itself hold a parenthesis, so the last one counts. The state
        // letter stands two places after it: in "123 (sleep) Z" the parenthesis is at 10 and the Z
        // at 12.
        const auto close = stat.rfind(')');
        if (close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z')
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

} // namespace

TEST(ProcessRunner, ArgumentsReachTheToolVerbatimWithoutAShell)
{
    StubTools stubs;
    // The brackets make an empty argument visible as [] and would show a split one as two lines.
    stubs.Add("show-args", R"(for a in "$@"; do printf '[%s]\n' "$a"; done; exit 3)");
    const std::vector<std::string> args = {"a b", "$(touch pwned)", "'q'", "*", "", "x;y|z"};

    for (const std::string& program : {std::string("show-args"), stubs.Folder() + "/show-args"}) {
        const auto r = RunTool(program, args, 120s);
        EXPECT_TRUE(r.Started) << program;
        EXPECT_FALSE(r.TimedOut);
        EXPECT_EQ(r.ExitCode, 3);
        EXPECT_FALSE(r.Succeeded());
        EXPECT_EQ(r.Output, "[a b]\n[$(touch pwned)]\n['q']\n[*]\n[]\n[x;y|z]\n");
    }
    // A shell that expanded the second argument would have left this file in the working
    // directory.
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(ProcessRunner, MissingToolsDoNotStart)
{
    StubTools stubs;
    corvane::test::WriteFile(stubs.Folder() + "/not-executable", "#!/bin/sh\necho hi\n");
    for (const std::string& program :
         {std::string("corvane-no-such-tool"), std::string("not-executable"), stubs.Folder() + "/missing", std::string()}) {
        const auto r = RunTool(program, {}, 5s);
        EXPECT_FALSE(r.Started) << program;
        EXPECT_FALSE(r.TimedOut);
        EXPECT_EQ(r.ExitCode, -1);
        EXPECT_EQ(r.Output, "");
    }
}

TEST(ProcessRunner, OutputStdinAndCrashes)
{
    StubTools stubs;
    // A megabyte is more than a pipe holds by default, so the script can end only if its output is
    // read while it runs.
    stubs.Add("big", "head -c 1000000 /dev/zero; echo oops >&2");
    stubs.Add("reader", "cat; echo done");
    stubs.Add("crasher", "echo before; kill -9 $$");

    const auto big = RunTool("big", {}, 120s);
    EXPECT_TRUE(big.Succeeded());
    EXPECT_EQ(big.Output, std::string(1000000, '\0')) << "stdout whole, stderr not mixed in";

    const auto reader = RunTool("reader", {}, 120s);
    EXPECT_TRUE(reader.Succeeded()) << "standard input is empty, not left open";
    EXPECT_EQ(reader.Output, "done\n");

    const auto crash = RunTool("crasher", {}, 120s);
    EXPECT_TRUE(crash.Started);
    EXPECT_FALSE(crash.TimedOut);
    EXPECT_EQ(crash.ExitCode, -1);
    EXPECT_EQ(crash.Output, "before\n");
}

TEST(ProcessRunner, ToolPastItsLimitIsKilledWithWhatItStarted)
{
    StubTools stubs;
    const std::string pidFile = stubs.Folder() + "/sleep.pid";
    // The background sleep holds the output open for ten minutes: a runner that waited for it
    // would not come back for that long.
    stubs.Add("hang", "echo partial; sleep 600 & echo $! > '" + pidFile + "'; wait");

    // The limit counts from the start, and a busy machine may hold the script up past it before
    // it has started its child: the limit then grows until the child was there to be killed.
    platform::ToolResult r;
    // The limit doubles from 0.4 s and the loop ends at the first one of 60 s or more, which is
    // 102.4 s.
    std::chrono::milliseconds limit = 400ms;
    std::chrono::steady_clock::duration took {};
    for (;; limit *= 2) {
        // A process number left from the round before would end the loop although this round's
        // child never started.
        std::filesystem::remove(pidFile);
        const auto start = std::chrono::steady_clock::now();
        r = RunTool("hang", {}, limit);
        took = std::chrono::steady_clock::now() - start;
        if (!corvane::test::ReadFile(pidFile).empty() || limit >= 60s)
            break;
    }

    EXPECT_TRUE(r.Started);
    EXPECT_TRUE(r.TimedOut);
    EXPECT_EQ(r.ExitCode, -1);
    EXPECT_EQ(r.Output, "partial\n");
    EXPECT_GE(took, limit);
    // Even the longest limit gives 222.4 s here, well under the 600 s of the sleep.
    EXPECT_LT(took, limit + 120s) << "the runner waited for the script's child";
    const std::string pid = corvane::test::ReadFile(pidFile);
    // std::stoi throws on empty text, so the test must stop here without a number.
    ASSERT_FALSE(pid.empty());
    EXPECT_TRUE(processGone(std::stoi(pid))) << "the script's own child is killed too";
}

/*
 * Arms platform timers and turns the event loop to see when their actions run; without the loop
 * nothing fires. A test sets the period and OnAction, then starts the timer with SetMode. It runs
 * the loop until a condition holds to prove a firing, or for a fixed time of several periods to
 * prove that none comes. Measured times have only a lower limit, because a busy machine may delay
 * a firing but nothing may bring it forward.
 */
#include "platform/Dispatch.h"
#include "platform/Exceptions.h"
#include "platform/Thread.h"
#include "platform/Timer.h"
#include "tests/support/EventLoop.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace platform;
using corvane::test::RunEventLoopFor;
using corvane::test::RunEventLoopUntil;
using Clock = std::chrono::steady_clock;

namespace {

long long MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

} // namespace

TEST(Timer, ANewTimerIsOffAndNeverFires)
{
    int fired = 0;
    Timer timer;
    EXPECT_EQ(timer.Mode(), Timer::ModeOff);
    EXPECT_EQ(timer.Period(), 1000);
    timer.SetPeriod(5);
    timer.OnAction = [&](Timer&) { ++fired; };
    // Eight periods of 5 ms: setting a period and an action does not start a timer, only a mode
    // does.
    RunEventLoopFor(40);
    EXPECT_EQ(fired, 0);
}

TEST(Timer, SingleFiresOnceAndSwitchesItselfOff)
{
    std::vector<int> modesSeen;
    Timer timer;
    timer.SetPeriod(20);
    // The mode is read inside the action and must already be off there. That order lets an action
    // arm its own timer again without the change being undone afterwards.
    timer.OnAction = [&](Timer& t) { modesSeen.push_back(t.Mode()); };
    const auto start = Clock::now();
    timer.SetMode(Timer::ModeSingle);
    ASSERT_TRUE(RunEventLoopUntil([&] { return !modesSeen.empty(); }));
    EXPECT_GE(MillisecondsSince(start), 20);
    RunEventLoopFor(80);
    EXPECT_EQ(modesSeen, std::vector<int> {Timer::ModeOff});
    EXPECT_EQ(timer.Mode(), Timer::ModeOff);

    // Armed again from inside its own action, it fires once more.
    int rearmed = 0;
    timer.OnAction = [&](Timer& t) {
        // Only the first firing arms the timer again, so the count has to stop at 2.
        if (++rearmed == 1)
            t.SetMode(Timer::ModeSingle);
    };
    timer.SetMode(Timer::ModeSingle);
    ASSERT_TRUE(RunEventLoopUntil([&] { return rearmed == 2; }));
    RunEventLoopFor(60);
    EXPECT_EQ(rearmed, 2);
}

TEST(Timer, MultipleFiresUntilSwitchedOff)
{
    int fired = 0;
    Timer timer;
    timer.SetPeriod(5);
    timer.OnAction = [&](Timer& t) {
        // Switched off from inside the fourth action; the 40 ms run below would otherwise bring
        // about eight more firings.
        if (++fired == 4)
            t.SetMode(Timer::ModeOff);
    };
    timer.SetMode(Timer::ModeMultiple);
    ASSERT_TRUE(RunEventLoopUntil([&] { return fired == 4; }));
    RunEventLoopFor(40);
    EXPECT_EQ(fired, 4);
    EXPECT_EQ(timer.Mode(), Timer::ModeOff);
}

TEST(Timer, SettingTheSameModeAgainDoesNotHoldTheFiringOff)
{
    // Called every 10 ms, a restart would keep a 40 ms timer from ever firing.
    int fired = 0;
    Timer timer;
    timer.SetPeriod(40);
    timer.OnAction = [&](Timer&) { ++fired; };
    timer.SetMode(Timer::ModeMultiple);
    QTimer again;
    QObject::connect(&again, &QTimer::timeout, [&] { timer.SetMode(Timer::ModeMultiple); });
    again.start(10);
    ASSERT_TRUE(RunEventLoopUntil([&] { return fired >= 2; }));
}

TEST(Timer, PeriodChangesAndResetRestartTheCount)
{
    const auto msBetween = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
    };
    Timer timer;
    // An empty time point stands for "not fired yet" throughout this test.
    Clock::time_point firedAt {};
    timer.OnAction = [&](Timer&) { firedAt = Clock::now(); };
    // An hour away: that it fires at all shows that the new period took its place.
    timer.SetPeriod(3600 * 1000);
    timer.SetMode(Timer::ModeSingle);
    // These 20 ms tell the two ways of counting apart: a 30 ms period counted from the start would
    // end about 10 ms after the change and miss the limit below.
    RunEventLoopFor(20);
    const auto changed = Clock::now();
    timer.SetPeriod(30);
    ASSERT_TRUE(RunEventLoopUntil([&] { return firedAt != Clock::time_point {}; }));
    EXPECT_GE(msBetween(changed, firedAt), 30) << "counted from the change, not from the start";

    // Reset pushes the next firing a full period away. The period is long beside the wait before
    // the reset; a machine that holds the test up past it anyway just has it try again.
    constexpr int kPeriod = 2000;
    timer.SetPeriod(kPeriod);
    Clock::time_point reset {};
    for (int attempt = 0; attempt < 20 && reset == Clock::time_point {}; ++attempt) {
        // Cleared for each attempt, so that an empty value after the wait means the timer is still
        // armed when Reset is called. If it did fire, it is off again, and SetMode starts a new
        // attempt.
        firedAt = {};
        timer.SetMode(Timer::ModeSingle);
        RunEventLoopFor(200);
        if (firedAt == Clock::time_point {}) {
            // Taken before the call, so the measured span cannot come out shorter than the real
            // one. Without a restart the timer would fire about 1800 ms from here, not 2000.
            reset = Clock::now();
            timer.Reset();
        }
    }
    ASSERT_NE(reset, Clock::time_point {}) << "the timer always fired before its reset";
    ASSERT_TRUE(RunEventLoopUntil([&] { return firedAt != Clock::time_point {}; }));
    EXPECT_GE(msBetween(reset, firedAt), kPeriod);

    // An idle timer stays idle, with a period short enough to have fired meanwhile.
    firedAt = {};
    // The single firing above has left the timer off, and neither call may start it; 120 ms would
    // hold six periods.
    timer.SetPeriod(20);
    timer.Reset();
    RunEventLoopFor(120);
    EXPECT_EQ(firedAt, Clock::time_point {});
}

TEST(Timer, AnExceptionInTheActionReachesTheHandlerAndTheTimerGoesOn)
{
    std::vector<std::string> reports;
    auto previous = SetUnhandledExceptionHandler([&](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const RuntimeException& e) {
            reports.push_back(e.Message);
        }
    });
    int fired = 0;
    Timer timer;
    timer.SetPeriod(5);
    timer.OnAction = [&](Timer&) {
        ++fired;
        throw KeyNotFoundException("tick " + std::to_string(fired));
    };
    timer.SetMode(Timer::ModeMultiple);
    ASSERT_TRUE(RunEventLoopUntil([&] { return fired >= 3; }));
    // Stopped before the earlier handler returns, so that no further tick is reported to it.
    timer.SetMode(Timer::ModeOff);
    SetUnhandledExceptionHandler(std::move(previous));
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports[0], "tick 1");
    EXPECT_EQ(reports[2], "tick 3");
}

TEST(Timer, ATimerMayDeleteItselfAndADeletedTimerNeverFires)
{
    int fired = 0;
    auto timer = std::make_unique<Timer>();
    timer->SetPeriod(5);
    timer->OnAction = [&](Timer&) {
        ++fired;
        // Must stay the last statement: the lambda may go with the Timer that holds it, and its
        // captures with it.
        timer.reset();
    };
    timer->SetMode(Timer::ModeMultiple);
    ASSERT_TRUE(RunEventLoopUntil([&] { return fired == 1; }));
    RunEventLoopFor(30);
    EXPECT_EQ(fired, 1);

    int other = 0;
    auto doomed = std::make_unique<Timer>();
    doomed->SetPeriod(10);
    doomed->OnAction = [&](Timer&) { ++other; };
    doomed->SetMode(Timer::ModeMultiple);
    // Destroyed while armed and before the loop has turned, so a firing that was already scheduled
    // has to be dropped too.
    doomed.reset();
    RunEventLoopFor(40);
    EXPECT_EQ(other, 0);
}

TEST(Timer, ATimerStartedByAThreadFiresOnTheEventLoop)
{
    bool firedOutsideThreads = false;
    Timer timer;
    timer.OnAction = [&](Timer&) { firedOutsideThreads = Thread::Current() == nullptr; };
    Thread worker;
    worker.OnRun = [&](Thread& self) {
        timer.SetPeriod(10);
        timer.SetMode(Timer::ModeSingle);
        // Keeps the worker alive well past the 10 ms period, so the timer fires while a thread
        // exists but is not the current one.
        self.Sleep(100);
    };
    worker.Run();
    // The worker may still be asleep when the test ends. It is declared last and so destroyed
    // first, before the timer its body refers to.
    ASSERT_TRUE(RunEventLoopUntil([&] { return firedOutsideThreads; }));
}

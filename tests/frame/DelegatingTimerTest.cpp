/*
 * Drives real timers through the event loop to show who hears a firing. A set Action takes the
 * firing and OnAction is passed over; with Action empty, OnAction runs; with both empty, the timer
 * still runs its mode to the end. The tests set the period first, start the timer through its
 * mode, and then wait in RunEventLoopUntil for the effect.
 */
#include "frame/DelegatingTimer.h"

#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using corvane::test::RunEventLoopUntil;

TEST(DelegatingTimer, TheDelegateOrElseTheEventRunsAtEachFiring)
{
    std::vector<std::string> log;
    DelegatingTimer timer;
    DelegatingTimer* passed = nullptr;
    timer.OnAction = [&](platform::Timer&) { log.push_back("event"); };
    timer.Action = [&](DelegatingTimer& fired) {
        passed = &fired;
        log.push_back("delegate");
        // This firing is already in the log, so size 2 means the second one. Clearing Action comes
        // last because it may destroy the running lambda, whose captures must not be touched
        // afterwards.
        if (log.size() == 2)
            fired.Action = nullptr; // cleared from inside: the next firing raises the event
    };
    timer.SetPeriod(5);
    timer.SetMode(platform::Timer::ModeMultiple);
    ASSERT_TRUE(RunEventLoopUntil([&] { return log.size() >= 4; }));
    timer.SetMode(platform::Timer::ModeOff);
    EXPECT_EQ(passed, &timer);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 4),
              (std::vector<std::string> {"delegate", "delegate", "event", "event"}));
}

TEST(DelegatingTimer, WithNeitherSetAFiringDoesNothing)
{
    DelegatingTimer timer;
    timer.SetPeriod(5);
    timer.SetMode(platform::Timer::ModeSingle);
    ASSERT_TRUE(RunEventLoopUntil([&] { return timer.Mode() == platform::Timer::ModeOff; }));
}

TEST(DelegatingTimer, AReplacedTimerFiresNoMore)
{
    // The spinner drops its timer and makes a new one; the old one must stay silent.
    int oldTicks = 0;
    int newTicks = 0;
    auto timer = std::make_unique<DelegatingTimer>();
    timer->SetPeriod(5);
    timer->Action = [&](DelegatingTimer&) { ++oldTicks; };
    timer->SetMode(platform::Timer::ModeMultiple);
    ASSERT_TRUE(RunEventLoopUntil([&] { return oldTicks > 0; }));
    timer = std::make_unique<DelegatingTimer>();
    timer->SetPeriod(5);
    timer->Action = [&](DelegatingTimer&) { ++newTicks; };
    // Read once the assignment above has destroyed the old timer; a single further tick of it
    // would break the comparison at the end.
    const int oldAtSwap = oldTicks;
    timer->SetMode(platform::Timer::ModeMultiple);
    ASSERT_TRUE(RunEventLoopUntil([&] { return newTicks >= 3; }));
    EXPECT_EQ(oldTicks, oldAtSwap);
}

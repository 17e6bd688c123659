/*
 * Runs cooperative threads on the OS thread of the event loop and checks where they may switch,
 * what state they show and how they end. A typical test sets OnRun, calls Run, which only makes
 * the thread due, and then turns the event loop until a condition holds. Bodies and test share
 * plain locals captured by reference; no locks are needed, because cooperative threads and the
 * loop take turns and switch only at sleeps and yields. The limits on waiting are there to end a
 * hang, while the checks on time ask only for a minimum.
 */
#include "platform/Dispatch.h"
#include "platform/Exceptions.h"
#include "platform/Thread.h"
#include "platform/Timer.h"
#include "platform/Yield.h"
#include "tests/support/EventLoop.h"

#include <QDialog>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace platform;
using corvane::test::RunEventLoopFor;
using corvane::test::RunEventLoopUntil;
using Clock = std::chrono::steady_clock;

namespace {

/// Collects what reaches the unhandled-exception handler while it lives.
class CaughtReports {
public:
    // The handler keeps this, so the object must stay at its address while it is installed. An
    // exception_ptr gives no access to its message, hence the rethrow.
    CaughtReports()
    {
        mPrevious = SetUnhandledExceptionHandler([this](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                Messages.emplace_back(e.what());
            }
        });
    }
    // Puts the earlier handler back, so that no later report reaches a destroyed object.
    ~CaughtReports() { SetUnhandledExceptionHandler(std::move(mPrevious)); }
    std::vector<std::string> Messages;

private:
    UnhandledExceptionHandler mPrevious;
};

// The cast cuts off fractions: 59.9 ms counts as 59, so a check for at least 60 passes only after
// 60 full milliseconds.
long long MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

} // namespace

TEST(Thread, ThreadsInterleaveOnlyAtSleepAndYield)
{
    std::vector<std::string> log;
    Thread a;
    Thread b;
    a.OnRun = [&](Thread& self) {
        log.push_back("a1");
        YieldToNextThread();
        log.push_back("a2");
        // b's short sleep and its last step fall within a's sleep, however long the machine
        // takes for each turn.
        while (b.State() != Thread::States::NotRunning)
            self.Sleep(40);
        log.push_back("a3");
    };
    b.OnRun = [&](Thread& self) {
        log.push_back("b1");
        YieldToNextThread();
        log.push_back("b2");
        self.Sleep(5);
        log.push_back("b3");
    };
    a.Run();
    b.Run();
    // Run has only queued the threads and neither body has begun. As a was queued first, it also
    // gets the first turn.
    EXPECT_EQ(a.State(), Thread::States::Waiting);
    // The turns go a1, yield, b1, yield, a2, sleep, b2, short sleep, b3, end; a then wakes, finds
    // b ended and logs a3. No waiting point follows a3, so when the loop sees six entries, a has
    // ended as well.
    ASSERT_TRUE(RunEventLoopUntil([&] { return log.size() == 6; }));
    EXPECT_EQ(log, (std::vector<std::string> {"a1", "b1", "a2", "b2", "b3", "a3"}));
    EXPECT_EQ(a.State(), Thread::States::NotRunning);
    EXPECT_EQ(b.State(), Thread::States::NotRunning);
}

TEST(Thread, LongLoopsShareTimeOnlyThroughYieldPoints)
{
    // A loop without yield points runs to its end in one turn; one with them lets the other
    // thread and the event loop's timers in while it runs.
    std::vector<std::string> log;
    int timerTicks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++timerTicks; });
    ticker.start(1);

    int othersDuringYieldingLoop = 0;
    int ticksDuringYieldingLoop = 0;
    Thread worker;
    Thread other;
    worker.OnRun = [&](Thread&) {
        log.push_back("plain-start");
        // By now other is due and the 1 ms timer is ticking, so 40 ms without a yield point would
        // show it if either could cut in.
        const auto plainEnd = Clock::now() + std::chrono::milliseconds(40);
        while (Clock::now() < plainEnd) {
        }
        log.push_back("plain-end");
        YieldToNextThread();
        // Counted after the yield, so that the turn other took during it, and any ticks, do not
        // pass for ones the yielding loop let in.
        const int ticksBefore = timerTicks;
        const auto othersBefore = std::count(log.begin(), log.end(), std::string("other"));
        log.push_back("yielding-start");
        const auto deadline = Clock::now() + std::chrono::milliseconds(corvane::test::kHangLimitMs);
        // Ends once other and the timer have each come in three times. The time limit only matters
        // if they never do, and the counts checked at the end then fall short.
        while (Clock::now() < deadline
               && (std::count(log.begin(), log.end(), std::string("other")) - othersBefore < 3
                   || timerTicks - ticksBefore < 3))
            yieldPoint();
        log.push_back("yielding-end");
        othersDuringYieldingLoop = static_cast<int>(std::count(log.begin(), log.end(), std::string("other")) - othersBefore);
        ticksDuringYieldingLoop = timerTicks - ticksBefore;
    };
    other.OnRun = [&](Thread& self) {
        while (worker.State() != Thread::States::NotRunning) {
            log.push_back("other");
            self.Sleep(1);
        }
    };
    worker.Run();
    other.Run();
    // other runs until it sees worker ended, so waiting for other covers both.
    ASSERT_TRUE(RunEventLoopUntil([&] { return other.State() == Thread::States::NotRunning; }));

    const auto at = [&](const std::string& event) { return std::find(log.begin(), log.end(), event) - log.begin(); };
    // Neighbouring places in the log mean that no "other" entry came between the start and the end
    // of the plain loop.
    EXPECT_EQ(at("plain-end"), at("plain-start") + 1);
    EXPECT_GE(othersDuringYieldingLoop, 3);
    EXPECT_GE(ticksDuringYieldingLoop, 3);
}

TEST(Thread, SleepIsNeverShortAndStatesFollowTheThread)
{
    Thread sleeper;
    long long shortestSleep = std::numeric_limits<long long>::max();
    Thread::States inside = Thread::States::NotRunning;
    Thread* current = nullptr;
    bool seenAsleep = false;
    sleeper.OnRun = [&](Thread& self) {
        // Both are read from inside the body, the one place where the state is Running and Current
        // is this thread.
        inside = self.State();
        current = Thread::Current();
        // A busy machine may hold the event loop up past a whole sleep: the thread sleeps again
        // until the loop has seen it asleep.
        do {
            const auto before = Clock::now();
            self.Sleep(60);
            shortestSleep = std::min(shortestSleep, MillisecondsSince(before));
        } while (!seenAsleep);
    };
    EXPECT_EQ(sleeper.State(), Thread::States::NotRunning);
    sleeper.Run();
    ASSERT_TRUE(RunEventLoopUntil([&] {
        // Kept once seen, since the thread may be awake again at the next look. The body reads the
        // same flag to know when it may stop sleeping.
        seenAsleep = seenAsleep || sleeper.State() == Thread::States::Sleeping;
        return seenAsleep;
    }));
    EXPECT_EQ(inside, Thread::States::Running);
    EXPECT_EQ(current, &sleeper);
    // The test itself runs outside any cooperative thread, so there is no current one here,
    // although sleeper has been started.
    EXPECT_EQ(Thread::Current(), nullptr);
    ASSERT_TRUE(RunEventLoopUntil([&] { return sleeper.State() == Thread::States::NotRunning; }));
    EXPECT_GE(shortestSleep, 60);
}

TEST(Thread, RunWhileStartedIsIgnoredAndAnEndedThreadRunsAgain)
{
    int runs = 0;
    Thread worker;
    worker.OnRun = [&](Thread& self) {
        ++runs;
        self.Run(); // already started: nothing happens
        self.Sleep(10);
    };
    worker.Run();
    // This call comes before the first turn and the one in the body during it; neither may lead to
    // a second run.
    worker.Run();
    ASSERT_TRUE(RunEventLoopUntil([&] { return worker.State() == Thread::States::NotRunning; }));
    EXPECT_EQ(runs, 1);
    worker.Run();
    // runs reaches 2 before the body's sleep, so the state is checked too and the thread gets to
    // its end.
    ASSERT_TRUE(RunEventLoopUntil([&] { return runs == 2 && worker.State() == Thread::States::NotRunning; }));
}

TEST(Thread, ModalDialogInsideAThreadKeepsOtherThreadsWaiting)
{
    QLabel status(QStringLiteral("idle"));
    status.show();
    QDialog* dialog = nullptr;
    // Below zero means the dialog has not returned yet: exec gives 0 for rejected and 1 for
    // accepted, and either ends the first counting loop.
    int dialogResult = -1;
    int counter = 0;
    int counterWhenShown = -1;
    int counterWhenClosed = -1;
    bool timerSawNoThread = false;
    bool yieldInTimerReturned = false;

    Thread counting;
    counting.OnRun = [&](Thread& self) {
        for (int i = 0; i < 100000 && dialogResult < 0; ++i) {
            ++counter;
            self.Sleep(2);
        }
        // These steps come after the dialog's result is known. Without them the thread could end
        // with counter still at counterWhenClosed, and the last check would fail.
        for (int i = 0; i < 3; ++i) {
            ++counter;
            self.Sleep(2);
        }
    };
    Thread worker;
    worker.OnRun = [&](Thread& self) {
        // Gives the counting thread turns before the dialog opens, so that counterWhenShown is
        // above zero.
        self.Sleep(20);
        status.setText(QStringLiteral("working"));
        QDialog box(&status);
        dialog = &box;
        // The main loop closes the box; a platform timer fires inside the modal loop meanwhile.
        Timer inModal;
        inModal.SetPeriod(10);
        inModal.OnAction = [&](Timer&) {
            timerSawNoThread = Thread::Current() == nullptr;
            // The count is large so that the loop does not pass merely because no yield came due.
            for (int i = 0; i < 1000000; ++i)
                yieldPoint(); // an event handler: must not switch away from the modal loop
            yieldInTimerReturned = true;
        };
        inModal.SetMode(Timer::ModeSingle);
        // Fires inside the loop that exec runs, late enough for the 10 ms timer to go first. The
        // counter is read before accept, so it covers the whole time the dialog was open.
        QTimer::singleShot(150, &status, [&] {
            counterWhenClosed = counter;
            box.accept();
        });
        // No waiting point lies between this reading and exec, so if the counter is the same at
        // closing, the counting thread had no turn at all under the dialog.
        counterWhenShown = counter;
        dialogResult = box.exec();
        dialog = nullptr;
        status.setText(QStringLiteral("done"));
    };
    counting.Run();
    worker.Run();
    ASSERT_TRUE(RunEventLoopUntil([&] { return worker.State() == Thread::States::NotRunning; }));
    EXPECT_EQ(dialogResult, QDialog::Accepted);
    EXPECT_EQ(status.text(), QStringLiteral("done"));
    EXPECT_GT(counterWhenShown, 0);
    EXPECT_EQ(counterWhenClosed, counterWhenShown) << "the counting thread ran under the modal loop";
    EXPECT_TRUE(timerSawNoThread);
    EXPECT_TRUE(yieldInTimerReturned);
    ASSERT_TRUE(RunEventLoopUntil([&] { return counting.State() == Thread::States::NotRunning; }));
    EXPECT_GT(counter, counterWhenClosed) << "the counting thread goes on after the dialog";
}

TEST(Thread, AnExceptionEndsTheThreadAndReachesTheHandler)
{
    CaughtReports reports;
    bool afterThrow = false;
    int othersTurns = 0;
    Thread failing;
    failing.OnRun = [&](Thread& self) {
        self.Sleep(5);
        // Thrown after a sleep, so the exception leaves a body that has already been switched out
        // and resumed.
        throw NilObjectException("worker failed");
        afterThrow = true;
    };
    Thread other;
    other.OnRun = [&](Thread& self) {
        // Ten sleeps of 3 ms take at least 30 ms, well past the throw after about 5 ms; the full
        // ten turns show that the scheduler carries on after a thread fails.
        for (int i = 0; i < 10; ++i) {
            ++othersTurns;
            self.Sleep(3);
        }
    };
    failing.Run();
    other.Run();
    ASSERT_TRUE(RunEventLoopUntil([&] { return !reports.Messages.empty() && other.State() == Thread::States::NotRunning; }));
    EXPECT_EQ(reports.Messages, std::vector<std::string> {"worker failed"});
    EXPECT_FALSE(afterThrow);
    EXPECT_EQ(failing.State(), Thread::States::NotRunning);
    EXPECT_EQ(othersTurns, 10);
}

TEST(Thread, DestroyingASleepingThreadUnwindsItsStack)
{
    // Its destructor runs only if the thread's stack is really unwound; freeing the stack memory
    // alone would leave the flag false.
    struct Witness {
        bool* flag;
        ~Witness() { *flag = true; }
    };
    bool unwound = false;
    bool resumed = false;
    bool caughtAsStdException = false;
    auto worker = std::make_unique<Thread>();
    worker->OnRun = [&](Thread& self) {
        Witness witness {&unwound};
        try {
            // The sleep is far longer than the test, so only the destruction of the Thread ends
            // it. What unwinds the stack from here must not be a std::exception: the catch below
            // would swallow it, and the body would run on to set resumed.
            self.Sleep(100000);
        } catch (const std::exception&) {
            caughtAsStdException = true;
        }
        resumed = true;
    };
    worker->Run();
    ASSERT_TRUE(RunEventLoopUntil([&] { return worker->State() == Thread::States::Sleeping; }));
    // The flags are checked straight afterwards, without turning the loop, so the unwinding has to
    // be finished when the destructor returns.
    worker.reset();
    EXPECT_TRUE(unwound);
    EXPECT_FALSE(resumed);
    EXPECT_FALSE(caughtAsStdException);

    // A thread that never had its first turn has nothing to unwind.
    bool ran = false;
    auto never = std::make_unique<Thread>();
    never->OnRun = [&](Thread&) { ran = true; };
    never->Run();
    never.reset();
    // Time for the loop to reach a queue entry left behind by the destroyed thread, if there were
    // one.
    RunEventLoopFor(20);
    EXPECT_FALSE(ran);
}

TEST(Thread, KillFromAnotherThreadStopsAtTheWaitingPoint)
{
    int steps = 0;
    Thread victim;
    victim.OnRun = [&](Thread& self) {
        for (;;) {
            ++steps;
            self.Sleep(2);
        }
    };
    Thread killer;
    killer.OnRun = [&](Thread& self) {
        self.Sleep(30);
        // victim is suspended in its Sleep whenever killer runs, so that is where it is stopped.
        // Its loop has no exit of its own.
        victim.Kill();
    };
    victim.Run();
    killer.Run();
    ASSERT_TRUE(RunEventLoopUntil([&] { return victim.State() == Thread::States::NotRunning; }));
    const int stepsAtKill = steps;
    EXPECT_GT(stepsAtKill, 0);
    // Long enough for about ten more of the victim's 2 ms sleeps, so a thread that lived on would
    // raise steps.
    RunEventLoopFor(20);
    EXPECT_EQ(steps, stepsAtKill);
}

TEST(Thread, ExceptionsBeingHandledStayWithTheirThread)
{
    // Each thread sleeps inside a catch block; the runtime's chain of handled exceptions must not
    // mix between them, or rethrowing and ending the handlers would pick the wrong exception.
    std::vector<std::string> seen;
    // The name and the time are copied into the returned lambda, which outlives this call's
    // parameters; only seen is shared.
    auto handlerThatSleeps = [&seen](const std::string& name, int sleepMs) {
        return [&seen, name, sleepMs](Thread& self) {
            try {
                throw std::runtime_error(name);
            } catch (const std::exception&) {
                // The first thread wakes after 5 ms while the second, sleeping 30 ms, is still
                // inside its own catch block. Two exceptions are then being handled on one OS
                // thread.
                self.Sleep(sleepMs);
                try {
                    // A bare throw takes whatever the runtime holds as the current exception. With
                    // one chain for both threads, the first would get "second" here, the one
                    // caught last.
                    throw;
                } catch (const std::runtime_error& again) {
                    seen.push_back(again.what());
                }
            }
            // Clean means that nothing is in flight and nothing is still being handled once both
            // handlers have ended.
            seen.push_back(name + (std::uncaught_exceptions() == 0 && !std::current_exception() ? " clean" : " dirty"));
        };
    };
    Thread first;
    Thread second;
    first.OnRun = handlerThatSleeps("first", 5);
    second.OnRun = handlerThatSleeps("second", 30);
    first.Run();
    second.Run();
    ASSERT_TRUE(RunEventLoopUntil([&] { return seen.size() == 4; }));
    EXPECT_EQ(seen, (std::vector<std::string> {"first", "first clean", "second", "second clean"}));
    EXPECT_FALSE(std::current_exception());
}

TEST(Thread, SleepingOutsideAnyThreadLetsThreadsRunButNotTheEventLoop)
{
    int turns = 0;
    bool timerFired = false;
    // Due at once, so it fires on the first turn of the event loop and betrays any turn taken
    // during the sleeps below.
    QTimer::singleShot(0, [&] { timerFired = true; });
    Thread worker;
    worker.OnRun = [&](Thread& self) {
        for (int i = 0; i < 5; ++i) {
            ++turns;
            self.Sleep(5);
        }
    };
    worker.Run();
    EXPECT_EQ(Thread::Current(), nullptr);
    // However long the machine takes for the worker's turns, they all come while the event loop
    // sleeps: it sleeps again until the worker has ended, and its timer never fires meanwhile.
    const auto start = Clock::now();
    int sleeps = 0;
    while (worker.State() != Thread::States::NotRunning && MillisecondsSince(start) < corvane::test::kHangLimitMs) {
        const auto before = Clock::now();
        // Called outside a cooperative thread, this gives due threads their turns while it waits.
        // The worker needs at least five sleeps of 5 ms, 25 ms in all, so one call is normally
        // enough.
        SleepCurrentThread(60);
        EXPECT_GE(MillisecondsSince(before), 60);
        if (++sleeps == 1) {
            EXPECT_GE(turns, 1) << "the first sleep gave the due worker no turn";
        }
        ASSERT_FALSE(timerFired) << "the event loop ran during sleep " << sleeps;
    }
    EXPECT_EQ(turns, 5);
    EXPECT_EQ(worker.State(), Thread::States::NotRunning);
    EXPECT_TRUE(RunEventLoopUntil([&] { return timerFired; })) << "the event loop runs again afterwards";

    // yieldPoint outside any thread does nothing at all.
    for (int i = 0; i < 100000; ++i)
        yieldPoint();
    // The calls must leave the countdown at 0, so that they have no effect on a thread that runs
    // later.
    EXPECT_EQ(detail::gYieldCountdown, 0);
}

namespace ThreadProbe {
// Kept out of line and given external linkage, so that it has a named frame of its own in the
// stack checked below.
[[gnu::noinline]] void Work(int index) { throw OutOfBoundsException("index " + std::to_string(index)); }
} // namespace ThreadProbe

TEST(Thread, ExceptionStacksCanBeTakenInsideAThread)
{
    std::vector<std::string> stack;
    Thread worker;
    worker.OnRun = [&](Thread&) {
        try {
            ThreadProbe::Work(3);
        } catch (const RuntimeException& e) {
            // Copied out because the exception is gone once the handler ends.
            stack = e.Stack;
        }
    };
    worker.Run();
    ASSERT_TRUE(RunEventLoopUntil([&] { return worker.State() == Thread::States::NotRunning; }));
    // The handler lambda, std::function and the scheduler's own frames are not listed; the stack
    // ends where the thread's stack begins.
    EXPECT_EQ(stack, (std::vector<std::string> {"ThreadProbe.Work%%i4", "Thread.Event_Run%%o<Thread>"}));
}

TEST(Thread, OtherOsThreadsOnlySleep)
{
    // Threads belong to the event loop's OS thread; elsewhere sleeping is a plain sleep.
    int turns = 0;
    Thread worker;
    worker.OnRun = [&](Thread& self) {
        for (int i = 0; i < 3; ++i) {
            ++turns;
            self.Sleep(1);
        }
    };
    worker.Run();
    long long slept = 0;
    bool refused = false;
    std::thread other([&] {
        const auto start = Clock::now();
        // worker is due all this time. A sleep that ran the scheduler from here would raise turns
        // on the wrong OS thread.
        SleepCurrentThread(30);
        slept = MillisecondsSince(start);
        // Making a Thread here is allowed; it is Run that must refuse, with a RuntimeException.
        Thread stranger;
        try {
            stranger.Run();
        } catch (const RuntimeException&) {
            refused = true;
        }
    });
    // The join holds the event loop up, so worker gets no turn before the check on turns. It also
    // makes slept and refused readable here without a lock.
    other.join();
    EXPECT_GE(slept, 30);
    EXPECT_TRUE(refused);
    EXPECT_EQ(turns, 0) << "the other OS thread ran no cooperative thread";
    ASSERT_TRUE(RunEventLoopUntil([&] { return worker.State() == Thread::States::NotRunning; }));
    EXPECT_EQ(turns, 3);
}

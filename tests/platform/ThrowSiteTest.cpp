// The stack of a throw kept with the thrown object: for the C++ library's own exceptions, across
// cooperative threads that throw in between, and as the unhandled-exception handler receives it.
#include "platform/Application.h"
#include "platform/Dispatch.h"
#include "platform/Exceptions.h"
#include "platform/Thread.h"
#include "platform/ThrowSite.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

using namespace platform;

// Functions with external linkage, so that a stack names them.
namespace ThrowProbe {

[[gnu::noinline]] int At(const std::vector<int>& values, int index)
{
    return values.at(static_cast<std::size_t>(index));
}

[[gnu::noinline]] int Convert(const std::string& text) { return std::stoi(text); }

[[gnu::noinline]] std::uintmax_t SizeOf(const std::string& path) { return std::filesystem::file_size(path); }

[[gnu::noinline]] std::string Tail(const std::string& text, int from)
{
    return text.substr(static_cast<std::size_t>(from));
}

[[gnu::noinline]] void Exhausted(int bytes)
{
    if (bytes > 0)
        throw std::bad_alloc();
}

[[gnu::noinline]] void Caller(const std::function<void()>& call) { call(); }

} // namespace ThrowProbe

namespace {

/// The throw's stack of what `call` throws (it must throw a std::exception).
std::vector<std::string> stackOfThrow(const std::function<void()>& call)
{
    try {
        ThrowProbe::Caller(call);
    } catch (const std::exception& e) {
        return ThrowSiteStack(e);
    }
    ADD_FAILURE() << "nothing was thrown";
    return {};
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

bool waitForThreads(const std::vector<Thread*>& threads)
{
    QElapsedTimer clock;
    clock.start();
    const auto running = [&] {
        for (const Thread* thread : threads)
            if (thread->State() != Thread::States::NotRunning)
                return true;
        return false;
    };
    while (running() && clock.elapsed() < 10000) {
        QCoreApplication::processEvents();
        SleepCurrentThread(5);
    }
    return !running();
}

class RecordingApp : public Application {
public:
    std::vector<std::vector<std::string>> Stacks;
    bool Event_UnhandledException(RuntimeException& error) override
    {
        Stacks.push_back(error.Stack);
        return true;
    }
};

} // namespace

TEST(ThrowSite, TheLibrarysOwnThrowsKeepTheStackOfTheFunctionThatFailed)
{
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* innermost;
    };
    const Case cases[] = {
        {"at() past the end", [] { ThrowProbe::At({1, 2, 3}, 3); }, "ThrowProbe.At%%A1i4i4"},
        {"a conversion", [] { ThrowProbe::Convert("twelve"); }, "ThrowProbe.Convert%%s"},
        {"a filesystem error", [] { ThrowProbe::SizeOf("/nonexistent/corvane/file"); }, "ThrowProbe.SizeOf%%s"},
        {"substr() past the end", [] { ThrowProbe::Tail("abc", 9); }, "ThrowProbe.Tail%%si4"},
        {"memory running out", [] { ThrowProbe::Exhausted(64); }, "ThrowProbe.Exhausted%%i4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> stack = stackOfThrow(c.call);
        ASSERT_GE(stack.size(), 2u);
        EXPECT_EQ(stack[0], c.innermost);
        EXPECT_TRUE(startsWith(stack[1], "ThrowProbe.Caller%")) << stack[1];
        EXPECT_EQ(stack.back(), "% main");
    }
}

TEST(ThrowSite, TheRecordLivesExactlyAsLongAsTheThrownObject)
{
    const std::size_t before = KeptThrowSites();
    for (int i = 0; i < 100; ++i)
        stackOfThrow([] { ThrowProbe::At({}, 0); });
    EXPECT_EQ(KeptThrowSites(), before) << "each record goes with its object";

    // Kept in an exception_ptr, the object and its record outlive the catch.
    std::exception_ptr kept;
    try {
        ThrowProbe::Convert("x");
    } catch (...) {
        kept = std::current_exception();
    }
    EXPECT_EQ(KeptThrowSites(), before + 1);
    try {
        std::rethrow_exception(kept);
    } catch (const std::invalid_argument& e) {
        const auto stack = ThrowSiteStack(e);
        ASSERT_FALSE(stack.empty());
        EXPECT_EQ(stack[0], "ThrowProbe.Convert%%s");
    }
    kept = nullptr;
    EXPECT_EQ(KeptThrowSites(), before);

    // An exception that was never thrown has no throw site.
    try {
        std::rethrow_exception(std::make_exception_ptr(std::out_of_range("made, not thrown")));
    } catch (const std::out_of_range& e) {
        EXPECT_TRUE(ThrowSiteStack(e).empty());
    }
}

namespace ThrowProbe {

// Two cooperative threads: the first throws and keeps its exception across a switch in which the
// second throws another one; each must still name its own function.
[[gnu::noinline]] void FirstWorker(std::vector<std::string>& stack)
{
    std::exception_ptr held;
    try {
        At({}, 1);
    } catch (...) {
        held = std::current_exception();
    }
    SleepCurrentThread(30);
    try {
        std::rethrow_exception(held);
    } catch (const std::exception& e) {
        stack = ThrowSiteStack(e);
    }
}

[[gnu::noinline]] void SecondWorker(std::vector<std::string>& stack)
{
    try {
        Convert("none");
    } catch (const std::exception& e) {
        // Still caught when the first thread runs on.
        SleepCurrentThread(60);
        stack = ThrowSiteStack(e);
    }
}

} // namespace ThrowProbe

TEST(ThrowSite, CooperativeThreadsSwitchingBetweenThrowAndCatchKeepTheirOwnStacks)
{
    std::vector<std::string> first;
    std::vector<std::string> second;
    Thread a;
    Thread b;
    a.OnRun = [&](Thread&) { ThrowProbe::FirstWorker(first); };
    b.OnRun = [&](Thread&) { ThrowProbe::SecondWorker(second); };
    a.Run();
    b.Run();
    ASSERT_TRUE(waitForThreads({&a, &b}));
    ASSERT_GE(first.size(), 2u);
    EXPECT_EQ(first[0], "ThrowProbe.At%%A1i4i4");
    EXPECT_EQ(first[1], "ThrowProbe.FirstWorker%%A1s");
    ASSERT_GE(second.size(), 2u);
    EXPECT_EQ(second[0], "ThrowProbe.Convert%%s");
    EXPECT_EQ(second[1], "ThrowProbe.SecondWorker%%A1s");
}

TEST(ThrowSite, TheUnhandledExceptionHandlerGetsTheStackOfTheThrowNotItsOwn)
{
    RecordingApp app;
    // From an event handler.
    GuardedDispatch([] { ThrowProbe::At({7}, 2); });
    // From a cooperative thread whose Run lets it out; the handler runs later, on the event loop,
    // after other code has thrown and caught meanwhile.
    Thread worker;
    worker.OnRun = [](Thread&) { ThrowProbe::Tail("", 4); };
    worker.Run();
    ASSERT_TRUE(waitForThreads({&worker}));
    stackOfThrow([] { ThrowProbe::Convert("?"); });
    QElapsedTimer clock;
    clock.start();
    while (app.Stacks.size() < 2 && clock.elapsed() < 10000)
        QCoreApplication::processEvents();

    ASSERT_EQ(app.Stacks.size(), 2u);
    for (const auto& stack : app.Stacks) {
        for (const std::string& entry : stack) {
            EXPECT_FALSE(startsWith(entry, "Application.HandleException")) << entry;
            EXPECT_FALSE(startsWith(entry, "ReportUnhandledException")) << entry;
        }
    }
    ASSERT_FALSE(app.Stacks[0].empty());
    EXPECT_EQ(app.Stacks[0][0], "ThrowProbe.At%%A1i4i4");
    ASSERT_GE(app.Stacks[1].size(), 2u);
    EXPECT_EQ(app.Stacks[1][0], "ThrowProbe.Tail%%si4");
    EXPECT_EQ(app.Stacks[1][1], "Thread.Event_Run%%o<Thread>");
}

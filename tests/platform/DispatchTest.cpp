/*
 * Exercises GuardedDispatch, which runs an event's code and passes an exception that leaves it to
 * the installed handler, or writes it to standard error when none is set. The handler is state
 * shared between tests, so they install theirs through a scope object that puts the earlier one
 * back. The last test covers the yield countdown and the current fiber, which an EventScope clears
 * while it lives.
 */
#include "platform/Dispatch.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

// The stored exception is rethrown to reach its type; error must not be null, as
// std::rethrow_exception requires one.
std::string MessageOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "?";
    }
}

// Declare it after the locals its handler captures by reference: it is then destroyed first,
// before they go.
class HandlerScope {
public:
    explicit HandlerScope(UnhandledExceptionHandler handler)
        : mPrevious(SetUnhandledExceptionHandler(std::move(handler)))
    {
    }
    ~HandlerScope() { SetUnhandledExceptionHandler(std::move(mPrevious)); }

private:
    UnhandledExceptionHandler mPrevious;
};

} // namespace

TEST(Dispatch, GuardedDispatchHandsTheExceptionOnAndReturns)
{
    std::vector<std::string> seen;
    HandlerScope scope([&](std::exception_ptr error) { seen.push_back(MessageOf(error)); });
    bool after = false;
    GuardedDispatch([] { throw NilObjectException("from a handler"); });
    after = true;
    GuardedDispatch([] {});
    EXPECT_TRUE(after);
    EXPECT_EQ(seen, std::vector<std::string> {"from a handler"});
    EXPECT_FALSE(std::current_exception()) << "the report ran outside the catch block";
}

TEST(Dispatch, ReportsDuringTheHandlerWaitInsteadOfRecursing)
{
    // The handler shows its window and, under it, another event fails: that report is handled
    // after the first one, never inside it.
    std::vector<std::string> events;
    int depth = 0;
    int maxDepth = 0;
    HandlerScope scope([&](std::exception_ptr error) {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        events.push_back("begin " + MessageOf(error));
        // The nested call returns with the second report still pending, so the first logs its end
        // before the second begins and depth never passes 1.
        if (MessageOf(error) == "first")
            GuardedDispatch([] { throw RuntimeException("second"); });
        events.push_back("end " + MessageOf(error));
        --depth;
    });
    GuardedDispatch([] { throw RuntimeException("first"); });
    EXPECT_EQ(maxDepth, 1);
    EXPECT_EQ(events, (std::vector<std::string> {"begin first", "end first", "begin second", "end second"}));
}

TEST(Dispatch, AFailingHandlerDoesNotFailAgain)
{
    int calls = 0;
    HandlerScope scope([&](std::exception_ptr) {
        // Stays at 1: the handler's own exception is written out, not handed to it again.
        ++calls;
        throw RuntimeException("handler broke");
    });
    testing::internal::CaptureStderr();
    GuardedDispatch([] { throw RuntimeException("original"); });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(calls, 1);
    EXPECT_NE(err.find("handler broke"), std::string::npos) << err;

    // Without a handler the exception's text goes to standard error.
    SetUnhandledExceptionHandler({});
    testing::internal::CaptureStderr();
    GuardedDispatch([] { throw std::runtime_error("nobody listens"); });
    EXPECT_NE(testing::internal::GetCapturedStderr().find("nobody listens"), std::string::npos);
}

TEST(Dispatch, AnEventScopeHidesTheCurrentThread)
{
    // A nonzero start shows both the clearing and the restoring; the 0 set at the end keeps it
    // from leaking into later tests.
    detail::gYieldCountdown = 7;
    {
        EventScope scope;
        EXPECT_EQ(detail::gYieldCountdown, 0);
        EXPECT_EQ(detail::gCurrentFiber, nullptr);
    }
    EXPECT_EQ(detail::gYieldCountdown, 7);
    detail::gYieldCountdown = 0;
}

#pragma once
// Every place where the platform hands control to program code from the event loop (a timer's
// action, a cooperative thread's Run, a control's event, a socket's event) goes through
// GuardedDispatch, so that an exception the program did not catch never crosses the event loop:
// it goes to the one unhandled-exception handler, and the loop goes on.

#include "platform/Yield.h"

#include <exception>
#include <functional>
#include <utility>

namespace platform {

/// Receives an exception that no program code caught. Runs on the event loop's thread.
using UnhandledExceptionHandler = std::function<void(std::exception_ptr)>;

/// Installs the handler (an empty one restores the default, which writes the exception's text to
/// standard error) and answers the previous one.
UnhandledExceptionHandler SetUnhandledExceptionHandler(UnhandledExceptionHandler handler);

/// Hands an uncaught exception to the handler. Never throws. Reports that arrive while the
/// handler runs (from a timer firing under its modal window, say) wait until it returns and are
/// then handled in order, so the handler never runs inside itself; at most 16 wait, later ones
/// are written to standard error. An exception that escapes the handler itself is written to
/// standard error and dropped.
void ReportUnhandledException(std::exception_ptr error) noexcept;

/// Marks code that runs as an event handler: inside it no cooperative thread is current, so
/// yieldPoint() does nothing and sleeping blocks the caller instead of switching threads, even
/// when the event arrives in a modal loop that a thread runs on its own stack.
class EventScope {
public:
    EventScope() noexcept : mFiber(detail::gCurrentFiber), mCountdown(detail::gYieldCountdown)
    {
        detail::gCurrentFiber = nullptr;
        detail::gYieldCountdown = 0;
    }
    ~EventScope()
    {
        detail::gCurrentFiber = mFiber;
        detail::gYieldCountdown = mCountdown;
    }
    EventScope(const EventScope&) = delete;
    EventScope& operator=(const EventScope&) = delete;

private:
    detail::FiberState* mFiber;
    int mCountdown;
};

/// Runs one event handler: in an EventScope, with any exception it lets out handed to
/// ReportUnhandledException once the handler's frames are gone.
template <class F>
void GuardedDispatch(F&& handler) noexcept
{
    EventScope scope;
    std::exception_ptr error;
    try {
        std::forward<F>(handler)();
    } catch (...) {
        error = std::current_exception();
    }
    // Reported outside the catch block: the handler may run a modal loop, and a catch block left
    // open across one would share the runtime's caught-exception chain with everything it runs.
    if (error)
        ReportUnhandledException(std::move(error));
}

} // namespace platform

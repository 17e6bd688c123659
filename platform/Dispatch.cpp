/*
 * Passes uncaught exceptions to one replaceable handler, one at a time. The outermost
 * ReportUnhandledException delivers its own report, then drains those queued meanwhile by nested
 * calls. Handler, flag and queue are shared without a lock, so reports and handler changes must
 * not run concurrently.
 */
#include "platform/Dispatch.h"

#include <cstdio>
#include <deque>
#include <typeinfo>

namespace platform {

namespace {

constexpr std::size_t kMaxPendingReports = 16;

// A function-local static is built on first use, so the handler can be installed even during
// static initialisation elsewhere.
UnhandledExceptionHandler& Handler()
{
    static UnhandledExceptionHandler handler;
    return handler;
}

bool gReporting = false;
std::deque<std::exception_ptr>& Pending()
{
    static std::deque<std::exception_ptr> pending;
    return pending;
}

// Rethrowing is how the type and text behind an exception_ptr are reached; the catch-all covers
// types not derived from std::exception.
void WriteToStandardError(const char* prefix, const std::exception_ptr& error) noexcept
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s: %s\n", prefix, typeid(e).name(), e.what());
    } catch (...) {
        std::fprintf(stderr, "%s: an exception of unknown type\n", prefix);
    }
}

void Deliver(const std::exception_ptr& error) noexcept
{
    try {
        // A copy, so that a handler which installs another one while it runs stays alive.
        UnhandledExceptionHandler handler = Handler();
        if (handler)
            handler(error);
        else
            WriteToStandardError("Unhandled exception", error);
    } catch (...) {
        WriteToStandardError("Exception in the unhandled-exception handler", std::current_exception());
    }
}

} // namespace

UnhandledExceptionHandler SetUnhandledExceptionHandler(UnhandledExceptionHandler handler)
{
    // A moved-from std::function has an unspecified state, so the new handler must be assigned
    // before anything calls it.
    UnhandledExceptionHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

void ReportUnhandledException(std::exception_ptr error) noexcept
{
    if (!error)
        return;
    if (gReporting) {
        if (Pending().size() < kMaxPendingReports)
            Pending().push_back(std::move(error));
        else
            WriteToStandardError("Unhandled exception (dropped, too many at once)", error);
        return;
    }
    // Also covers reports made directly, without GuardedDispatch around them.
    EventScope scope;
    gReporting = true;
    Deliver(error);
    // Emptiness is tested anew each round because a delivery may queue more. The limit therefore
    // bounds how many wait at once, not how many are delivered in total.
    while (!Pending().empty()) {
        std::exception_ptr next = std::move(Pending().front());
        // Removed before delivery, which frees its place for a report arriving during that
        // delivery.
        Pending().pop_front();
        Deliver(next);
    }
    gReporting = false;
}

} // namespace platform

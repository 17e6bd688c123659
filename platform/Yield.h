#pragma once
// The background-task hook that long loops call once per pass. Inside a cooperative thread it lets
// the scheduler run other threads and the event loop once the current thread has used up its time
// slice; anywhere else it costs one thread-local load and a predictable branch.
//
// The hook counts calls down and only reads the clock when the count runs out, so a loop whose
// passes take nanoseconds pays for a clock read every few thousand passes. The count adapts to the
// loop's pace (see Thread.cpp), so a slow loop still checks the clock about every half millisecond.

namespace platform {

namespace detail {
struct FiberState;

#if defined(__GNUC__)
#define CORVANE_TLS_FAST __attribute__((tls_model("initial-exec")))
#else
#define CORVANE_TLS_FAST
#endif

/// Calls left before the next clock check; 0 whenever no cooperative thread runs its own code.
extern thread_local constinit int gYieldCountdown CORVANE_TLS_FAST;
/// The cooperative thread whose code runs now; null on the event loop and inside event handlers.
extern thread_local constinit FiberState* gCurrentFiber CORVANE_TLS_FAST;

void yieldSlow();
} // namespace detail

/// Call once per pass of a long loop. Does nothing outside a cooperative thread.
inline void yieldPoint()
{
    if (detail::gYieldCountdown > 0 && --detail::gYieldCountdown == 0) [[unlikely]]
        detail::yieldSlow();
}

} // namespace platform

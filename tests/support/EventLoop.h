#pragma once
// Running the real event loop inside a test until something has happened.

#include <functional>

namespace corvane::test {

/// How long a test waits for something that must happen before it gives up. It only ends a hang:
/// on a busy machine a test program may be held up for seconds at a time, so it is far longer
/// than anything a test waits for takes.
inline constexpr int kHangLimitMs = 120000;

/// Runs a nested event loop until `done` answers true (checked every millisecond) or `timeoutMs`
/// pass; answers whether `done` was reached.
bool RunEventLoopUntil(const std::function<bool()>& done, int timeoutMs = kHangLimitMs);

/// Runs the event loop for `milliseconds`: for checks that nothing happens meanwhile, which a slow
/// machine can only make easier to pass. What must happen is waited for with RunEventLoopUntil.
void RunEventLoopFor(int milliseconds);

} // namespace corvane::test

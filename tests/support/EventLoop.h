#pragma once
// Running the real event loop inside a test until something has happened.

#include <functional>

namespace corvane::test {

/// Runs a nested event loop until `done` answers true (checked every millisecond) or `timeoutMs`
/// pass; answers whether `done` was reached.
bool RunEventLoopUntil(const std::function<bool()>& done, int timeoutMs = 10000);

/// Runs the event loop for `milliseconds`.
void RunEventLoopFor(int milliseconds);

} // namespace corvane::test

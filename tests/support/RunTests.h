#pragma once
// Runs the tests of a test program. Where CORVANE_NO_SKIPS=1 (CI sets it), a skipped test fails the
// run: every test there must really run.

namespace corvane::test {

/// True when skipping a test counts as a failure.
bool SkipsForbidden();

/// RUN_ALL_TESTS, then a failure when tests were skipped where that is forbidden.
int RunTests();

} // namespace corvane::test

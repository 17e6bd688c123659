#pragma once
// Where CORVANE_NO_SKIPS=1 (CI sets it), a skipped test fails the run: every test there must really
// run.

namespace corvane::test {

/// True when skipping a test counts as a failure.
bool SkipsForbidden();

/// The result of RUN_ALL_TESTS, or a failure when tests were skipped where that is forbidden. The
/// mains call RUN_ALL_TESTS themselves, so that no frame of ours stands between main and a test.
int FailOnForbiddenSkips(int result);

} // namespace corvane::test

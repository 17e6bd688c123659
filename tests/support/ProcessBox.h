#pragma once
// The box of the tests that start, look for or end processes by name ("iTunes", "iTunesHelper"):
// process names are machine-wide, so such a test runs as the first process of its own PID
// namespace with its own /proc (`unshare --pid --fork --mount-proc`, as root or through a user
// namespace). Inside, only the test's own processes exist: nothing of the same name outside the
// box is seen or ended, and whatever the test leaves running ends with it.

namespace corvane::test {

/// Called first thing in the main of such a test. Outside the box it runs this program again
/// inside a new one and does not return; inside it returns at once. Where no box can be made
/// (another system, a kernel that refuses), it returns and every test of the program is skipped
/// with the reason, or fails where skips are forbidden (CORVANE_NO_SKIPS=1, as in CI).
void EnterProcessBox(char** argv);

/// True in a test process that runs as the first process of its own box.
bool InProcessBox();

} // namespace corvane::test

#pragma once
// Paths as the system names them, for the test programs' own system calls in front of the C
// library's (FailingReads, FailingLocks, FolderSyncs), which see descriptors, not paths. Linux only.

#include <string>

namespace corvane::test {

/// The path of the open descriptor `fd`, as /proc/self/fd names it; "" when it has none.
std::string PathOfDescriptor(int fd);
/// `path` with its links resolved, as descriptors are named; `path` itself when it cannot be.
std::string RealPath(const std::string& path);
/// Whether `path` is `folder` or lies below it.
bool IsAtOrBelow(const std::string& path, const std::string& folder);

} // namespace corvane::test

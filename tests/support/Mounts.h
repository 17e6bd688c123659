#pragma once
// Failure paths that stop root too (tests run as root in CI, and file permissions do not stop
// root): a read-only bind mount over a folder, or a small filesystem that fills up. The calling
// thread first moves into a private mount namespace, so nothing is ever mounted where the rest of
// the machine can see it, and every mount is gone when the test process ends, even after a crash.
// Processes started from the calling thread inherit the namespace. A mount that cannot be made is a
// test failure, never a skip.
//
// Root may mount as it is. For an ordinary user the program must have called PrepareMounts first
// thing in its main (MOUNTS of corvane_test in tests/CMakeLists.txt); a program in a process box
// may mount already. Linux only: elsewhere these tests are left out of the build.

#if defined(__linux__)

#include <QString>

#include <cstddef>

namespace corvane::test {

/// Called first thing in main while the process has one thread (the kernel gives a user namespace
/// to a single-threaded process only). Where the process may not mount (an ordinary user), it moves
/// into a user namespace of its own in which it keeps its user and group ids and, of the
/// namespace's capabilities, only the right to mount, held back except while a mount is made: files,
/// permissions and started processes treat it as the same user as before. As root nothing changes.
/// A failure here is reported by the first mount.
void PrepareMounts();

/// Moves the calling thread into a private mount namespace, once per thread; false (with a failure
/// recorded) when the system refuses.
bool EnterPrivateMountNamespace();

/// `folder` and everything under it read-only for the object's lifetime.
class ReadOnlyMount {
public:
    explicit ReadOnlyMount(const QString& folder);
    ~ReadOnlyMount();
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;
    bool IsMounted() const { return mMounted; }

private:
    QString mFolder;
    bool mMounted = false;
};

/// An empty tmpfs of `bytes` mounted over the existing `folder` for the object's lifetime: writes
/// fail with "no space" once it is full.
class SmallFilesystem {
public:
    SmallFilesystem(const QString& folder, size_t bytes);
    ~SmallFilesystem();
    SmallFilesystem(const SmallFilesystem&) = delete;
    SmallFilesystem& operator=(const SmallFilesystem&) = delete;
    bool IsMounted() const { return mMounted; }

private:
    QString mFolder;
    bool mMounted = false;
};

} // namespace corvane::test

#endif

#pragma once
// Failure paths that stop root too (tests run as root in CI, and file permissions do not stop
// root): a read-only bind mount over a folder, or a small filesystem that fills up. The calling
// thread first moves into a private mount namespace, so nothing is ever mounted where the rest of
// the machine can see it, and every mount is gone when the test process ends, even after a crash.
// Processes started from the calling thread inherit the namespace. A mount that cannot be made is a
// test failure, never a skip.

#include <QString>

#include <cstddef>

namespace corvane::test {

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

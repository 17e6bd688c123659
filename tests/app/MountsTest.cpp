// The mounts of the failure-path tests, alike for root and for an ordinary user: a read-only mount
// and a full small filesystem stop the mounting thread and the processes it starts, whatever rights
// they have, and go with their object; nothing else sees them; and making them gives the program no
// more rights over files than the processes it starts have.
#include "tests/support/Mounts.h"

#include "tests/support/Fixtures.h"
#include "tests/support/Python.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <string>
#include <thread>

using corvane::test::ReadFile;
using corvane::test::TempHome;
using corvane::test::WriteFile;

namespace {

/// The error of writing a new file of `bytes` at `path` from this thread: "" when it worked.
std::string writeHere(const std::string& path, size_t bytes)
{
    // An existing file is emptied by the open itself. A read-only mount therefore refuses here,
    // before any write, and leaves the old content as it was.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return std::strerror(errno);
    const std::string data(bytes, 'x');
    // A single call, not repeated for the rest. A filesystem that fills part-way accepts what fits
    // and returns that smaller count without setting an error, so 65,536 of 131,072 bytes is a
    // success to the kernel; the check after the close turns such a short count into the "full"
    // text.
    const ssize_t written = write(fd, data.data(), data.size());
    // The error text is taken before close, which may set errno itself.
    const std::string error = written < 0 ? std::strerror(errno) : "";
    close(fd);
    if (written >= 0 && static_cast<size_t>(written) < bytes)
        return std::strerror(ENOSPC);
    return error;
}

/// The same from a process started here.
std::string writeInChild(const std::string& path, size_t bytes)
{
    // The script prints only the error text and exits with 0 even when the write was refused, so
    // success gives an empty output, and a refusal gives the same words as writeHere.
    const auto r = corvane::test::RunPythonCode("import os, sys\n"
                                                "try:\n"
                                                "    with open(sys.argv[1], 'wb') as f:\n"
                                                "        f.write(b'x' * int(sys.argv[2]))\n"
                                                "except OSError as e:\n"
                                                "    print(os.strerror(e.errno), end='')\n",
                                                {path, std::to_string(bytes)});
    // The prefix keeps a script that broke for some other reason from equalling "" or one of the
    // expected errors.
    return r.ExitCode == 0 ? r.Stdout : "python failed: " + r.Stderr;
}

const std::string kReadOnly = std::strerror(EROFS);
const std::string kFull = std::strerror(ENOSPC);

TEST(Mounts, AReadOnlyMountStopsThisThreadAndItsProcessesUntilItGoes)
{
    TempHome home;
    WriteFile(home.Sub("folder/old"), "old");
    {
        // The inner block bounds the mount: it goes at the closing brace, while the home below it
        // still exists.
        corvane::test::ReadOnlyMount readOnly(QString::fromStdString(home.Sub("folder")));
        // Must stop the test: without the mount the writes below would succeed and replace "old".
        ASSERT_TRUE(readOnly.IsMounted());
        EXPECT_EQ(writeHere(home.Sub("folder/new"), 1), kReadOnly);
        EXPECT_EQ(writeHere(home.Sub("folder/old"), 1), kReadOnly);
        EXPECT_EQ(writeInChild(home.Sub("folder/new"), 1), kReadOnly);
        EXPECT_EQ(ReadFile(home.Sub("folder/old")), "old");
        EXPECT_EQ(writeHere(home.Sub("beside"), 1), "") << "only the folder";
    }
    // The very path refused above, so the refusal came from the mount and not from the folder's
    // own rights.
    EXPECT_EQ(writeHere(home.Sub("folder/new"), 1), "");
    EXPECT_EQ(writeInChild(home.Sub("folder/old"), 1), "");
}

TEST(Mounts, ASmallFilesystemFillsForThisThreadAndItsProcessesAndHidesTheFolderUntilItGoes)
{
    TempHome home;
    WriteFile(home.Sub("folder/old"), "old");
    {
        corvane::test::SmallFilesystem small(QString::fromStdString(home.Sub("folder")), 64 * 1024);
        ASSERT_TRUE(small.IsMounted());
        EXPECT_EQ(ReadFile(home.Sub("folder/old")), "") << "an empty filesystem";
        // 16 KiB fits into 64 KiB, which shows that the later failures are about space and not
        // about rights.
        EXPECT_EQ(writeHere(home.Sub("folder/small"), 16 * 1024), "");
        // 128 KiB is more than the whole filesystem holds, so this fails however little the first
        // file took. The child then truncates the same file and runs out of space again.
        EXPECT_EQ(writeHere(home.Sub("folder/large"), 128 * 1024), kFull);
        EXPECT_EQ(writeInChild(home.Sub("folder/large"), 128 * 1024), kFull);
    }
    // The mount only covered the folder, so its old file comes back unchanged.
    EXPECT_EQ(ReadFile(home.Sub("folder/old")), "old");
    EXPECT_EQ(writeHere(home.Sub("folder/large"), 128 * 1024), "");
}

TEST(Mounts, AMountOfAnotherThreadIsNotSeenHere)
{
    TempHome home;
    const std::string folder = home.Sub("folder");
    WriteFile(folder + "/old", "old");
    std::promise<std::string> mounted;
    // Keeps the other thread, and with it the mount, in place until the checks here are done.
    // Without it the mount could go first, and the writes below would succeed whether or not it
    // had been visible.
    std::promise<void> checked;
    std::thread other([&] {
        corvane::test::ReadOnlyMount readOnly(QString::fromStdString(folder));
        // A value is set even when mounting failed, so the wait below ends with a mismatch instead
        // of hanging.
        mounted.set_value(readOnly.IsMounted() ? writeHere(folder + "/new", 1) : "not mounted");
        checked.get_future().wait();
    });
    // These checks are EXPECT, not ASSERT: returning early would skip the release and destroy a
    // thread still joinable, which terminates the program.
    EXPECT_EQ(mounted.get_future().get(), kReadOnly) << "in the thread that mounted";
    EXPECT_EQ(writeHere(folder + "/new", 1), "");
    EXPECT_EQ(writeInChild(folder + "/old", 1), "");
    checked.set_value();
    other.join();
}

TEST(Mounts, TheProgramHasNoMoreRightsOverFilesThanTheProcessesItStarts)
{
    TempHome home;
    const std::string closed = home.Sub("closed");
    WriteFile(closed, "x");
    // With no mode bits an ordinary user is refused, while root normally opens the file all the
    // same. The test therefore compares two outcomes instead of demanding one.
    ASSERT_EQ(chmod(closed.c_str(), 0), 0);
    WriteFile(home.Sub("folder/file"), "x");
    {
        // An ordinary user's program holds the right to mount; this uses it.
        corvane::test::ReadOnlyMount readOnly(QString::fromStdString(home.Sub("folder")));
        ASSERT_TRUE(readOnly.IsMounted());
    }
    // Tried only after a mount has been made and has gone, so that a right gained on the way and
    // kept would show here.
    const int fd = open(closed.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
        close(fd);
    // Only a refusal for lack of rights is caught; another error gives a non-zero exit code and
    // stops the test before the comparison.
    const auto child = corvane::test::RunPythonCode("import sys\n"
                                                    "try:\n"
                                                    "    open(sys.argv[1], 'rb').close()\n"
                                                    "    print('opened', end='')\n"
                                                    "except PermissionError:\n"
                                                    "    print('refused', end='')\n",
                                                    {closed});
    ASSERT_EQ(child.ExitCode, 0) << child.Stderr;
    // The descriptor is closed by now and its number serves only as a flag. "opened" twice or
    // "refused" twice passes; "opened" here against "refused" in the child means that this program
    // holds more rights.
    EXPECT_EQ(fd >= 0 ? "opened" : "refused", child.Stdout) << "this program, then the process it started";
}

} // namespace

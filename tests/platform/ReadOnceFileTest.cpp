/*
 * Writes files of known bytes into a temporary home, opens them with steps of one page, and
 * compares what Fill brings into memory with what was written. The state under test is one stretch
 * of addresses from Released to Loaded: Fill extends it, ReleaseBefore shortens it from the front.
 * The inMemory helper checks both bounds before it touches a byte, so a wrong stretch shows as an
 * empty string and not as a crash. The last test makes reads come up short or fail.
 */
#include "platform/ReadOnceFile.h"

#include "tests/support/FailingReads.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

using platform::FileDescriptor;
using platform::ReadOnceFile;

namespace {

constexpr size_t kPage = 4096;

// The fixed seed gives the same bytes on each run. They are letters, so a zero in memory can't
// pass for content of the file.
std::string patterned(size_t size)
{
    std::string bytes(size, '\0');
    std::mt19937 random(7);
    for (char& c : bytes)
        c = static_cast<char>('a' + random() % 26);
    return bytes;
}

std::unique_ptr<ReadOnceFile> open(const std::string& path, size_t step = kPage)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_GE(fd.Get(), 0);
    // The size is taken here, once: a file that is cut short afterwards can still be asked for at
    // its old length.
    return ReadOnceFile::Open(fd, std::filesystem::file_size(path), step);
}

// The bytes [from, to) as they are in memory now; "" when some of them are not.
std::string inMemory(const ReadOnceFile& file, size_t from, size_t to)
{
    const ReadOnceFile::Extent* extent = file.InMemory();
    if (file.Data() + from < extent->Released || file.Data() + to > extent->Loaded)
        return {};
    return std::string(file.Data() + from, to - from);
}

} // namespace

TEST(ReadOnceFile, ReadsAsFarAsAskedInWholeStepsAndGivesBackWholeStepsBehind)
{
    corvane::test::TempHome home;
    const std::string path = home.Sub("big.xml");
    const std::string bytes = patterned(10 * kPage + 123);
    corvane::test::WriteFile(path, bytes);
    const auto file = open(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->InMemory()->Loaded, file->Data()) << "nothing is read before it is asked for";

    file->Fill(0, 1);
    EXPECT_EQ(file->InMemory()->Loaded, file->Data() + kPage);
    // The end, 3 * 4096 + 1 = 12289, lies one byte into the fourth page, so loading goes on to
    // 16384.
    file->Fill(kPage + 5, 3 * kPage + 1);
    EXPECT_EQ(file->InMemory()->Loaded, file->Data() + 4 * kPage);
    EXPECT_EQ(inMemory(*file, 0, 4 * kPage), bytes.substr(0, 4 * kPage));

    // 8292 is rounded down to 8192: the page that holds the position itself has to stay.
    file->ReleaseBefore(2 * kPage + 100);
    EXPECT_EQ(file->InMemory()->Released, file->Data() + 2 * kPage) << "whole steps only";
    file->ReleaseBefore(9 * kPage);
    EXPECT_EQ(file->InMemory()->Released, file->Data() + 4 * kPage) << "nothing beyond what was read";

    // The end of the file is a step of its own; going back reads the steps given back again.
    file->Fill(10 * kPage, bytes.size());
    EXPECT_EQ(file->InMemory()->Loaded, file->Data() + bytes.size());
    file->Fill(kPage + 1, kPage + 2);
    EXPECT_EQ(file->InMemory()->Released, file->Data() + kPage);
    EXPECT_EQ(inMemory(*file, kPage, bytes.size()), bytes.substr(kPage));
    EXPECT_FALSE(file->ReadFailed());
}

TEST(ReadOnceFile, AReaderGoingForwardAndBackSeesTheFilesBytesEverywhere)
{
    // Many small steps, fills and releases in a random order: whatever is in memory is the file's.
    corvane::test::TempHome home;
    const std::string path = home.Sub("big.xml");
    const std::string bytes = patterned(64 * kPage + 77);
    corvane::test::WriteFile(path, bytes);
    const auto file = open(path);
    ASSERT_TRUE(file);
    std::mt19937 random(11);
    size_t at = 0;
    for (int i = 0; i < 2000; ++i) {
        // Capping at the last byte leaves room for at least one byte, so the range up to `to` is
        // never empty.
        const size_t from = std::min<size_t>(bytes.size() - 1, at + random() % (3 * kPage));
        const size_t to = std::min(bytes.size(), from + 1 + random() % (2 * kPage));
        file->Fill(from, to);
        ASSERT_EQ(inMemory(*file, from, to), bytes.substr(from, to - from)) << i;
        if (random() % 4 == 0)
            file->ReleaseBefore(from);
        // One round in eight jumps anywhere, often back into released pages; the others go on from
        // the same place.
        at = random() % 8 == 0 ? random() % bytes.size() : from;
    }
    EXPECT_FALSE(file->ReadFailed());
}

#if defined(__linux__)
TEST(ReadOnceFile, BytesThatCannotBeReadAreZeroAndAFailedReadIsTold)
{
    corvane::test::TempHome home;
    const std::string path = home.Sub("big.xml");
    corvane::test::WriteFile(path, std::string(8 * kPage, 'x'));
    {
        // Cut short by another program: zeros, and no failure.
        const auto file = open(path);
        ASSERT_TRUE(file);
        std::filesystem::resize_file(path, 3 * kPage);
        file->Fill(0, 8 * kPage);
        // The two bytes straddle the cut. The length 2 is needed, or the string would end before
        // its zero.
        EXPECT_EQ(inMemory(*file, 3 * kPage - 1, 3 * kPage + 1), std::string("x\0", 2));
        EXPECT_FALSE(file->ReadFailed());
    }
    corvane::test::WriteFile(path, std::string(8 * kPage, 'x'));
    {
        // A bad place in the sixth step: its bytes are 0, and the failure is told.
        corvane::test::FailingReads failing(path, 5 * kPage + 10);
        const auto file = open(path);
        ASSERT_TRUE(file);
        file->Fill(0, 5 * kPage);
        EXPECT_FALSE(file->ReadFailed());
        // The bad place, byte 20490, lies in the page from 20480 to 24576, which the Fill before
        // did not reach.
        file->Fill(5 * kPage, 6 * kPage);
        EXPECT_TRUE(file->ReadFailed());
        EXPECT_EQ(inMemory(*file, 5 * kPage + 20, 5 * kPage + 21), std::string(1, '\0'));
    }
}
#endif

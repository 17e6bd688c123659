/*
 * Exercises the archive writer from outside: files are added by name, Close produces the archive,
 * and Python's zip reader judges the result independently. The tests fix the order of work: adding
 * a file registers it, its content is read during Close, and the target path keeps its old state
 * until then. After a failed Close the old file must still be there and no temporary file may
 * remain. Each test works in a temporary home folder of its own.
 */
#include "platform/ZipArchive.h"

#include "tests/support/Fixtures.h"
#include "tests/support/TempHome.h"
#include "tests/support/ZipListing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>

using namespace platform;
using corvane::test::ReadFile;
using corvane::test::ReadZipWithPython;
using corvane::test::TempHome;
using corvane::test::WriteFile;

namespace {

// Sets access and modification time alike, with zero nanoseconds. The archive takes its entry
// dates from the modification time. The assertion leaves only this helper, so the calling test
// goes on after a failure.
void setModificationTime(const std::string& path, const Date& localTime)
{
    const timespec times[2] = {{localTime.ToUnixTime(), 0}, {localTime.ToUnixTime(), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Fills the string from a linear congruential generator with a fixed seed: the same bytes on each
// run, yet hardly compressible, which the size limit at the end of the first test depends on. The
// top byte is used because the low bits of such a generator repeat after short periods.
std::string patterned(size_t size)
{
    std::string s(size, '\0');
    uint32_t x = 12345;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

std::vector<std::string> folderNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted to make comparisons with a
    // fixed list reliable.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(ZipArchive, PythonReadsEntriesDatesAndComment)
{
    TempHome home;
    // Three chunks, the last one short; and a file of exactly two chunks.
    const std::string big = patterned(2 * ZipArchive::kChunkSize + 12345);
    // A length that is an exact multiple of the chunk size is the edge case where the data ends on
    // a chunk border, with no short chunk to mark the end.
    const std::string exact = std::string(2 * ZipArchive::kChunkSize, 'z');
    WriteFile(home.Sub("in/big.bin"), big);
    WriteFile(home.Sub("in/exact.txt"), exact);
    WriteFile(home.Sub("in/empty"), "");
    WriteFile(home.Sub("in/grüße.txt"), "line 1\nline 2\n");
    setModificationTime(home.Sub("in/big.bin"), Date(2011, 6, 10, 14, 23, 6));
    setModificationTime(home.Sub("in/exact.txt"), Date(2011, 1, 2, 3, 4, 59)); // DOS times have 2-second steps
    setModificationTime(home.Sub("in/empty"), Date(2020, 7, 1, 0, 0, 0));
    setModificationTime(home.Sub("in/grüße.txt"), Date(2011, 12, 31, 23, 59, 58));

    const std::string path = home.Sub("out/a.zip");
    std::filesystem::create_directories(home.Sub("out"));
    auto zip = ZipArchive::Create(FolderItem(path));
    ASSERT_TRUE(zip);
    EXPECT_TRUE(zip->AddFile("Logs/big.bin", FolderItem(home.Sub("in/big.bin"))));
    EXPECT_TRUE(zip->AddFile("Logs/exact.txt", FolderItem(home.Sub("in/exact.txt"))));
    EXPECT_TRUE(zip->AddFile("empty", FolderItem(home.Sub("in/empty"))));
    EXPECT_TRUE(zip->AddFile("Logs/sub/grüße.txt", FolderItem(home.Sub("in/grüße.txt"))));
    EXPECT_TRUE(zip->SetComment("global comment"));
    EXPECT_FALSE(std::filesystem::exists(path)) << "nothing is written before Close";
    ASSERT_TRUE(zip->Close());
    EXPECT_TRUE(zip->Close()) << "a second Close answers the first one's outcome";
    // Once closed, the archive takes no more files, even one that it accepted before under another
    // name.
    EXPECT_FALSE(zip->AddFile("late", FolderItem(home.Sub("in/empty"))));
    EXPECT_EQ(folderNames(home.Sub("out")), std::vector<std::string>{"a.zip"}) << "no temporary file left";

    const auto listing = ReadZipWithPython(path);
    ASSERT_TRUE(listing.Ok) << listing.Error;
    EXPECT_EQ(listing.Comment, "global comment");
    ASSERT_EQ(listing.Entries.size(), 4u);
    struct Want { const char* name; std::string data; std::array<int, 6> date; };
    // Entries are expected in the order they were added. The odd second shows the DOS rounding: 59
    // / 2 gives 29 steps, which read back as 58. The other times have even seconds and return
    // unchanged.
    const Want want[] = {
        {"Logs/big.bin", big, {2011, 6, 10, 14, 23, 6}},
        {"Logs/exact.txt", exact, {2011, 1, 2, 3, 4, 58}},
        {"empty", "", {2020, 7, 1, 0, 0, 0}},
        {"Logs/sub/grüße.txt", "line 1\nline 2\n", {2011, 12, 31, 23, 59, 58}},
    };
    for (size_t i = 0; i < 4; ++i) {
        const auto& e = listing.Entries[i];
        EXPECT_EQ(e.Name, want[i].name);
        EXPECT_TRUE(e.Data == want[i].data) << e.Name << ": " << e.Data.size() << " bytes";
        EXPECT_EQ(e.DateTime, want[i].date) << e.Name;
        // Method 8 is expected for the empty file as well; it is not switched to plain storage.
        EXPECT_EQ(e.CompressType, 8) << e.Name << ": deflate";
        EXPECT_EQ(e.ExtraHex, "") << e.Name;
        EXPECT_EQ(e.Comment, "") << e.Name;
        EXPECT_EQ(e.ExternalAttr, 0) << e.Name;
        EXPECT_EQ(e.InternalAttr, 0) << e.Name;
    }
    EXPECT_TRUE(listing.Entries[3].Utf8Flag) << "non-ASCII names are marked as UTF-8";
    // Level 9 on compressible data: the two-chunk run of one letter packs to almost nothing.
    EXPECT_LT(std::filesystem::file_size(path), big.size() + 2000);
}

TEST(ZipArchive, DroppedWithoutCloseIsStillComplete)
{
    TempHome home;
    WriteFile(home.Sub("f.txt"), "hello");
    const std::string path = home.Sub("dropped.zip");
    {
        // The inner block ends the archive's life without a Close, so its destructor has to finish
        // the file before the listing is read.
        auto zip = ZipArchive::Create(FolderItem(path));
        ASSERT_TRUE(zip);
        ASSERT_TRUE(zip->AddFile("Logs/f.txt", FolderItem(home.Sub("f.txt"))));
    }
    const auto listing = ReadZipWithPython(path);
    ASSERT_TRUE(listing.Ok) << listing.Error;
    ASSERT_EQ(listing.Entries.size(), 1u);
    EXPECT_EQ(listing.Entries[0].Name, "Logs/f.txt");
    EXPECT_EQ(listing.Entries[0].Data, "hello");
    EXPECT_EQ(listing.Comment, "");
}

TEST(ZipArchive, EmptyArchiveIsWrittenAndReplacesAnOldFile)
{
    TempHome home;
    const std::string path = home.Sub("empty.zip");
    WriteFile(path, "an older file of that name");
    auto zip = ZipArchive::Create(FolderItem(path));
    ASSERT_TRUE(zip);
    EXPECT_EQ(ReadFile(path), "an older file of that name") << "not touched before Close";
    EXPECT_TRUE(zip->SetComment("nothing here"));
    // The zip format keeps the comment length in 16 bits, so 65535 bytes is the limit and 70000
    // are refused. The refusal leaves the earlier comment in place, as the listing shows.
    EXPECT_FALSE(zip->SetComment(std::string(70000, 'c')));
    ASSERT_TRUE(zip->Close());
    const auto listing = ReadZipWithPython(path);
    ASSERT_TRUE(listing.Ok) << listing.Error;
    EXPECT_TRUE(listing.Entries.empty());
    EXPECT_EQ(listing.Comment, "nothing here");
}

TEST(ZipArchive, RefusedEntriesAndFailedArchivesLeaveNothingBehind)
{
    TempHome home;
    WriteFile(home.Sub("in/a.txt"), "a");
    WriteFile(home.Sub("in/goes-away.txt"), "b");
    std::filesystem::create_directories(home.Sub("in/folder"));
    // Create itself fails when the parent folder does not exist, and also when the path names a
    // folder.
    EXPECT_FALSE(ZipArchive::Create(FolderItem(home.Sub("no/such/folder/x.zip"))));
    EXPECT_FALSE(ZipArchive::Create(FolderItem(home.Sub("in/folder"))));

    std::filesystem::create_directories(home.Sub("out"));
    const std::string path = home.Sub("out/x.zip");
    WriteFile(path, "old archive");
    auto zip = ZipArchive::Create(FolderItem(path));
    ASSERT_TRUE(zip);
    // A missing source, a folder, an empty name and a repeated name are each refused without
    // spoiling the archive: the two good files are still accepted, and the count is 2.
    EXPECT_FALSE(zip->AddFile("missing", FolderItem(home.Sub("in/missing"))));
    EXPECT_FALSE(zip->AddFile("folder", FolderItem(home.Sub("in/folder"))));
    EXPECT_FALSE(zip->AddFile("", FolderItem(home.Sub("in/a.txt"))));
    EXPECT_TRUE(zip->AddFile("a.txt", FolderItem(home.Sub("in/a.txt"))));
    EXPECT_FALSE(zip->AddFile("a.txt", FolderItem(home.Sub("in/a.txt")))) << "names are unique";
    EXPECT_TRUE(zip->AddFile("goes-away.txt", FolderItem(home.Sub("in/goes-away.txt"))));
    EXPECT_EQ(zip->EntryCount(), 2u);

    // The source was there when it was added but is gone when Close reads it, so the whole archive
    // fails rather than being written without that entry. The second Close repeats the failure.
    std::filesystem::remove(home.Sub("in/goes-away.txt"));
    EXPECT_FALSE(zip->Close());
    EXPECT_FALSE(zip->Close());
    EXPECT_EQ(ReadFile(path), "old archive") << "the old file stays as it was";
    EXPECT_EQ(folderNames(home.Sub("out")), std::vector<std::string>{"x.zip"}) << "no temporary file left";
}

/*
 * Runs FolderItem and OpenFolder, mostly against real files in a temporary home. A FolderItem
 * names a path and keeps the outcome of its last operation in LastErrorCode; an OpenFolder holds
 * one folder open and can list it repeatedly. Several tests prepare files, modes or owners first
 * and only then create a helper object that makes reads fail or changes the acting user, and its
 * scope marks how long that lasts.
 */
#include "platform/FolderItem.h"

#include "tests/support/ActingAsUser.h"
#include "tests/support/DroppedPrivileges.h"
#include "tests/support/FailingReads.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using corvane::test::ReadFile;
using corvane::test::TempHome;
using corvane::test::WriteFile;

TEST(FolderItem, ChildrenAreListedByNameAndLinksAreNotFollowed)
{
    TempHome home;
    FolderItem dir(home.Sub("d"));
    ASSERT_TRUE(dir.CreateAsFolder());
    WriteFile(home.Sub("d/b.txt"), "b");
    WriteFile(home.Sub("d/a.txt"), "a");
    WriteFile(home.Sub("outside/target.txt"), "keep");
    std::filesystem::create_directory_symlink(home.Sub("outside"), home.Sub("d/c-link"));

    // Item counts from 1 in name order, so 0 and 4 both lie outside the three entries.
    ASSERT_EQ(dir.Count(), 3u);
    EXPECT_EQ(dir.Item(1)->Name(), "a.txt");
    EXPECT_EQ(dir.Item(2)->Name(), "b.txt");
    const auto link = dir.Item(3);
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->IsSymlink());
    EXPECT_FALSE(link->Directory()) << "a link to a folder is not itself a folder";
    EXPECT_FALSE(dir.Item(0));
    EXPECT_FALSE(dir.Item(4));

    FolderItem l = *link;
    // Deletes the link alone; following it would reach the file in the other folder.
    EXPECT_TRUE(l.Delete());
    EXPECT_EQ(ReadFile(home.Sub("outside/target.txt")), "keep");
}

TEST(FolderItem, CopyDeleteAndErrorCodes)
{
    TempHome home;
    WriteFile(home.Sub("src.bin"), std::string("x\0y", 3));
    FolderItem src(home.Sub("src.bin"));
    FolderItem dest(home.Sub("dest"));
    ASSERT_TRUE(dest.CreateAsFolder());
    // An existing folder as destination keeps the source's name inside it; a path that does not
    // exist yet is taken as the new file's own name.
    EXPECT_TRUE(src.CopyFileTo(dest));
    EXPECT_EQ(ReadFile(home.Sub("dest/src.bin")), std::string("x\0y", 3));
    EXPECT_TRUE(src.CopyFileTo(FolderItem(home.Sub("dest/renamed.bin"))));
    EXPECT_EQ(FolderItem(home.Sub("dest/renamed.bin")).Length(), 3u);

    FolderItem missing(home.Sub("nope"));
    EXPECT_FALSE(missing.Exists());
    EXPECT_FALSE(missing.Delete());
    // The error code is read from the object the call was made on, so a failed copy is explained
    // by its source.
    EXPECT_EQ(missing.LastErrorCode(), FolderItem::kFileNotFound);
    EXPECT_FALSE(src.CopyFileTo(FolderItem(home.Sub("no/such/folder/x"))));
    EXPECT_EQ(src.LastErrorCode(), FolderItem::kDestDoesNotExist);

    EXPECT_FALSE(dest.Delete()) << "a folder that is not empty stays";
    EXPECT_NE(dest.LastErrorCode(), 0);
    EXPECT_TRUE(dest.Exists());
}

TEST(FolderItem, FileURLsAndShellPaths)
{
    auto f = FolderItem::FromFileURL("file:///Users/x/My%20Music/a%26b.mp3");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->NativePath(), "/Users/x/My Music/a&b.mp3");
    // Decoding turned %20 into a space and %26 into an ampersand. Encoding escapes the space again
    // but leaves the ampersand, so a URL need not come back in its first spelling.
    EXPECT_EQ(f->URLPath(), "file:///Users/x/My%20Music/a&b.mp3");
    EXPECT_FALSE(FolderItem::FromFileURL("http://example.com/a.mp3"));
    EXPECT_FALSE(FolderItem::FromFileURL("not a url"));
    // A shell has no escape inside single quotes, so the apostrophe closes the string, is added
    // with a backslash, and a new string is opened.
    EXPECT_EQ(FolderItem("/tmp/it's here").ShellPath(), "'/tmp/it'\\''s here'");
    EXPECT_EQ(FolderItem("/a/b/").Name(), "b");
    EXPECT_EQ(FolderItem("/a/b").Child("c d").NativePath(), "/a/b/c d");
    EXPECT_EQ(FolderItem("/a/b").Parent()->NativePath(), "/a");
    EXPECT_FALSE(FolderItem("/").Parent());
}

TEST(FolderItem, ModificationDateAndUnreadableFiles)
{
    TempHome home;
    WriteFile(home.Sub("f"), "abc");
    FolderItem f(home.Sub("f"));
    const auto mod = f.ModificationDate();
    ASSERT_TRUE(mod);
    EXPECT_LE(std::abs(mod->ToUnixTime() - Date::Now().ToUnixTime()), 5);
    EXPECT_EQ(f.ReadAll(), "abc");
    EXPECT_FALSE(FolderItem(home.Sub("missing")).ReadAll());
    EXPECT_FALSE(FolderItem(home.Path()).ReadAll()) << "a folder is no file";
#if defined(__linux__)
    // The mode is changed before privileges are dropped, since only the owner or root may change
    // it. Root could read the file even with mode 0, which is why the drop is needed.
    chmod(home.Sub("f").c_str(), 0);
    corvane::test::DroppedPrivileges asAnyUser;
    EXPECT_FALSE(f.ReadAll());
#endif
}

#if defined(__linux__)
TEST(FolderItem, AReadThatFailsIsNoneAndNeverAShorterFile)
{
    TempHome home;
    const std::string bytes(200000, 'b');
    WriteFile(home.Sub("f"), bytes);
    const FolderItem f(home.Sub("f"));
    // A bad place at the start, in the middle, and just before the end.
    for (const uint64_t from : {uint64_t{0}, uint64_t{100000}, uint64_t{bytes.size() - 1}}) {
        SCOPED_TRACE(from);
        // Offsets count from 0, so the last case has 199999 good bytes in front of the bad one,
        // and even then no partial text may come back. The helper ends with each round, which lets
        // the read after the loop succeed.
        corvane::test::FailingReads failing(home.Sub("f"), from);
        EXPECT_EQ(f.ReadAll(), std::nullopt);
        EXPECT_EQ(f.LastErrorCode(), FolderItem::kIOError);
        EXPECT_GT(failing.Failures(), 0u);
    }
    EXPECT_EQ(f.ReadAll(), bytes) << "the disk reads again";
    // A success clears the code that the failed reads left behind.
    EXPECT_EQ(f.LastErrorCode(), FolderItem::kNoError);
}
#endif

// An open folder answers all its names at every call, and a listing that fails is no listing: an
// empty folder and one that cannot be read must not look alike.
TEST(FolderItem, EveryListingIsWholeAndAFailedOneIsNoListing)
{
    TempHome home;
    for (const char* name : {"c", "a", "b"})
        WriteFile(home.Sub(std::string("d/") + name), name);
    const FolderItem dir(home.Sub("d"));
    const OpenFolder open(dir);
    const std::vector<std::string> all{"a", "b", "c"};
    EXPECT_EQ(open.Names(), all);
    // The folder stays open between calls, so a listing that went on where the last one stopped
    // would be empty here.
    EXPECT_EQ(open.Names(), all) << "a second call";
    EXPECT_TRUE(open.Has("b"));
    EXPECT_EQ(open.Names(), all) << "after a look at an item";
#if defined(__linux__)
    {
        corvane::test::FailingReads failing(dir.NativePath());
        // The folder was opened before the failures began, yet this fails: names are read at the
        // call, not remembered from earlier ones.
        EXPECT_EQ(open.Names(), std::nullopt);
        // Items and Count answer a failure as they answer an empty folder, so a caller has to look
        // at LastErrorCode to tell the two apart.
        EXPECT_EQ(dir.Items(), std::vector<FolderItem>{});
        EXPECT_EQ(dir.LastErrorCode(), FolderItem::kIOError);
        EXPECT_EQ(dir.Count(), 0u);
        EXPECT_EQ(dir.LastErrorCode(), FolderItem::kIOError);
        EXPECT_EQ(dir.Item(1), std::nullopt);
        EXPECT_GT(failing.Failures(), 0u);
    }
    EXPECT_EQ(dir.Items().size(), 3u);
    EXPECT_EQ(dir.LastErrorCode(), FolderItem::kNoError);
#endif
}

// One open folder, listed by two threads at once: each listing reads from a position of its own.
TEST(FolderItem, TwoListingsOfOneOpenFolderAtOnceAreEachWhole)
{
    TempHome home;
    const std::string place = home.Sub("many");
    std::filesystem::create_directory(place);
    constexpr int kEntries = 5000;
    for (int i = 0; i < kEntries; ++i)
        close(open((place + "/" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    // The braces matter: with parentheses this line would declare a function named folder.
    const OpenFolder folder{FolderItem(place)};
    ASSERT_TRUE(folder.IsOpen());
    // Taken before the threads start, as the list both must reproduce, order included.
    const auto expected = folder.Names();
    ASSERT_TRUE(expected);
    ASSERT_EQ(expected->size(), static_cast<size_t>(kEntries));

    constexpr int kCalls = 200;
    std::atomic<int> wrong{0};
    const auto lister = [&] {
        for (int i = 0; i < kCalls; ++i) {
            // The threads only count mismatches, and the total is checked after both are joined;
            // joining also keeps the locals captured by reference alive long enough.
            if (folder.Names() != expected)
                ++wrong;
        }
    };
    std::thread first(lister);
    std::thread second(lister);
    first.join();
    second.join();
    EXPECT_EQ(wrong.load(), 0) << "of " << 2 * kCalls << " listings";
}

// Listing a folder needs the right to read it, not to search it: a folder of mode 0400 is listed
// whole, by a user for whom permissions count.
TEST(FolderItem, AFolderThatMayBeReadButNotSearchedIsListed)
{
    TempHome home;
    const corvane::test::UserIds user = corvane::test::OtherUserOrThisOne();
    const std::string place = home.Sub("readable");
    std::filesystem::create_directory(place);
    for (const char* name : { "b", "a", "c" })
        WriteFile(place + "/" + name, name);
    // Mode 0400 lets the owner alone read, so the folder has to belong to the user. Owners and
    // modes are set before the switch below, while this process still has the right to change
    // them.
    for (const std::string& item : { place, place + "/a", place + "/b", place + "/c" })
        ASSERT_EQ(lchown(item.c_str(), user.uid, user.gid), 0) << item;
    // Others need the search bit on the temporary home, or the user could not reach the folder
    // inside it.
    ASSERT_EQ(chmod(home.Path().c_str(), 0711), 0);
    ASSERT_EQ(chmod(place.c_str(), 0400), 0);

    const corvane::test::ActingAsUser asTheUser(user);
    const FolderItem folder(place);
    // Without the folder's search bit its entries cannot be examined with stat, so the answers
    // have to come from the listing itself.
    EXPECT_EQ(folder.Count(), 3u);
    const auto items = folder.Items();
    std::vector<std::string> names;
    for (const FolderItem& item : items)
        names.push_back(item.Name());
    EXPECT_EQ(names, (std::vector<std::string> { "a", "b", "c" }));
    const OpenFolder open(folder);
    ASSERT_TRUE(open.IsOpen());
    EXPECT_EQ(open.Names(), (std::vector<std::string> { "a", "b", "c" }));
}

// A copy is the file's bytes with its read, write and execute bits, never a set-id program; and a file
// copied onto itself, by its own name or through a link, is left whole.
TEST(FolderItem, ACopyIsNoSetIdProgramAndAFileCopiedOntoItselfStaysWhole)
{
    TempHome home;
    const std::string source = home.Sub("tool");
    WriteFile(source, "#!/bin/sh\n");
    for (const auto& [mode, copied] : {std::pair<mode_t, mode_t>{04755, 0755}, {02750, 0750}, {0640, 0640}}) {
        // The trace shows the mode in decimal: 04755 appears as 2541.
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(source.c_str(), mode), 0);
        // With the earlier copy gone, each round creates the file, so its mode cannot be left over
        // from the round before.
        std::filesystem::remove(home.Sub("copy"));
        EXPECT_TRUE(FolderItem(source).CopyFileTo(FolderItem(home.Sub("copy"))));
        struct stat st {};
        ASSERT_EQ(stat(home.Sub("copy").c_str(), &st), 0);
        // The mask 07777 keeps the set-id bits in view; with 0777 a copied 04000 would go
        // unnoticed.
        EXPECT_EQ(st.st_mode & 07777, copied);
        EXPECT_EQ(ReadFile(home.Sub("copy")), "#!/bin/sh\n");
    }
    std::filesystem::create_symlink(source, home.Sub("link"));
    for (const std::string& same : {source, home.Sub("link")}) {
        SCOPED_TRACE(same);
        FolderItem from(source);
        // Both names lead to the source itself, so opening the destination with truncation would
        // empty it before a byte was read; the copy is refused instead.
        EXPECT_FALSE(from.CopyFileTo(FolderItem(same)));
        EXPECT_EQ(ReadFile(source), "#!/bin/sh\n");
    }
}

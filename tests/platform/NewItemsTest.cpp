// What the platform makes on disk. Run by root in another user's folder (a sudo that keeps HOME),
// every new item takes that folder's owner and group, or the user could no longer change it; in a
// folder of root's own, and for any other user, the maker keeps what it makes.
#include "platform/AtomicFile.h"
#include "platform/BinaryStream.h"
#include "platform/FolderItem.h"
#include "platform/HTTPSocket.h"
#include "platform/TextOutputStream.h"
#include "platform/ZipArchive.h"

#include "tests/support/ActingAsUser.h"
#include "tests/support/DroppedPrivileges.h"
#include "tests/support/EventLoop.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempHome.h"
#include "tests/support/XMLRPCPeer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace platform;
using corvane::test::TempHome;
using corvane::test::WriteFile;

namespace {

using Owner = corvane::test::UserIds;

Owner ownerOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return {st.st_uid, st.st_gid};
}

Owner maker() { return corvane::test::ThisUser(); }

// The user whose folder is written into: another user where root runs the test, else the user's own
// (an ordinary user can make no folder of another's).
Owner user() { return corvane::test::OtherUserOrThisOne(); }

// One way the platform makes items, given the folder to make them in; the items it made, each
// folder before what it holds.
struct Maker {
    const char* what;
    std::function<std::vector<std::string>(const std::string& folder)> make;
};

std::vector<std::string> downloaded(const std::string& file)
{
    static corvane::test::XMLRPCPeer peer;
    HTTPSocket socket;
    bool done = false;
    socket.OnDownloadComplete = [&](const std::string&, int32_t, const InternetHeaders&, const FolderItem&) { done = true; };
    socket.OnError = [&](int32_t code) { ADD_FAILURE() << "download error " << code; };
    socket.Get(peer.Url("/answer?body=installer"), FolderItem(file));
    EXPECT_TRUE(corvane::test::RunEventLoopUntil([&] { return done; }));
    return {file};
}

const std::vector<Maker>& makers()
{
    static const std::vector<Maker> all = {
        {"a folder",
         [](const std::string& in) {
             FolderItem folder(in + "/Logs");
             EXPECT_TRUE(folder.CreateAsFolder());
             return std::vector<std::string>{folder.NativePath()};
         }},
        {"a folder and the missing folders above it",
         [](const std::string& in) {
             EXPECT_TRUE(CreateFolderAndParents(FolderItem(in + "/.local/share/Corvane 10.2")));
             return std::vector<std::string>{in + "/.local", in + "/.local/share", in + "/.local/share/Corvane 10.2"};
         }},
        {"a file written whole without a name first",
         [](const std::string& in) {
             EXPECT_TRUE(ReplaceFileAtomically(FolderItem(in + "/Prefs"), "x", TemporaryFileKind::AnonymousWhereSupported));
             return std::vector<std::string>{in + "/Prefs"};
         }},
        {"a file written whole under a temporary name",
         [](const std::string& in) {
             EXPECT_TRUE(ReplaceFileAtomically(FolderItem(in + "/Prefs"), "x", TemporaryFileKind::Named));
             return std::vector<std::string>{in + "/Prefs"};
         }},
        {"a backup: a temporary folder, its copy, and the name it is given",
         [](const std::string& in) {
             std::optional<TemporaryFolder> building = CreateTemporaryFolder(FolderItem(in));
             EXPECT_TRUE(building);
             if (!building)
                 return std::vector<std::string>{};
             EXPECT_TRUE(ReplaceFileAtomically(building->Child("iTunesPrefs.xml"), "x", 0600u));
             const FolderItem named(in + "/2011-06-10 14.23.05");
             EXPECT_TRUE(RenameWithoutReplacing(*building, named));
             return std::vector<std::string>{named.NativePath(), named.NativePath() + "/iTunesPrefs.xml"};
         }},
        {"a log appended to",
         [](const std::string& in) {
             auto log = TextOutputStream::Append(FolderItem(in + "/Log.txt"));
             EXPECT_TRUE(log && log->WriteLine("a line") && log->Close());
             return std::vector<std::string>{in + "/Log.txt"};
         }},
        {"a text file",
         [](const std::string& in) {
             auto text = TextOutputStream::Create(FolderItem(in + "/Text.txt"));
             EXPECT_TRUE(text && text->Write("text") && text->Close());
             return std::vector<std::string>{in + "/Text.txt"};
         }},
        {"a binary file",
         [](const std::string& in) {
             auto file = BinaryStream::Create(FolderItem(in + "/Data.bin"));
             EXPECT_TRUE(file && file->WriteUInt32(7) && file->Close());
             return std::vector<std::string>{in + "/Data.bin"};
         }},
        {"a zip archive",
         [](const std::string& in) {
             const std::string entry = in + "/../entry.txt";
             WriteFile(entry, "log line\n");
             auto zip = ZipArchive::Create(FolderItem(in + "/Logs.zip"));
             EXPECT_TRUE(zip && zip->AddFile("Logs/entry.txt", FolderItem(entry)) && zip->Close());
             return std::vector<std::string>{in + "/Logs.zip"};
         }},
        {"an empty zip archive",
         [](const std::string& in) {
             auto zip = ZipArchive::Create(FolderItem(in + "/Empty.zip"));
             EXPECT_TRUE(zip && zip->Close());
             return std::vector<std::string>{in + "/Empty.zip"};
         }},
        {"a copied file",
         [](const std::string& in) {
             const std::string source = in + "/../source.txt";
             WriteFile(source, "copied");
             FolderItem from(source);
             EXPECT_TRUE(from.CopyFileTo(FolderItem(in + "/Copy.txt")));
             return std::vector<std::string>{in + "/Copy.txt"};
         }},
        {"a download", [](const std::string& in) { return downloaded(in + "/Setup.dmg"); }},
    };
    return all;
}

// A folder of `owner`'s in a fresh home, for `Maker`s to make their items in.
std::string folderOf(const TempHome& home, const Owner& owner)
{
    const std::string folder = home.Sub("folder");
    std::filesystem::create_directory(folder);
    EXPECT_EQ(chown(folder.c_str(), owner.uid, owner.gid), 0);
    return folder;
}

} // namespace

TEST(NewItems, WhatRootMakesInAUsersFolderIsTheUsersAndInItsOwnItsOwn)
{
    const struct {
        const char* what;
        Owner folder;
    } folders[] = {{"the folder of the home's user", user()}, {"a folder of the maker's own", maker()}};
    for (const auto& f : folders) {
        SCOPED_TRACE(f.what);
        for (const Maker& m : makers()) {
            SCOPED_TRACE(m.what);
            TempHome home;
            const std::string folder = folderOf(home, f.folder);
            for (const std::string& made : m.make(folder))
                EXPECT_EQ(ownerOf(made), f.folder) << made;
        }
    }
}

// Root without the right to give files away is refused as any user is: it still makes every item,
// and keeps it.
TEST(NewItems, WhereRootMayNotGiveItemsAwayItStillMakesThem)
{
    for (const Maker& m : makers()) {
        SCOPED_TRACE(m.what);
        TempHome home;
        const std::string folder = folderOf(home, user());
        const corvane::test::DroppedPrivileges noGiving({CAP_CHOWN});
        for (const std::string& made : m.make(folder))
            EXPECT_EQ(ownerOf(made), maker()) << made;
    }
}

// Only what is made is given away: a file that was there keeps its owner when it is written to.
TEST(NewItems, AnExistingFileKeepsItsOwner)
{
    TempHome home;
    const std::string folder = folderOf(home, user());
    // A file of a third user's where the test may make one, else of the maker's.
    const Owner earlier = user() == maker() ? maker() : Owner{65533, 65533};
    for (const char* name : {"Log.txt", "Text.txt", "Data.bin", "Setup.dmg"}) {
        WriteFile(folder + "/" + name, "earlier");
        ASSERT_EQ(chown((folder + "/" + name).c_str(), earlier.uid, earlier.gid), 0);
    }
    for (const Maker& m : makers()) {
        const std::string what = m.what;
        if (what != "a log appended to" && what != "a text file" && what != "a binary file" && what != "a download")
            continue;
        SCOPED_TRACE(what);
        for (const std::string& made : m.make(folder))
            EXPECT_EQ(ownerOf(made), earlier) << made;
    }
}

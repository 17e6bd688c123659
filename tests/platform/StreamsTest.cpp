#include "platform/AtomicFile.h"
#include "platform/BinaryStream.h"
#include "platform/TextOutputStream.h"

#include "tests/support/ActingAsUser.h"
#include "tests/support/DroppedPrivileges.h"
#include "tests/support/FailingLocks.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/FolderSyncs.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ModeChanges.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

using namespace platform;
using corvane::test::ReadFile;
using corvane::test::TempHome;
using corvane::test::WriteFile;

TEST(BinaryStream, FileReadsPastTheEndGiveShortData)
{
    TempHome home;
    WriteFile(home.Sub("f"), std::string("\x00\x5B\x00\x00\x00\x0A", 6));
    auto s = BinaryStream::Open(FolderItem(home.Sub("f")));
    ASSERT_TRUE(s);
    s->LittleEndian = false;
    EXPECT_EQ(s->ReadUInt16(), 91);
    EXPECT_EQ(s->ReadInt32(), 10);
    EXPECT_TRUE(s->EndOfFile());
    EXPECT_EQ(s->ReadInt32(), 0);
    s->SetPosition(4);
    EXPECT_EQ(s->Read(100), std::string("\x00\x0A", 2));
    s->SetPosition(uint64_t{1} << 40);
    EXPECT_EQ(s->Read(4), "");
    EXPECT_EQ(s->Length(), 6u);
    EXPECT_FALSE(BinaryStream::Open(FolderItem(home.Sub("missing"))));
    EXPECT_FALSE(BinaryStream::Open(FolderItem(home.Path())));
}

TEST(BinaryStream, WritesToFilesAndGrowingBlocks)
{
    TempHome home;
    {
        auto s = BinaryStream::Create(FolderItem(home.Sub("out")));
        ASSERT_TRUE(s);
        s->LittleEndian = false;
        EXPECT_TRUE(s->Write("BPrefs"));
        EXPECT_TRUE(s->WriteUInt16(256));
        EXPECT_TRUE(s->WriteUInt8(0x80));
        EXPECT_TRUE(s->Close());
    }
    EXPECT_EQ(ReadFile(home.Sub("out")), std::string("BPrefs\x01\x00\x80", 9));

    auto block = std::make_shared<MemoryBlock>();
    BinaryStream m(block);
    m.WriteInt32(1);
    m.SetPosition(6);
    m.Write("z");
    EXPECT_EQ(block->Size(), 7u);
    EXPECT_EQ(block->ToString(), std::string("\x01\x00\x00\x00\x00\x00z", 7));
    m.SetPosition(0);
    EXPECT_EQ(m.ReadInt32(), 1);
}

TEST(TextOutputStream, AppendsLinesAndCreatesTheFile)
{
    TempHome home;
    FolderItem f(home.Sub("log.txt"));
    for (const char* line : {"one", "two"}) {
        auto t = TextOutputStream::Append(f);
        ASSERT_TRUE(t);
        t->WriteLine(line);
        EXPECT_TRUE(t->Close());
    }
    EXPECT_EQ(ReadFile(home.Sub("log.txt")), "one\ntwo\n");
    EXPECT_FALSE(TextOutputStream::Append(FolderItem(home.Sub("no/such/dir/x"))));
}

TEST(AtomicFile, ReplacesWholeOrLeavesTheOldFile)
{
    TempHome home;
    WriteFile(home.Sub("p.plist"), "old");
    FolderItem f(home.Sub("p.plist"));
    EXPECT_TRUE(ReplaceFileAtomically(f, "new content"));
    EXPECT_EQ(ReadFile(home.Sub("p.plist")), "new content");

    EXPECT_FALSE(ReplaceFileAtomically(FolderItem(home.Sub("missing-dir/p")), "x"));
    EXPECT_FALSE(ReplaceFileAtomically(FolderItem(home.Path()), "x")) << "a folder is never replaced";
    {
        // A write that stops part-way (disk full, quota) is a failure, not a shorter file.
        corvane::test::FileSizeLimit limit(512);
        EXPECT_FALSE(ReplaceFileAtomically(f, std::string(5000, 'x')));
    }
    EXPECT_EQ(ReadFile(home.Sub("p.plist")), "new content");
    FolderItem dir(home.Path());
    for (size_t i = 1; i <= dir.Count(); ++i)
        EXPECT_FALSE(dir.Item(i)->Name().starts_with("p.plist.") || IsTemporaryItemName(dir.Item(i)->Name()))
            << "temporary file left: " << dir.Item(i)->Name();
}

namespace {

// Replaces `target` in a child process that the kernel ends (SIGXFSZ, as abruptly as kill -9) once
// a file of it grows past `limit` bytes; true when it ended that way.
bool replaceEndedPartWay(const FolderItem& target, const std::string& bytes, TemporaryFileKind kind, rlim_t limit)
{
    const pid_t child = fork();
    if (child == 0) {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        const rlimit size{limit, limit};
        setrlimit(RLIMIT_FSIZE, &size);
        std::signal(SIGXFSZ, SIG_DFL);
        ReplaceFileAtomically(target, bytes, kind);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Where the filesystem has no files without a name (macOS, FAT, NFS), a write ended part-way leaves
// its named temporary file; the next run knows it by its name and removes it, and nothing else.
TEST(AtomicFile, AWriteEndedPartWayLeavesAtMostATemporaryFileThatIsRemovedLater)
{
    struct Case {
        const char* what;
        TemporaryFileKind kind;
        size_t leftovers;
    } cases[] = {
        {"a file without a name until the rename", TemporaryFileKind::AnonymousWhereSupported, 0},
        {"a named file, as without O_TMPFILE", TemporaryFileKind::Named, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempHome home;
        const std::string folder = home.Sub("Preferences");
        WriteFile(folder + "/com.apple.iTunes.plist", "old");
        ASSERT_TRUE(replaceEndedPartWay(FolderItem(folder + "/com.apple.iTunes.plist"), std::string(100000, 'x'), c.kind,
                                        4096));
        EXPECT_EQ(ReadFile(folder + "/com.apple.iTunes.plist"), "old");
        std::vector<std::string> left = namesIn(folder);
        std::erase(left, "com.apple.iTunes.plist");
        ASSERT_EQ(left.size(), c.leftovers);
        for (const std::string& name : left) {
            EXPECT_TRUE(IsTemporaryItemName(name)) << name;
            EXPECT_EQ(std::filesystem::file_size(folder + "/" + name), 4096u);
        }

        // Among them the things that only look alike stay: another program's temporary file, a
        // name of the wrong length, a link. An unfinished folder of ours goes with what it holds.
        WriteFile(folder + "/com.apple.iTunes.plist.AbC123", "another program's");
        WriteFile(folder + "/.corvane-temp-abc", "too short a name");
        WriteFile(folder + "/notes.txt", "the user's");
        std::filesystem::create_symlink(folder + "/notes.txt", folder + "/.corvane-temp-L1nk00");
        WriteFile(folder + "/.corvane-temp-F0lder/inner", "an unfinished backup");
        EXPECT_EQ(RemoveLeftoverTemporaryItems(FolderItem(folder)), c.leftovers + 1);
        EXPECT_EQ(namesIn(folder), (std::vector<std::string>{".corvane-temp-L1nk00", ".corvane-temp-abc",
                                                             "com.apple.iTunes.plist", "com.apple.iTunes.plist.AbC123",
                                                             "notes.txt"}));
        EXPECT_EQ(ReadFile(folder + "/notes.txt"), "the user's");
    }
}

TEST(AtomicFile, TemporaryFoldersAreRenamedIntoPlaceButNeverOverAnything)
{
    TempHome home;
    const FolderItem parent(home.Path());
    const auto building = CreateTemporaryFolder(parent);
    ASSERT_TRUE(building);
    EXPECT_TRUE(IsTemporaryItemName(building->Name()));
    EXPECT_TRUE(building->Directory());
    WriteFile(building->NativePath() + "/copy", "bytes");

    // An empty folder, a file or a link of that name is never replaced.
    std::filesystem::create_directory(home.Sub("empty"));
    WriteFile(home.Sub("file"), "x");
    std::filesystem::create_symlink(home.Sub("missing"), home.Sub("link"));
    for (const char* taken : {"empty", "file", "link"}) {
        SCOPED_TRACE(taken);
        EXPECT_FALSE(RenameWithoutReplacing(*building, FolderItem(home.Sub(taken))));
        EXPECT_EQ(ReadFile(building->NativePath() + "/copy"), "bytes");
    }
    EXPECT_TRUE(std::filesystem::is_empty(home.Sub("empty")));
    EXPECT_TRUE(RenameWithoutReplacing(*building, FolderItem(home.Sub("2011-06-10 14.23.05"))));
    EXPECT_EQ(ReadFile(home.Sub("2011-06-10 14.23.05/copy")), "bytes");
    EXPECT_FALSE(building->Exists());
}

// Another copy of the program may be writing while this one starts: what a writer holds, its
// clean-up passes over, and takes once the writer has let it go.
TEST(AtomicFile, TheCleanUpPassesOverWhatAWriterHolds)
{
    TempHome home;
    const std::string place = home.Sub("Backup");
    std::filesystem::create_directory(place);
    const FolderItem folder(place);
    std::optional<TemporaryFolder> building = CreateTemporaryFolder(folder);
    ASSERT_TRUE(building);
    WriteFile(building->NativePath() + "/iTunesPrefs.xml", "a copy being made");
    // A named temporary file that a writer holds, as a write on a filesystem without nameless files does.
    const std::string named = place + "/.corvane-temp-Wr1ter";
    const int writer = open(named.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(flock(writer, LOCK_EX), 0);
    WriteFile(place + "/.corvane-temp-L3ft00", "left by a writer that ended");

    EXPECT_EQ(RemoveLeftoverTemporaryItems(folder), 1u);
    std::vector<std::string> held{building->Name(), ".corvane-temp-Wr1ter"};
    std::sort(held.begin(), held.end());
    EXPECT_EQ(namesIn(place), held);
    EXPECT_EQ(ReadFile(building->NativePath() + "/iTunesPrefs.xml"), "a copy being made");

    close(writer);
    building.reset();
    EXPECT_EQ(RemoveLeftoverTemporaryItems(folder), 2u);
    EXPECT_EQ(namesIn(place), std::vector<std::string>{});
}

TEST(AtomicFile, WhereOnlyFilesAreOursFoldersOfOurNameStay)
{
    TempHome home;
    const std::string place = home.Sub("Preferences");
    WriteFile(place + "/.corvane-temp-F0lder/inner", "a folder of another program");
    WriteFile(place + "/.corvane-temp-F1le00", "our leftover");
    EXPECT_EQ(RemoveLeftoverTemporaryItems(FolderItem(place), LeftoverKinds::Files), 1u);
    EXPECT_EQ(namesIn(place), std::vector<std::string>{".corvane-temp-F0lder"});
    EXPECT_EQ(ReadFile(place + "/.corvane-temp-F0lder/inner"), "a folder of another program");
}

#if defined(__linux__)
TEST(AtomicFile, AFileItsUserMayNotWriteIsNeverReplaced)
{
    TempHome home;
    const std::string path = home.Sub("Preferences/p.plist");
    for (const TemporaryFileKind kind : {TemporaryFileKind::AnonymousWhereSupported, TemporaryFileKind::Named}) {
        for (const mode_t mode : {mode_t{0444}, mode_t{0400}, mode_t{0}}) {
            SCOPED_TRACE(mode);
            WriteFile(path, "old");
            ASSERT_EQ(chmod(path.c_str(), mode), 0);
            {
                // Root's override of permissions put aside, as for any user.
                corvane::test::DroppedPrivileges asAnyUser;
                errno = 0;
                EXPECT_FALSE(ReplaceFileAtomically(FolderItem(path), "new", kind));
                EXPECT_EQ(errno, EACCES);
            }
            struct stat st {};
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, mode);
            chmod(path.c_str(), 0600);
            EXPECT_EQ(ReadFile(path), "old");
            EXPECT_EQ(namesIn(home.Sub("Preferences")), std::vector<std::string>{"p.plist"}) << "nothing left";
            std::filesystem::remove(path);
        }
    }
    // Root with its usual rights may write any file, so it may replace it too.
    if (geteuid() == 0) {
        WriteFile(path, "old");
        chmod(path.c_str(), 0444);
        EXPECT_TRUE(ReplaceFileAtomically(FolderItem(path), "new"));
        EXPECT_EQ(ReadFile(path), "new");
    }
}
#endif


#if defined(__linux__)
namespace {

// Sets the last change of `path` back by `hours`, as a leftover of an earlier day has it.
void age(const std::string& path, int hours)
{
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(hours));
}

std::vector<std::string> described(const std::vector<corvane::test::FolderSyncs::Change>& changes)
{
    std::vector<std::string> out;
    for (const auto& c : changes)
        out.push_back(c.What + " " + c.Path);
    return out;
}

} // namespace

// An NFS home whose server has no lock manager refuses every lock: the program then writes as it
// did before it took locks, and what fails leaves nothing behind.
TEST(AtomicFile, WhereNoLockCanBeHadWritesWorkAndLeaveNothingBehind)
{
    TempHome home;
    const std::string place = home.Sub("Preferences");
    std::filesystem::create_directory(place);
    const std::string path = place + "/p.plist";
    corvane::test::FailingLocks noLocks(place);
    for (const TemporaryFileKind kind : {TemporaryFileKind::AnonymousWhereSupported, TemporaryFileKind::Named}) {
        SCOPED_TRACE(kind == TemporaryFileKind::Named ? "named" : "anonymous");
        WriteFile(path, "old");
        EXPECT_TRUE(ReplaceFileAtomically(FolderItem(path), "new", kind));
        EXPECT_EQ(ReadFile(path), "new");
        {
            corvane::test::FileSizeLimit limit(512);
            EXPECT_FALSE(ReplaceFileAtomically(FolderItem(path), std::string(5000, 'x'), kind));
        }
        EXPECT_EQ(ReadFile(path), "new");
        EXPECT_EQ(namesIn(place), std::vector<std::string>{"p.plist"});
    }
    std::optional<TemporaryFolder> building = CreateTemporaryFolder(FolderItem(place));
    ASSERT_TRUE(building);
    EXPECT_TRUE(ReplaceFileAtomically(building->Child("copy"), "bytes"));
    EXPECT_TRUE(RenameWithoutReplacing(*building, FolderItem(place + "/2011-06-10 14.23.05")));
    EXPECT_EQ(ReadFile(place + "/2011-06-10 14.23.05/copy"), "bytes");
    EXPECT_EQ(namesIn(place), (std::vector<std::string>{"2011-06-10 14.23.05", "p.plist"}));
    EXPECT_GT(noLocks.Refusals(), 0u);
}

// A new temporary item whose lock another process already holds (a clean-up of another copy of the
// program got there first) is not the writer's: it is removed, and the writer goes on under another
// name. Nothing of the refused attempts stays.
TEST(AtomicFile, ANewItemThatAnotherHoldsIsRemovedAndAnotherNameTaken)
{
    using corvane::test::FailingLocks;
    TempHome home;
    const std::string place = home.Sub("Backup");
    std::filesystem::create_directory(place);
    const std::string path = place + "/p.plist";
    WriteFile(path, "old");
    constexpr size_t kHeld = 3;
    {
        const FailingLocks held(place, FailingLocks::Refusal::HeldByAnother, kHeld);
        EXPECT_TRUE(ReplaceFileAtomically(FolderItem(path), "new", TemporaryFileKind::Named));
        EXPECT_EQ(held.Refusals(), kHeld);
    }
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(namesIn(place), std::vector<std::string>{"p.plist"});
    {
        const FailingLocks held(place, FailingLocks::Refusal::HeldByAnother, kHeld);
        const std::optional<TemporaryFolder> building = CreateTemporaryFolder(FolderItem(place));
        ASSERT_TRUE(building);
        EXPECT_EQ(held.Refusals(), kHeld);
        EXPECT_EQ(namesIn(place), (std::vector<std::string>{building->Name(), "p.plist"}));
    }
}

// Where a lock is refused for another reason than its holder, the clean-up cannot tell a live
// copy's write from a dead one's by the lock: it removes only what is older than any write takes.
// NFS refuses an exclusive lock only through a descriptor open just for reading, which is all a
// folder can have; a file, opened for writing, is locked as on a local disk.
TEST(AtomicFile, WhereLocksAreRefusedTheCleanUpStillTellsLiveWritesFromLeftovers)
{
    using Refusal = corvane::test::FailingLocks::Refusal;
    struct Case {
        const char* what;
        Refusal how;
        std::vector<std::string> kept;
    } cases[] = {
        {"no locks at all", Refusal::Every,
         {".corvane-temp-Fresh0", ".corvane-temp-FreshD", ".corvane-temp-Held00"}},
        {"NFS: exclusive locks only through a descriptor open for writing", Refusal::ExclusiveWithoutWriting,
         {".corvane-temp-FreshD", ".corvane-temp-Held00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempHome home;
        const std::string place = home.Sub("Backup");
        WriteFile(place + "/.corvane-temp-Fresh0", "a dead writer's, or a live one's");
        WriteFile(place + "/.corvane-temp-Old000", "a writer's of two days ago");
        WriteFile(place + "/.corvane-temp-FreshD/iTunesPrefs.xml", "a backup being made");
        WriteFile(place + "/.corvane-temp-OldDir/iTunesPrefs.xml", "a backup begun two days ago");
        age(place + "/.corvane-temp-Old000", 48);
        age(place + "/.corvane-temp-OldDir", 48);
        // A live writer's file, locked as the writers lock it where they can.
        const std::string held = place + "/.corvane-temp-Held00";
        const int writer = open(held.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(writer, 0);
        {
            corvane::test::FailingLocks refused(place, c.how);
            flock(writer, LOCK_EX | LOCK_NB);
            EXPECT_EQ(RemoveLeftoverTemporaryItems(FolderItem(place)), 5u - c.kept.size());
            EXPECT_GT(refused.Refusals(), 0u);
        }
        EXPECT_EQ(namesIn(place), c.kept);
        close(writer);
    }
}

// A leftover's lock is taken through a descriptor open for writing where its mode allows, else for
// reading: leftovers that their user may only read, or only write, go too.
TEST(AtomicFile, LeftoversThatMayOnlyBeReadOrOnlyWrittenAreRemovedToo)
{
    TempHome home;
    const std::string place = home.Sub("Backup");
    WriteFile(place + "/.corvane-temp-Read00", "left by a write of a file of mode 0444");
    WriteFile(place + "/.corvane-temp-Wr1te0", "left by a write of a file of mode 0200");
    ASSERT_EQ(chmod((place + "/.corvane-temp-Read00").c_str(), 0444), 0);
    ASSERT_EQ(chmod((place + "/.corvane-temp-Wr1te0").c_str(), 0200), 0);
    corvane::test::DroppedPrivileges asAnyUser;
    EXPECT_EQ(RemoveLeftoverTemporaryItems(FolderItem(place)), 2u);
    EXPECT_EQ(namesIn(place), std::vector<std::string>{});
}

// A rename into place, or a new folder, lasts through a power cut only once its folder is synced;
// a sync that fails is a write that failed.
TEST(AtomicFile, EveryRenameIntoPlaceIsSyncedAndAFailedSyncFailsTheWrite)
{
    TempHome home;
    const std::string place = home.Sub("Backup");
    const std::string file = place + "/p.plist";
    corvane::test::FolderSyncs syncs(home.Path());
    FolderItem folder(place);
    ASSERT_TRUE(folder.CreateAsFolder());
    for (const TemporaryFileKind kind : {TemporaryFileKind::AnonymousWhereSupported, TemporaryFileKind::Named})
        ASSERT_TRUE(ReplaceFileAtomically(FolderItem(file), "new", kind));
    std::optional<TemporaryFolder> building = CreateTemporaryFolder(folder);
    ASSERT_TRUE(building);
    ASSERT_TRUE(ReplaceFileAtomically(building->Child("copy"), "bytes"));
    ASSERT_TRUE(RenameWithoutReplacing(*building, FolderItem(place + "/2011-06-10 14.23.05")));
    EXPECT_EQ(described(syncs.Unsynced()), std::vector<std::string>{});
    const auto changes = described(syncs.Changes());
    for (const std::string& expected : {"mkdir " + place, "rename " + file, "rename " + place + "/2011-06-10 14.23.05"})
        EXPECT_NE(std::find(changes.begin(), changes.end(), expected), changes.end()) << expected;

    syncs.FailSyncsOf(place);
    for (const TemporaryFileKind kind : {TemporaryFileKind::AnonymousWhereSupported, TemporaryFileKind::Named}) {
        errno = 0;
        EXPECT_FALSE(ReplaceFileAtomically(FolderItem(file), "newer", kind));
        EXPECT_EQ(errno, EIO);
    }
    building = CreateTemporaryFolder(folder);
    ASSERT_TRUE(building);
    errno = 0;
    EXPECT_FALSE(RenameWithoutReplacing(*building, FolderItem(place + "/2011-06-10 14.23.06")));
    EXPECT_EQ(errno, EIO);
    EXPECT_TRUE(building->Directory()) << "the folder is back under its own name, for its owner to remove";
    EXPECT_FALSE(FolderItem(place).Child("Logs").CreateAsFolder()) << "a new folder whose parent cannot be synced";
    EXPECT_GE(syncs.FailedSyncs(), 4u);
    // A folder that cannot be synced at all is no failure: a filesystem that says so, and a folder
    // that its user may write but not read, which cannot be opened to be synced. Every other answer
    // is: EROFS from a filesystem shut down after an I/O error (ext4), which may lose the rename,
    // and EBADF, a fault of the descriptor just opened.
    const struct {
        int answer;
        bool cannotSync;
    } answers[] = {{EINVAL, true}, {ENOTSUP, true}, {EOPNOTSUPP, true}, {EROFS, false}, {EBADF, false}, {EIO, false}};
    for (const auto& a : answers) {
        SCOPED_TRACE(std::strerror(a.answer));
        syncs.FailSyncsOf(place, a.answer);
        errno = 0;
        EXPECT_EQ(ReplaceFileAtomically(FolderItem(file), "new content"), a.cannotSync);
        if (!a.cannotSync) {
            EXPECT_EQ(errno, a.answer);
        }
    }
    const std::string writeOnly = home.Sub("WriteOnly");
    WriteFile(writeOnly + "/p.plist", "old");
    ASSERT_EQ(chmod(writeOnly.c_str(), 0300), 0);
    {
        corvane::test::DroppedPrivileges asAnyUser;
        EXPECT_TRUE(ReplaceFileAtomically(FolderItem(writeOnly + "/p.plist"), "new"));
    }
    ASSERT_EQ(chmod(writeOnly.c_str(), 0700), 0);
    EXPECT_EQ(ReadFile(writeOnly + "/p.plist"), "new");
}

// Run by root (a sudo that keeps HOME), a replacement must leave the user's file the user's: else
// every later run of its owner is refused the write.
TEST(AtomicFile, AReplacementKeepsTheFilesOwnerAndGroup)
{
    TempHome home;
    const std::string path = home.Sub("Preferences/p.plist");
    // Root gives the file to another user; an ordinary user can only own it.
    const corvane::test::UserIds owner = corvane::test::OtherUserOrThisOne();
    const corvane::test::UserIds writer = corvane::test::ThisUser();
    for (const bool mayGiveAway : {true, false}) {
        for (const TemporaryFileKind kind : {TemporaryFileKind::AnonymousWhereSupported, TemporaryFileKind::Named}) {
            SCOPED_TRACE(mayGiveAway ? "may give files away" : "may not give files away");
            WriteFile(path, "old");
            ASSERT_EQ(chown(path.c_str(), owner.uid, owner.gid), 0);
            ASSERT_EQ(chmod(path.c_str(), 0640), 0);
            {
                // Root without the right to give files away, as every other user is: the write still
                // goes through, and the new file is the writer's.
                std::optional<corvane::test::DroppedPrivileges> noGiving;
                if (!mayGiveAway)
                    noGiving.emplace(std::initializer_list<int>{CAP_CHOWN});
                ASSERT_TRUE(ReplaceFileAtomically(FolderItem(path), "new", kind));
            }
            struct stat st {};
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            EXPECT_EQ((corvane::test::UserIds{st.st_uid, st.st_gid}), mayGiveAway ? owner : writer);
            EXPECT_EQ(st.st_mode & 07777, 0640u);
            EXPECT_EQ(ReadFile(path), "new");
        }
    }
}

// No file that a replacement writes is a program of set-id or sticky bits: what it replaces keeps its
// other bits, a new file gets read and write bits at most. Its temporary file, where it has a name
// from the start, may be read by no more users than the file it becomes.
TEST(AtomicFile, NoFileItWritesIsASetIdProgramAndNoTemporaryFileIsWiderThanItsFile)
{
    TempHome home;
    const std::string path = home.Sub("Preferences/p.plist");
    std::filesystem::create_directories(home.Sub("Preferences"));
    const mode_t mask = umask(022);
    umask(mask);
    struct Case {
        const char* what;
        std::optional<mode_t> existing;
        std::optional<unsigned> given;
        mode_t expected;
    };
    const Case cases[] = {
        { "a file of 0640 replaced", 0640, std::nullopt, 0640 },
        { "a set-user-id program replaced", 04755, std::nullopt, 0755 },
        { "a set-group-id folder's program replaced", 02770, std::nullopt, 0770 },
        { "a sticky file replaced", 01644, std::nullopt, 0644 },
        { "a new file of 0640", std::nullopt, 0640u, 0640 },
        { "a new copy of a set-user-id program", std::nullopt, 04755u, 0644 },
        { "a new copy of a set-group-id program", std::nullopt, 02770u, 0660 },
        { "a new copy of a program open to all", std::nullopt, 0777u, 0666 },
        { "a new file as the umask gives it", std::nullopt, std::nullopt, static_cast<mode_t>(0666 & ~mask) },
    };
    for (const TemporaryFileKind kind : { TemporaryFileKind::AnonymousWhereSupported, TemporaryFileKind::Named }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (kind == TemporaryFileKind::Named ? ", named" : ", without a name"));
            std::filesystem::remove(path);
            if (c.existing) {
                WriteFile(path, "old");
                ASSERT_EQ(chmod(path.c_str(), *c.existing), 0);
            }
            const corvane::test::ModeChanges changes(home.Sub("Preferences"));
            ASSERT_TRUE(ReplaceFileAtomically(FolderItem(path), "new", c.given, kind));
            struct stat st {};
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.expected);
            EXPECT_EQ(ReadFile(path), "new");
            // A temporary file with a name: made, then given its bits; never more than those.
            size_t named = 0;
            for (const auto& change : changes.Changes()) {
                const std::string name = std::filesystem::path(change.Path).filename().string();
                if (!IsTemporaryItemName(name))
                    continue;
                ++named;
                EXPECT_EQ(change.Before & ~static_cast<unsigned>(c.expected), 0u)
                    << "made " << std::oct << change.Before << ", to be " << c.expected;
            }
            if (kind == TemporaryFileKind::Named) {
                EXPECT_EQ(named, 1u);
            }
        }
    }
}
#endif

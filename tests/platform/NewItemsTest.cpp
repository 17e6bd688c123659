// What the platform's writers do with a link at the name they write: an ordinary user's write goes to
// the file that the link names, as it always has; no write makes a file through a link that names
// nothing, but a whole-file replacement, which makes the file the link names; and the system's root
// writes through no link at all.
#include "platform/AtomicFile.h"
#include "platform/BinaryStream.h"
#include "platform/FileMapping.h"
#include "platform/FolderItem.h"
#include "platform/HTTPSocket.h"
#include "platform/RootsOwn.h"
#include "platform/TextOutputStream.h"

#include "tests/support/ActingAsUser.h"
#include "tests/support/EventLoop.h"
#include "tests/support/Fixtures.h"
#include "tests/support/XMLRPCPeer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace platform;
using corvane::test::ReadFile;
using corvane::test::WriteFile;

namespace {

namespace fs = std::filesystem;

// One of the platform's writers, writing to the item at a path; true when it says it wrote.
struct Writer {
    const char* what;
    std::function<bool(const std::string& path)> write;
    // Whether, for an ordinary user, it makes the file that a link to nothing names.
    bool makesWhatALinkNames = false;
};

// Started by the test's own user, before a writer acts as another.
corvane::test::XMLRPCPeer& peer()
{
    static corvane::test::XMLRPCPeer server;
    return server;
}

bool downloaded(const std::string& file)
{
    HTTPSocket socket;
    bool done = false, failed = false;
    socket.OnDownloadComplete
        = [&](const std::string&, int32_t, const InternetHeaders&, const FolderItem&) { done = true; };
    socket.OnError = [&](int32_t) { failed = true; };
    socket.Get(peer().Url("/answer?body=installer"), FolderItem(file));
    EXPECT_TRUE(corvane::test::RunEventLoopUntil([&] { return done || failed; }));
    return done;
}

const std::vector<Writer>& writers()
{
    static const std::vector<Writer> all = {
        {"a file written whole without a name first",
         [](const std::string& at) {
             return ReplaceFileAtomically(FolderItem(at), "new", TemporaryFileKind::AnonymousWhereSupported);
         },
         true},
        {"a file written whole under a temporary name",
         [](const std::string& at) { return ReplaceFileAtomically(FolderItem(at), "new", TemporaryFileKind::Named); },
         true},
        {"a log appended to",
         [](const std::string& at) {
             auto log = TextOutputStream::Append(FolderItem(at));
             return log && log->Write("new") && log->Close();
         }},
        {"a text file",
         [](const std::string& at) {
             auto text = TextOutputStream::Create(FolderItem(at));
             return text && text->Write("new") && text->Close();
         }},
        {"a binary file",
         [](const std::string& at) {
             auto file = BinaryStream::Create(FolderItem(at));
             return file && file->WriteUInt32(7) && file->Close();
         }},
        {"a binary file opened to change",
         [](const std::string& at) {
             auto file = BinaryStream::Open(FolderItem(at), true);
             return file && file->WriteUInt32(7) && file->Close();
         }},
        {"a file mapped to change",
         [](const std::string& at) {
             FileMapping mapping(FolderItem(at), true);
             if (!mapping.OpenFileMapping() || !mapping.MutableData() || mapping.Bytes().empty())
                 return false;
             mapping.MutableData()[0] = 'n';
             return true;
         }},
        {"a copied file",
         [](const std::string& at) {
             const std::string source = fs::path(at).parent_path().string() + "/source.txt";
             WriteFile(source, "new");
             FolderItem from(source);
             return from.CopyFileTo(FolderItem(at));
         }},
        {"a download", [](const std::string& at) { return downloaded(at); }},
    };
    return all;
}

// A fresh folder of `user`'s that they may reach, with a file "target.txt" holding "old", a link
// "link" to it and a link "dangling" to "missing.txt".
class LinkFolder {
public:
    explicit LinkFolder(const corvane::test::UserIds& user)
    {
        // The temporary folder is its maker's alone; the user must be able to pass through it.
        EXPECT_EQ(chmod(mDir.path().toLocal8Bit().constData(), 0711), 0);
        fs::create_directory(Path());
        WriteFile(Path() + "/target.txt", "old");
        fs::create_symlink("target.txt", Path() + "/link");
        fs::create_symlink("missing.txt", Path() + "/dangling");
        for (const auto& entry : fs::recursive_directory_iterator(mDir.path().toStdString()))
            EXPECT_EQ(lchown(entry.path().c_str(), user.uid, user.gid), 0) << entry.path();
    }
    std::string Path() const { return mDir.path().toStdString() + "/folder"; }
    bool IsLink(const std::string& name) const { return fs::is_symlink(fs::symlink_status(Path() + "/" + name)); }

private:
    QTemporaryDir mDir;
};

} // namespace

// Run by CI as the system's root, every writer refuses both links; an ordinary user (the test's own,
// or nobody acting for root) writes through the one to a file and makes nothing through the other.
TEST(NewItems, OnlyAnOrdinaryUserWritesThroughALinkAndNoWriterMakesAFileThroughOne)
{
    struct Who {
        const char* what;
        corvane::test::UserIds user;
        bool followsLinks;
    };
    std::vector<Who> runs;
    if (IsSystemRoot())
        runs.push_back({"the system's root", corvane::test::ThisUser(), false});
    // Nobody acting for the system's root, or the test's own user (root of another user namespace too).
    runs.push_back({"an ordinary user", corvane::test::OtherUserOrThisOne(), true});
    peer();
    for (const Who& who : runs) {
        SCOPED_TRACE(who.what);
        for (const Writer& w : writers()) {
            SCOPED_TRACE(w.what);
            const LinkFolder folder(who.user);
            bool toFile = false, toNothing = false;
            {
                const corvane::test::ActingAsUser as(who.user);
                ASSERT_EQ(IsSystemRoot(), !who.followsLinks);
                toFile = w.write(folder.Path() + "/link");
                toNothing = w.write(folder.Path() + "/dangling");
            }
            EXPECT_EQ(toFile, who.followsLinks) << "the link to a file";
            EXPECT_EQ(ReadFile(folder.Path() + "/target.txt") != "old", who.followsLinks) << "the file the link names";
            const bool made = who.followsLinks && w.makesWhatALinkNames;
            EXPECT_EQ(toNothing, made) << "the link to nothing";
            EXPECT_EQ(fs::exists(folder.Path() + "/missing.txt"), made) << "the file a link to nothing names";
            EXPECT_TRUE(folder.IsLink("link") && folder.IsLink("dangling")) << "a link was replaced";
        }
    }
}

// Whether the process is the system's root is a question of its user namespace: root of any other is
// no more than the user who made it.
TEST(NewItems, RootOfAnotherUserNamespaceIsNoSystemRoot)
{
    // The first user namespace's number is fixed in the kernel.
    std::error_code ec;
    const bool first = fs::read_symlink("/proc/self/ns/user", ec).string() == "user:[4026531837]";
    EXPECT_EQ(IsSystemRoot(), geteuid() == 0 && first);

    // A child that makes a user namespace of its own, in which it is root.
    const std::string uidMap = "0 " + std::to_string(geteuid()) + " 1\n";
    const std::string gidMap = "0 " + std::to_string(getegid()) + " 1\n";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto put = [](const char* file, const std::string& text) {
            const int fd = open(file, O_WRONLY | O_CLOEXEC);
            const bool written = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            return close(fd) == 0 && written;
        };
        if (unshare(CLONE_NEWUSER) != 0 || !put("/proc/self/setgroups", "deny") || !put("/proc/self/uid_map", uidMap)
            || !put("/proc/self/gid_map", gidMap))
            _exit(2);
        _exit(geteuid() != 0 ? 3 : IsSystemRoot() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no user namespace, 3: not root in it, 1: taken for the system's root";
}

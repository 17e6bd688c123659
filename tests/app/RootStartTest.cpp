// The real executable started by the system's root: it starts only where every folder it and its
// libraries write in is root's alone, and elsewhere says why on one line, ends with status 77 and
// leaves every item as it was. Anyone else starts as always: the home's user afterwards, the test's
// own user where it is not the system's root (a developer, whose runs cannot be root's), and root in
// its own home.
#include "app/winMain.h"
#include "frame/VMKPrefs.h"
#include "platform/RootsOwn.h"
#include "platform/ui/PushButton.h"
#include "platform/ui/StaticText.h"

#include "tests/app/ProgramFixture.h"
#include "tests/support/ActingAsUser.h"
#include "tests/support/EventLoop.h"
#include "tests/support/Fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using corvane::test::kHangLimitMs;
using corvane::test::ReadFile;
using corvane::test::UserIds;
using corvane::test::WriteFile;

std::string nameOf(uid_t uid)
{
    const passwd* entry = getpwuid(uid);
    return entry ? entry->pw_name : "user " + std::to_string(uid);
}

// Everything at and below each of `roots` as lstat and the bytes tell it: owner, mode, size,
// modification time to the nanosecond, a file's bytes, a link's target.
std::map<std::string, std::string> snapshot(const std::vector<std::string>& roots)
{
    std::map<std::string, std::string> items;
    const auto look = [&items](const fs::path& path) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) {
            items[path.string()] = "missing";
            return;
        }
        std::ostringstream what;
        what << st.st_uid << ":" << st.st_gid << " " << std::oct << st.st_mode << std::dec << " " << st.st_size << " "
             << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec;
        if (S_ISREG(st.st_mode))
            what << " " << ReadFile(path.string());
        else if (S_ISLNK(st.st_mode))
            what << " -> " << fs::read_symlink(path).string();
        items[path.string()] = what.str();
    };
    for (const std::string& root : roots) {
        look(root);
        std::error_code ec;
        if (!fs::is_directory(fs::symlink_status(root, ec)))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            look(entry.path());
    }
    return items;
}

void giveAway(const std::string& top, const UserIds& user)
{
    ASSERT_EQ(lchown(top.c_str(), user.uid, user.gid), 0) << top;
    if (!fs::is_directory(fs::symlink_status(top)))
        return;
    for (const auto& entry : fs::recursive_directory_iterator(top))
        ASSERT_EQ(lchown(entry.path().c_str(), user.uid, user.gid), 0) << entry.path();
}

class RootStart : public corvane::test::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        // The real program in the fixture's application folder, which every user may run.
        ASSERT_TRUE(QFile::copy(QString::fromStdString(corvane::test::BinaryDir() + "/Corvane/bin/Corvane"),
                                QString::fromStdString(mExecutable)));
        ASSERT_EQ(chmod(mExecutable.c_str(), 0755), 0);
        WriteFile(fs::path(mExecutable).parent_path().parent_path().string() + "/Resources/Settings.ini",
                  "[Corvane]\nServerUrl=" + mPeer.Url("/rpc") + "\n");
        for (const std::string& folder : {mAppDir.path().toStdString(), mTools.Folder()})
            ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
        MakeLibrary();
        MakePrefs("on");
    }

    struct Outcome {
        bool Started = false;
        int ExitCode = -1;
        std::string Said;
    };

    /// Runs the real program as `user` with `changes` to the test's environment. A program that has
    /// made "Temp" in `dataFolder` (which its last quit removed) has started: it is asked to quit as
    /// the system does.
    Outcome RunProgram(const UserIds& user, const std::map<QString, QString>& changes, const std::string& dataFolder)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : changes)
            env.insert(name, value);
        QProcess program;
        program.setProcessEnvironment(env);
        program.setProgram(QString::fromStdString(mExecutable));
        program.setWorkingDirectory(QStringLiteral("/"));
        program.setChildProcessModifier([user] { corvane::test::BecomeUserInChild(user); });
        program.start();
        Outcome outcome;
        EXPECT_TRUE(program.waitForStarted(kHangLimitMs));
        const QString temp = QString::fromStdString(dataFolder + "/Temp");
        EXPECT_FALSE(QFileInfo::exists(temp)) << "left by an earlier run";
        EXPECT_TRUE(corvane::test::RunEventLoopUntil(
            [&] { return program.state() == QProcess::NotRunning || QFileInfo::exists(temp); }));
        outcome.Started = program.state() != QProcess::NotRunning;
        if (outcome.Started) {
            program.terminate();
            EXPECT_TRUE(program.waitForFinished(kHangLimitMs));
        }
        outcome.ExitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
        outcome.Said = program.readAllStandardError().toStdString();
        return outcome;
    }

    /// What the program tells the system's root that it refuses.
    static std::string Refusal(const std::string& path, const std::string& why, const std::string& home)
    {
        return "Corvane will not run as root where another user can change its folders: \"" + path + "\" is " + why
            + ". Start Corvane as the owner of the home folder \"" + home + "\" instead.\n";
    }

    /// Run by the system's root, the program refuses as `expected` says and `involved` stays as it
    /// was; run by anyone else, it starts and ends on the quit request.
    void ExpectRefusedToRootOnly(const std::map<QString, QString>& changes, const std::string& dataFolder,
                                 const std::vector<std::string>& involved, const std::string& expected)
    {
        const auto before = snapshot(involved);
        const Outcome outcome = RunProgram(corvane::test::ThisUser(), changes, dataFolder);
        if (platform::IsSystemRoot()) {
            EXPECT_FALSE(outcome.Started);
            EXPECT_EQ(outcome.ExitCode, 77);
            EXPECT_EQ(outcome.Said, expected);
            EXPECT_EQ(snapshot(involved), before);
        } else {
            EXPECT_TRUE(outcome.Started) << outcome.Said;
            EXPECT_EQ(outcome.ExitCode, 0) << outcome.Said;
        }
    }
};

// A home of another user's, as a sudo that keeps HOME gives it: refused to root on a fresh account and
// after the user's own run, and the user's runs work, the main job included.
TEST_F(RootStart, AUsersHomeIsRefusedToRootAndStaysTheUsersToWorkIn)
{
    const UserIds user = corvane::test::OtherUserOrThisOne();
    // A fresh account: no application-data folder above the data folder, no desktop.
    fs::remove_all(mHome.Sub(".local"));
    fs::remove_all(mHome.Sub("Desktop"));
    giveAway(mHome.Path(), user);
    const std::string home = mHome.Path();

    ExpectRefusedToRootOnly({}, DataFolder(), {home}, Refusal(home, "owned by " + nameOf(user.uid), home));

    // The user's own run: the start makes the data folders and converts the preference file.
    const Outcome own = RunProgram(user, {}, DataFolder());
    EXPECT_TRUE(own.Started) << own.Said;
    EXPECT_EQ(own.ExitCode, 0) << own.Said;
    ASSERT_EQ(ReadFile(PrefsPath()).rfind("<?xml", 0), 0u);

    ExpectRefusedToRootOnly({}, DataFolder(), {home}, Refusal(home, "owned by " + nameOf(user.uid), home));

    // Afterwards the user's press backs the file up and switches the flag off.
    {
        const corvane::test::ActingAsUser asTheUser(user);
        StartPastTheLicence();
        winMain* page = WaitForTop<winMain>();
        ASSERT_NE(page, nullptr);
        page->btnDisableAutoSync->Press();
        ASSERT_TRUE(corvane::test::RunEventLoopUntil(
            [page] { return page->Thread1.State() == platform::Thread::States::NotRunning; }));
        EXPECT_EQ(page->txtUpdate->Text(), "OK to Plug In Your iPhone, iPod, or iPad");
        EXPECT_TRUE(mDialogs->Messages().empty());
        EXPECT_EQ(
            QDir(QString::fromStdString(DataFolder() + "/Backup")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(),
            1);
        // The quit as the user, so that all its writes are the user's.
        MainWindowVMK::Instance().Close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mApp.reset();
        VMKPrefs::ResetForTesting();
    }
    for (const auto& entry : fs::recursive_directory_iterator(home)) {
        struct stat st {};
        ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
        EXPECT_EQ((UserIds{st.st_uid, st.st_gid}), user) << entry.path();
    }
}

// Root's own home, where a folder that the program or its libraries use is another user's or open to
// others, on the way or at the end, through a link or as the link itself.
TEST_F(RootStart, RefusedWhereAFolderItUsesIsAnotherUsersOrOpenToOthers)
{
    const UserIds user = corvane::test::OtherUserOrThisOne();
    const std::string home = mHome.Path();
    const std::string owned = "owned by " + nameOf(user.uid);
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::map<QString, QString> changes;
        std::string path;
        std::string why;
        std::string home;
    };
    const std::string usersHome = home + "/users-home";
    const std::string dataFolderName = "Corvane 10.2 Release 1";
    const Case cases[] = {
        {"the preferences folder is a link of another user's",
         [&] {
             fs::rename(mHome.Sub(".config"), mHome.Sub("config"));
             fs::create_symlink(mHome.Sub("config"), mHome.Sub(".config"));
             ASSERT_EQ(lchown(mHome.Sub(".config").c_str(), user.uid, user.gid), 0);
         },
         {},
         mHome.Sub(".config"),
         owned,
         home},
        {"the desktop is root's link into a folder of another user's",
         [&] {
             fs::create_directories(mHome.Sub("theirs/Desktop"));
             giveAway(mHome.Sub("theirs"), user);
             fs::create_directory_symlink(mHome.Sub("theirs/Desktop"), mHome.Sub("Desktop"));
         },
         {},
         mHome.Sub("theirs"),
         owned,
         home},
        {"the file that names the desktop is another user's",
         [&] {
             WriteFile(mHome.Sub(".config/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/Elsewhere\"\n");
             giveAway(mHome.Sub(".config/user-dirs.dirs"), user);
         },
         {},
         mHome.Sub(".config/user-dirs.dirs"),
         owned,
         home},
        {"a missing data home would be made in a folder open to all",
         [&] {
             fs::create_directory(mHome.Sub("shared"));
             ASSERT_EQ(chmod(mHome.Sub("shared").c_str(), 01777), 0);
         },
         {{QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(mHome.Sub("shared/data"))}},
         mHome.Sub("shared"),
         "writable by others",
         home},
        {"root's folders, but the home is another user's",
         [&] {
             // Where the library is found from this home.
             fs::create_directory(usersHome);
             fs::copy(mHome.Sub("Music"), usersHome + "/Music", fs::copy_options::recursive);
             giveAway(usersHome, user);
         },
         {{QStringLiteral("HOME"), QString::fromStdString(usersHome)}},
         usersHome,
         owned,
         usersHome},
        {"an item deep in the program's own folder is another user's",
         [&] {
             const std::string copy
                 = mHome.Sub(".local/share/" + dataFolderName + "/Backup/2011-06-10 14.23.05/iTunesPrefs.xml");
             WriteFile(copy, "a backup");
             giveAway(copy, user);
         },
         {},
         mHome.Sub(".local/share/" + dataFolderName + "/Backup/2011-06-10 14.23.05/iTunesPrefs.xml"),
         owned,
         home},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case on a home as the fixture made it, of root's alone.
        fs::remove_all(mHome.Sub("config"));
        fs::remove_all(mHome.Sub(".config"));
        fs::remove_all(mHome.Sub(".local/share/" + dataFolderName));
        for (const char* item : {"theirs", "Desktop", "shared", "users-home"})
            fs::remove_all(mHome.Sub(item));
        ASSERT_TRUE(fs::create_directories(mHome.Sub(".config")));
        MakePrefs("on");
        ASSERT_NO_FATAL_FAILURE(c.arrange());
        const std::string dataFolder = c.changes.contains(QStringLiteral("XDG_DATA_HOME"))
            ? mHome.Sub("shared/data/" + dataFolderName)
            : DataFolder();
        ExpectRefusedToRootOnly(c.changes, dataFolder, {home}, Refusal(c.path, c.why, c.home));
    }
}

// Root in a home of its own, and anyone in theirs, starts as always.
TEST_F(RootStart, InAHomeOfItsOwnItStarts)
{
    const Outcome outcome = RunProgram(corvane::test::ThisUser(), {}, DataFolder());
    EXPECT_TRUE(outcome.Started) << outcome.Said;
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Said;
    EXPECT_EQ(ReadFile(PrefsPath()).rfind("<?xml", 0), 0u) << "the start did not convert the preference file";
}

} // namespace

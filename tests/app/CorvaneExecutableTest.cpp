// The real executable, run as a user runs it: its own application folder with a Settings.ini that
// names the Python peer, a private home with a generated library and preference file, and a stub
// sw_vers. The system's request to quit (SIGTERM) ends it through its quit path. Where the windows
// matter, it runs on an X server of the test's own.
#include "frame/AppVMK.h"
#include "frame/VMKPrefs.h"

#include "tests/support/EventLoop.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Python.h"
#include "tests/support/StubTools.h"
#include "tests/support/TempHome.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/XMLRPCPeer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/wait.h>
#include <unistd.h>

using corvane::test::kHangLimitMs;
using corvane::test::ReadFile;
using corvane::test::WriteFile;

namespace {

bool exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

bool waitFor(const std::function<bool()>& done, int ms)
{
    for (int waited = 0; waited < ms; waited += 50) {
        if (done())
            return true;
        QThread::msleep(50);
    }
    return done();
}

class CorvaneExecutable : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString root = mAppDir.path() + QStringLiteral("/Corvane");
        QDir().mkpath(root + QStringLiteral("/bin"));
        mExecutable = (root + QStringLiteral("/bin/Corvane")).toStdString();
        ASSERT_TRUE(QFile::copy(QString::fromStdString(corvane::test::BinaryDir() + "/Corvane/bin/Corvane"),
                                QString::fromStdString(mExecutable)));
        QFile::setPermissions(QString::fromStdString(mExecutable),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QDir resources(QString::fromStdString(corvane::test::SourceDir() + "/resources"));
        QDir().mkpath(root + QStringLiteral("/Resources"));
        for (const QString& name : resources.entryList(QDir::Files))
            QFile::copy(resources.filePath(name), root + QStringLiteral("/Resources/") + name);
        QFile::remove(root + QStringLiteral("/Resources/Settings.ini"));
        WriteFile((root + QStringLiteral("/Resources/Settings.ini")).toStdString(),
                  "[Corvane]\nServerUrl=" + mPeer.Url("/rpc") + "\n");
        mTools.Add("sw_vers", "echo 10.6.8");

        QDir().mkpath(QString::fromStdString(mHome.Sub("Music/iTunes")));
        const auto library = corvane::test::RunPythonScript(corvane::test::ToolPath("make_itunes_library.py"),
                                                            {mHome.Sub("Music/iTunes/iTunes Library.xml"), "--tracks", "30"});
        ASSERT_EQ(library.ExitCode, 0) << library.Stderr;
        QDir().mkpath(QString::fromStdString(mHome.Sub(".config")));
        const auto prefs = corvane::test::RunPythonScript(corvane::test::ToolPath("make_itunes_prefs.py"),
                                                          {"prefs", PrefsPath(), "--format", "binary"});
        ASSERT_EQ(prefs.ExitCode, 0) << prefs.Stderr;
    }

    void TearDown() override
    {
        if (mProcess.state() != QProcess::NotRunning) {
            mProcess.kill();
            mProcess.waitForFinished(30000);
        }
    }

    /// Starts the program; with a display, on that X server instead of the offscreen platform.
    void Start(const corvane::test::VirtualDisplay* display = nullptr)
    {
        if (display) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display->Name()));
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            mProcess.setProcessEnvironment(env);
        }
        mProcess.setProgram(QString::fromStdString(mExecutable));
        mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // As a desktop starts it: nothing of the test's own is open in it beyond the standard streams.
        mProcess.setChildProcessModifier([] { ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC); });
        mProcess.start();
        ASSERT_TRUE(mProcess.waitForStarted(30000));
    }

    /// Asks the program to quit as the system does and answers its exit code (-1: it did not end
    /// within `ms`).
    int QuitByRequest(int ms = kHangLimitMs)
    {
        mProcess.terminate();
        if (!mProcess.waitForFinished(ms) || mProcess.exitStatus() != QProcess::NormalExit)
            return -1;
        return mProcess.exitCode();
    }

    /// Preference flags of an earlier run, stored the way the program stores them.
    void StoreEarlierRun(bool agreed, bool feedbackSent = true)
    {
        AppVMK earlier;
        earlier.SetExecutableFile(platform::FolderItem(mExecutable));
        earlier.VersionNumber = "10.2 Release 1";
        if (feedbackSent) {
            ASSERT_TRUE(VMKPrefs::MarkFeedbackSent());
        }
        if (agreed) {
            ASSERT_TRUE(VMKPrefs::MarkEulaAgreed());
        }
        VMKPrefs::ResetForTesting();
    }

    /// Whether "Feedback" is in the preferences file.
    bool FeedbackStored()
    {
        AppVMK reader;
        reader.SetExecutableFile(platform::FolderItem(mExecutable));
        reader.VersionNumber = "10.2 Release 1";
        const bool stored = VMKPrefs::IsFeedbackSubmitted();
        VMKPrefs::ResetForTesting();
        return stored;
    }

    /// Whether the licence agreement is in the preferences file.
    bool AgreementStored()
    {
        AppVMK reader;
        reader.SetExecutableFile(platform::FolderItem(mExecutable));
        reader.VersionNumber = "10.2 Release 1";
        const bool stored = VMKPrefs::IsEulaAccepted();
        VMKPrefs::ResetForTesting();
        return stored;
    }

    /// The server's third call, after the two of the start, is the closing entry with an empty text.
    void ExpectTheClosingEntry()
    {
        ASSERT_TRUE(mPeer.WaitForCalls(3));
        const auto calls = mPeer.Calls();
        ASSERT_EQ(calls.size(), 3u);
        const auto params = corvane::test::ParamTexts(calls[2]);
        ASSERT_EQ(params.size(), 6u);
        EXPECT_EQ(params[4], "ProgramCloseVMK");
        EXPECT_EQ(params[5], "");
    }

    /// Starts the program on an X server of its own and closes its frame window as the user does:
    /// feedback was never sent, so the quit offers the feedback window, which waits for the user.
    void OfferFeedbackAtTheUsersQuit()
    {
        mDisplay = std::make_unique<corvane::test::VirtualDisplay>();
        const corvane::test::VirtualDisplay& display = *mDisplay;
        ASSERT_TRUE(display.Started()) << display.Error();
        StoreEarlierRun(true, false);
        Start(&display);
        ASSERT_TRUE(mPeer.WaitForCalls(2));
        std::string frame;
        ASSERT_TRUE(waitFor([&] { return !(frame = display.ViewableWindow("Corvane")).empty(); }, kHangLimitMs));

        ASSERT_TRUE(display.Close(frame));
        ASSERT_TRUE(waitFor([&] { return !display.ViewableWindow("Corvane Feedback").empty(); }, kHangLimitMs));
        EXPECT_EQ(display.ViewableTitles(), std::vector<std::string>{"Corvane Feedback"})
            << "the closed frame window is still on screen";
    }

    /// What a quit whose feedback offer nobody answered leaves: no Temp, the closing entry, no "Feedback".
    void ExpectTheEndOfAnUnansweredOffer()
    {
        EXPECT_FALSE(exists(DataFolder() + "/Temp"));
        ExpectTheClosingEntry();
        EXPECT_FALSE(FeedbackStored());
    }

    std::string PrefsPath() const { return mHome.Sub(".config/com.apple.iTunes.plist"); }
    std::string DataFolder() const { return mHome.Sub(".local/share/Corvane 10.2 Release 1"); }

    corvane::test::TempHome mHome;
    // Declared before the program's process, so that the program ends before its X server does.
    std::unique_ptr<corvane::test::VirtualDisplay> mDisplay;
    corvane::test::StubTools mTools;
    corvane::test::XMLRPCPeer mPeer;
    QTemporaryDir mAppDir;
    std::string mExecutable;
    QProcess mProcess;
};

TEST_F(CorvaneExecutable, AFirstStartMakesTheDataFoldersAndAQuitRequestEndsItWithCodeZero)
{
    WriteFile(DataFolder() + "/Temp/left over.txt", "x");
    StoreEarlierRun(false);
    Start();
    ASSERT_TRUE(waitFor([this] { return exists(DataFolder() + "/Logs") && !exists(DataFolder() + "/Temp/left over.txt"); },
                        60000));
    EXPECT_TRUE(exists(DataFolder() + "/Backup"));
    // Looking for the library turned the binary preference file into XML.
    EXPECT_EQ(ReadFile(PrefsPath()).rfind("<?xml", 0), 0u);
    // The licence page waits for the user: no update check yet.
    EXPECT_TRUE(mPeer.Methods().empty());

    EXPECT_EQ(QuitByRequest(), 0);
    EXPECT_FALSE(exists(DataFolder() + "/Temp"));
    EXPECT_TRUE(exists(DataFolder() + "/Logs"));
    EXPECT_FALSE(AgreementStored()) << "the licence was never agreed to";
    for (const QString& name : QDir(QString::fromStdString(DataFolder() + "/Logs")).entryList(QDir::Files))
        EXPECT_FALSE(name.endsWith(QStringLiteral(" System Log.txt"))) << name.toStdString();
}

TEST_F(CorvaneExecutable, ALaterStartAsksTheMakersServerForUpdates)
{
    StoreEarlierRun(true);
    Start();
    ASSERT_TRUE(mPeer.WaitForCalls(2));
    EXPECT_EQ(mPeer.Methods(), (std::vector<std::string>{"CreateComputerInformation", "ReturnUpdateInformation"}));
    EXPECT_EQ(QuitByRequest(), 0);
    EXPECT_FALSE(exists(DataFolder() + "/Temp"));
    // The quit told the server before the program ended.
    ExpectTheClosingEntry();
}

TEST_F(CorvaneExecutable, TheSystemsQuitRequestAsksNothingAndStillTellsTheServer)
{
    // Feedback was never sent, so a quit by the user would offer the feedback window; at the end
    // of a session nobody is there to answer it.
    StoreEarlierRun(true, false);
    Start();
    ASSERT_TRUE(mPeer.WaitForCalls(2));
    // The closing entry takes a moment at most; the feedback window would wait for ever.
    EXPECT_EQ(QuitByRequest(), 0);
    EXPECT_FALSE(exists(DataFolder() + "/Temp"));
    ExpectTheClosingEntry();
}

TEST_F(CorvaneExecutable, TheSystemsQuitRequestEndsTheFeedbackOfferOfAQuitByTheUser)
{
    ASSERT_NO_FATAL_FAILURE(OfferFeedbackAtTheUsersQuit());
    // The session ends while the offer waits for the user.
    EXPECT_EQ(QuitByRequest(), 0);
    ExpectTheEndOfAnUnansweredOffer();
}

TEST_F(CorvaneExecutable, RepeatedQuitRequestsLeaveTheQuitToEndAsItsOwn)
{
    ASSERT_NO_FATAL_FAILURE(OfferFeedbackAtTheUsersQuit());
    // Some systems repeat their request until the program has gone, some send a burst of them.
    const pid_t pid = static_cast<pid_t>(mProcess.processId());
    ASSERT_GT(pid, 0);
    long requests = 0;
    siginfo_t end{};
    while (true) {
        // Requests go on until the program has ended. WNOWAIT leaves it unreaped (QProcess reaps
        // it below), so that its process id cannot pass to another process meanwhile.
        if (::waitid(P_PID, static_cast<id_t>(pid), &end, WEXITED | WNOHANG | WNOWAIT) != 0 || end.si_pid == pid)
            break;
        ::kill(pid, SIGTERM);
        ++requests;
    }
    ASSERT_TRUE(mProcess.waitForFinished(30000));
    EXPECT_EQ(mProcess.exitStatus(), QProcess::NormalExit)
        << "ended by signal " << mProcess.exitCode() << " after " << requests << " quit requests";
    EXPECT_EQ(mProcess.exitCode(), 0);
    ExpectTheEndOfAnUnansweredOffer();
}

TEST_F(CorvaneExecutable, ItsSignalPipeIsNeitherInheritedByItsChildrenNorAbleToBlock)
{
    // The sw_vers that the server calls run writes down its own open files and those of the
    // program that started it, with their flags, then answers as sw_vers does.
    const std::string listing = mAppDir.path().toStdString() + "/fds.txt";
    const std::string script = mAppDir.path().toStdString() + "/fds.py";
    WriteFile(script, R"PY(
import os, sys
def files(pid):
    found = []
    for fd in sorted(os.listdir("/proc/%d/fd" % pid), key=int):
        try:
            target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
            flags = [l.split()[1] for l in open("/proc/%d/fdinfo/%s" % (pid, fd)) if l.startswith("flags:")][0]
        except OSError:
            continue
        found.append("%s %s %s" % (fd, flags, target))
    return found
parent = os.getppid()
lines = ["parent-name " + open("/proc/%d/comm" % parent).read().strip()]
lines += ["child " + f for f in files(os.getpid())] + ["parent " + f for f in files(parent)]
open(sys.argv[1] + ".part", "w").write("".join(line + chr(10) for line in lines))
os.rename(sys.argv[1] + ".part", sys.argv[1])
print("10.6.8")
)PY");
    mTools.Add("sw_vers", "exec '" + corvane::test::PythonInterpreter() + "' '" + script + "' '" + listing + "'");
    StoreEarlierRun(true);
    Start();
    ASSERT_TRUE(mPeer.WaitForCalls(2));
    ASSERT_TRUE(waitFor([&] { return exists(listing); }, kHangLimitMs));
    EXPECT_EQ(QuitByRequest(), 0);

    struct File {
        int Fd;
        long Flags;
        std::string Target;
    };
    std::map<std::string, std::vector<File>> files;
    std::string parentName;
    std::istringstream lines(ReadFile(listing));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string who, flags, target;
        File file{};
        if (line.starts_with("parent-name ")) {
            parentName = line.substr(12);
            continue;
        }
        fields >> who >> file.Fd >> flags >> file.Target;
        file.Flags = std::stol(flags, nullptr, 8);
        files[who].push_back(file);
    }
    ASSERT_EQ(parentName, "Corvane") << "the stub must be the program's own child";

    // A pipe of which the program holds both ends is one it writes to itself: the signal pipe.
    std::map<std::string, int> ends;
    for (const File& f : files["parent"]) {
        if (f.Target.starts_with("pipe:"))
            ++ends[f.Target];
    }
    std::set<std::string> ownPipes;
    for (const File& f : files["parent"]) {
        if (ends[f.Target] < 2)
            continue;
        ownPipes.insert(f.Target);
        EXPECT_EQ(f.Flags & O_CLOEXEC, O_CLOEXEC) << "fd " << f.Fd << " " << f.Target << " is inherited by children";
        EXPECT_EQ(f.Flags & O_NONBLOCK, O_NONBLOCK) << "fd " << f.Fd << " " << f.Target << " can block";
    }
    EXPECT_FALSE(ownPipes.empty()) << "no signal pipe found";
    std::set<std::string> parentPipes;
    for (const File& f : files["parent"])
        parentPipes.insert(f.Target);
    for (const File& f : files["child"]) {
        if (f.Fd > 2 && f.Target.starts_with("pipe:")) {
            EXPECT_FALSE(parentPipes.contains(f.Target)) << "the child has the program's fd " << f.Fd << " " << f.Target;
        }
    }
}

} // namespace

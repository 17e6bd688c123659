// The real executable, run as a user runs it: its own application folder with a Settings.ini that
// names the Python peer, a private home with a generated library and preference file, and a stub
// sw_vers. The system's request to quit (SIGTERM) ends it through its quit path.
#include "frame/AppVMK.h"
#include "frame/VMKPrefs.h"

#include "tests/support/Fixtures.h"
#include "tests/support/Python.h"
#include "tests/support/StubTools.h"
#include "tests/support/TempHome.h"
#include "tests/support/XMLRPCPeer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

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

    void Start()
    {
        mProcess.setProgram(QString::fromStdString(mExecutable));
        mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mProcess.start();
        ASSERT_TRUE(mProcess.waitForStarted(30000));
    }

    /// Asks the program to quit as the system does and answers its exit code (-1: it did not end
    /// within `ms`).
    int QuitByRequest(int ms = 60000)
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
        const auto calls = mPeer.Calls();
        ASSERT_EQ(calls.size(), 3u);
        const auto params = corvane::test::ParamTexts(calls[2]);
        ASSERT_EQ(params.size(), 6u);
        EXPECT_EQ(params[4], "ProgramCloseVMK");
        EXPECT_EQ(params[5], "");
    }

    std::string PrefsPath() const { return mHome.Sub(".config/com.apple.iTunes.plist"); }
    std::string DataFolder() const { return mHome.Sub(".local/share/Corvane 10.2 Release 1"); }

    corvane::test::TempHome mHome;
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
    ASSERT_TRUE(mPeer.WaitForCalls(2, 60000));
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
    ASSERT_TRUE(mPeer.WaitForCalls(2, 60000));
    // The closing entry takes a moment at most; the feedback window would wait for ever.
    EXPECT_EQ(QuitByRequest(20000), 0);
    EXPECT_FALSE(exists(DataFolder() + "/Temp"));
    ExpectTheClosingEntry();
}

} // namespace

// Process control of the iTunes object against real processes: copies of sleep named iTunes and
// iTunesHelper, a stub sw_vers that names the system version, and killall from the PATH behind a
// stub that records how it was called.
#include "frame/AppVMK.h"
#include "frame/LogToFileAndWindow.h"
#include "frame/Settings.h"
#include "itunes/ProcessManager.h"
#include "itunes/iTunesClass.h"
#include "itunes/iTunesSpecialFolder.h"
#include "itunes/ui/AppiTunesProgram.h"

#include "tests/itunes/ITunesPrefs.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/StandInProcess.h"
#include "tests/support/StubTools.h"
#include "tests/support/TempHome.h"

#include <QDir>

#include <gtest/gtest.h>

using corvane::test::ReadFile;
using corvane::test::ScriptedDialogs;
using corvane::test::StandInProcess;
using platform::DialogAnswer;
using platform::FolderItem;

namespace {

// Splits text at line feeds. A final line feed adds no empty entry, so "a\nb\n" gives two lines,
// while an empty line in the middle is kept. Empty text gives no lines.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

// Gives each test its own home, stub tools, log file and loaded library. The log and the killall
// record lie inside mHome, which is declared first and so destroyed last, after the objects that
// use it.
class ProcessControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppiTunesProgram::Install();
        mApp.SetExecutableFile(FolderItem(mHome.Sub("Corvane/bin/Corvane")));
        mLogPath = mHome.Sub("run.log");
        mApp.Logger = std::make_shared<LogToFileAndWindow>(FolderItem(mLogPath));
        mApp.Logger->LogToFile = true;
        // Stand-ins end as soon as they are asked: the wait for that only ends a hang.
        SetProcessWait(corvane::test::kHangLimitMs / 1000);
        // Of the versions tried below, this is the one for which KillProcess goes through killall,
        // so tests that read KillallCalls start from it.
        SetSystemVersion("10.6.8");
        // killall records its arguments, then does its work.
        mKillallLog = mHome.Sub("killall.args");
        // Each call appends one line, so the record shows how many calls were made and with what.
        // The exec needs the absolute path: a bare name could find this stub again through the
        // PATH.
        mTools.Add("killall", "echo \"$@\" >> '" + mKillallLog + "'\nexec /usr/bin/killall \"$@\"");
        mLibrary = std::make_unique<iTunesClass>(FolderItem(corvane::test::FixturePath("itunes/Small Library.xml")));
    }

    // Installs a fresh Settings object, so fields other than the wait return to their defaults.
    static void SetProcessWait(int seconds)
    {
        Settings s;
        s.ProcessWaitSeconds = seconds;
        Settings::Install(s);
    }
    void SetSystemVersion(const std::string& version) { mTools.Add("sw_vers", "echo " + version); }
    std::vector<std::string> LogLines() const { return lines(ReadFile(mLogPath)); }
    // A missing record reads as empty text, so "" means killall was not called.
    std::string KillallCalls() const { return ReadFile(mKillallLog); }
    int Count(const std::string& line) const
    {
        const auto all = LogLines();
        return static_cast<int>(std::count(all.begin(), all.end(), line));
    }

    corvane::test::TempHome mHome;
    corvane::test::StubTools mTools;
    AppVMK mApp;
    std::string mLogPath;
    std::string mKillallLog;
    std::unique_ptr<iTunesClass> mLibrary;
};

// The version picks the way: 10.6.8 ends the process through killall, 10.5.8 and 10.4.11 end it
// without killall, and 10.7.5 and 10.3.9 leave it running. A caller therefore cannot take the
// process to be gone once KillProcess returns.
TEST_F(ProcessControl, KillProcessFollowsTheSystemVersion)
{
    struct Case {
        const char* version;
        bool ends;
        bool killall;
    };
    const Case cases[] = {
        {"10.6.8", true, true}, {"10.5.8", true, false}, {"10.4.11", true, false},
        {"10.7.5", false, false}, {"10.3.9", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // The stub appends, so without this the 10.5.8 case would still see the line from 10.6.8.
        std::remove(mKillallLog.c_str());
        SetSystemVersion(c.version);
        StandInProcess itunes("iTunes");
        ASSERT_TRUE(ProcessManager::IsProcessRunning("iTunes"));
        ProcessManager::KillProcess("iTunes");
        if (c.ends) {
            EXPECT_TRUE(itunes.WaitForEnd(corvane::test::kHangLimitMs));
            EXPECT_FALSE(ProcessManager::IsProcessRunning("iTunes"));
        } else {
            // Survival can only be shown by letting time pass, so this wait runs in full when the
            // check holds and is kept short.
            EXPECT_FALSE(itunes.WaitForEnd(500));
            EXPECT_TRUE(ProcessManager::IsProcessRunning("iTunes"));
        }
        EXPECT_EQ(KillallCalls(), c.killall ? "iTunes\n" : "");
    }
    // Without any sw_vers there is no version, and nothing is sent.
    mTools.Remove("sw_vers");
    StandInProcess itunes("iTunes");
    ProcessManager::KillProcess("iTunes");
    EXPECT_FALSE(itunes.WaitForEnd(500));
}

// The helper's name begins with the program's name, so a prefix match would report iTunes as
// running. The two log lines come from the two IsRunning calls; the direct ProcessManager queries
// write none.
TEST_F(ProcessControl, NamesMatchExactly)
{
    StandInProcess helper("iTunesHelper");
    EXPECT_TRUE(ProcessManager::IsProcessRunning("iTunesHelper"));
    EXPECT_FALSE(ProcessManager::IsProcessRunning("iTunes"));
    EXPECT_FALSE(ProcessManager::IsProcessRunning("itunesHelper"));
    EXPECT_FALSE(mLibrary->IsRunning());
    StandInProcess itunes("iTunes");
    EXPECT_TRUE(mLibrary->IsRunning());
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"iTunes Is Not Running", "iTunes Is Running"}));
}

// Cancel ends AbleToClose with false before anything is sent or logged, so the process, the
// killall record and the log all stay as they were.
TEST_F(ProcessControl, CloseAsksLeaveAndCancelLeavesITunesRunning)
{
    StandInProcess itunes("iTunes");
    ScriptedDialogs dialogs;
    dialogs.Press(DialogAnswer::Cancel);
    EXPECT_FALSE(mLibrary->AbleToClose(""));
    ASSERT_EQ(dialogs.All().size(), 1u);
    const auto& shown = dialogs.All()[0];
    EXPECT_EQ(shown.Text, "Corvane needs to close iTunes to continue.");
    EXPECT_EQ(shown.Explanation, "");
    EXPECT_EQ(shown.ActionCaption, "Close iTunes");
    EXPECT_TRUE(shown.CancelVisible);
    EXPECT_EQ(shown.Icon, 0);
    EXPECT_TRUE(itunes.IsAlive());
    EXPECT_EQ(KillallCalls(), "");
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(ProcessControl, CloseEndsITunesAndWaitsUntilItIsGone)
{
    StandInProcess itunes("iTunes");
    ScriptedDialogs dialogs;
    dialogs.Press(DialogAnswer::Action);
    EXPECT_TRUE(mLibrary->AbleToClose(""));
    EXPECT_FALSE(ProcessManager::IsProcessRunning("iTunes"));
    EXPECT_EQ(KillallCalls(), "iTunes\n");
    // The number of wait lines depends on how fast the process goes and may be zero, so the text
    // is checked and not the count.
    for (const auto& line : LogLines())
        EXPECT_EQ(line, "Waiting For iTunes To Close");
}

TEST_F(ProcessControl, ITunesThatQuitsWhileTheDialogIsOpenIsNotSentAnything)
{
    auto itunes = std::make_unique<StandInProcess>("iTunes");
    ScriptedDialogs dialogs;
    // Runs while the dialog is up, so iTunes is gone by the time Action is answered. AbleToClose
    // must look again after the answer to return true with no killall call and no wait line.
    dialogs.WhileShown = [&](const ScriptedDialogs::Shown&) { itunes->Kill(); };
    dialogs.Press(DialogAnswer::Action);
    EXPECT_TRUE(mLibrary->AbleToClose(""));
    EXPECT_EQ(KillallCalls(), "");
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(ProcessControl, AProcessThatIgnoresTheRequestEndsTheWaitWithFalse)
{
    SetProcessWait(2);
    StandInProcess itunes("iTunes", true);
    StandInProcess helper("iTunesHelper", true);
    ScriptedDialogs dialogs;
    dialogs.Press(DialogAnswer::Action);
    EXPECT_FALSE(mLibrary->AbleToClose(""));
    EXPECT_TRUE(itunes.IsAlive());
    EXPECT_GE(Count("Waiting For iTunes To Close"), 2);

    EXPECT_FALSE(mLibrary->AbleToStopAutoRun());
    EXPECT_TRUE(helper.IsAlive());
    EXPECT_EQ(Count("Stop Auto Run"), 1);
    EXPECT_GE(Count("Waiting For Auto Run To Close"), 2);
    // On a system where nothing is sent the wait is bounded too.
    SetSystemVersion("10.7.5");
    // This helper would end if asked, but for 10.7.5 nothing is sent, so the limit again turns the
    // call into false.
    StandInProcess plain("iTunesHelper");
    EXPECT_FALSE(mLibrary->AbleToStopAutoRun());
}

TEST_F(ProcessControl, StopAutoRunEndsTheHelperOrSaysItIsNotEnabled)
{
    EXPECT_TRUE(mLibrary->AbleToStopAutoRun());
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"Auto Run Is Not Enabled"}));
    StandInProcess helper("iTunesHelper");
    EXPECT_TRUE(mLibrary->AbleToStopAutoRun());
    EXPECT_FALSE(helper.IsAlive());
    // The log covers both calls: entry 0 is from the call without a helper, entry 1 opens the
    // second call, and wait lines, if there are any, start at entry 2.
    const auto all = LogLines();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[1], "Stop Auto Run");
    for (size_t i = 2; i < all.size(); ++i)
        EXPECT_EQ(all[i], "Waiting For Auto Run To Close");
    EXPECT_EQ(KillallCalls(), "iTunesHelper\n");
}

TEST_F(ProcessControl, StopAutoSyncSwitchesTheFlagOffOnlyWhenItIsOn)
{
    const std::string prefs = iTunesSpecialFolder::Prefs()->NativePath();
    // Creates the folder alone, so the first call meets a missing file, and the check after it
    // shows that asking does not create one.
    QDir().mkpath(QString::fromStdString(FolderItem(prefs).Parent()->NativePath()));

    // No preference file reads as off.
    EXPECT_TRUE(mLibrary->AbleToStopAutoSync());
    EXPECT_FALSE(FolderItem(prefs).Exists());

    corvane::test::MakePrefs(prefs, {"--format", "binary", "--flag", "on"});
    EXPECT_TRUE(mLibrary->AutoSync());
    EXPECT_TRUE(mLibrary->AbleToStopAutoSync());
    EXPECT_FALSE(mLibrary->AutoSync());
    const std::string off = ReadFile(prefs);
    EXPECT_TRUE(mLibrary->AbleToStopAutoSync());
    EXPECT_EQ(ReadFile(prefs), off) << "a flag that is off is not written";
    // One line for each of the three AbleToStopAutoSync calls; AutoSync itself logs nothing.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"Auto Sync Is Not Enabled", "Stop Auto Sync",
                                                    "Auto Sync Is Not Enabled"}));
}

} // namespace

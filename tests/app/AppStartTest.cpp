// Start-up and quit of the whole program in the test process: the first page by the stored
// agreement, the update check against the Python peer, the choice of the main page by the
// library's iTunes version, a start without a library, and the one quit path.
#include "app/MenuBar1.h"
#include "app/winMain.h"
#include "frame/Settings.h"
#include "itunes/iTunesClass.h"
#include "frame/ui/PushButtonCrossPlatform.h"
#include "itunes/ui/winNotCompatible.h"
#include "platform/Exceptions.h"
#include "platform/Menu.h"
#include "platform/ui/StaticText.h"
#include "services/ui/CheckForUpdateVMK.h"
#include "services/ui/EulaWindowVMK.h"

#include "tests/app/ProgramFixture.h"
#include "tests/support/FailingReads.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Python.h"
#include "tests/support/Screenshots.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <functional>
#include <new>
#include <stdexcept>

using corvane::test::ProgramFixture;
using corvane::test::WriteFile;

namespace {

// Each test starts the program inside the test process through the fixture and then reads the
// outcome from four places: the page on top of the frame, the scripted dialogs, the calls the
// Python peer recorded and the files in the data folder. Libraries, preference files and settings
// have to be in place before the start, because the start acts on them. Tests with a table of
// cases run one program after another in a single body and renew the fixture by hand between rows.
// A quit is judged by HasQuit and the exit code, since the test process itself lives on.
bool exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

// Hidden entries count too, so a leftover dot file is noticed. A folder that does not exist also
// gives an empty list, so an empty result alone does not show that the folder is there.
QStringList entries(const std::string& folder)
{
    return QDir(QString::fromStdString(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

class AppStart : public ProgramFixture {};

TEST_F(AppStart, FirstStartShowsTheLicenceAndAgreeingLeadsThroughTheUpdateCheckToTheMainPage)
{
    MakeLibrary();
    MakePrefs();
    // Left by an earlier run: "Temp" starts empty, "Logs" and "Backup" keep what they hold.
    WriteFile(DataFolder() + "/Temp/left/over.txt", "x");
    WriteFile(DataFolder() + "/Logs/2011-06-05 14.03.09 Corvane Log.txt", "old\n");
    WriteFile(DataFolder() + "/Backup/2011-06-05 14.03.09/iTunesPrefs.xml", "old");
    Start();

    auto* eula = Top<EulaWindowVMK>();
    ASSERT_NE(eula, nullptr);
    EXPECT_TRUE(entries(DataFolder() + "/Temp").isEmpty());
    // The one entry is the log planted above; a second log made before the licence is answered
    // would give 2.
    EXPECT_EQ(entries(DataFolder() + "/Logs").size(), 1);
    EXPECT_EQ(entries(DataFolder() + "/Backup").size(), 1);
    EXPECT_FALSE(exists(DataFolder() + "/Prefs"));
    EXPECT_EQ(mApp->iTunes->ApplicationVersion, "10.3");
    // The frame shows the application's menu bar.
    EXPECT_EQ(MainWindowVMK::Instance().CurrentMenuBar(), MenuBar1::Instance());
    EXPECT_EQ(MainWindowVMK::Instance().Title(), "Corvane");
    corvane::test::SaveScreenshot(MainWindowVMK::Instance(), "start-licence");

    eula->btnOk->Press();
    // Checked straight after the press with no wait, so the agreement has to be stored by the time
    // the button's handling returns, before the update check has run its course.
    EXPECT_TRUE(exists(DataFolder() + "/Prefs"));
    ASSERT_NE(Top<CheckForUpdateVMK>(), nullptr);
    corvane::test::SaveScreenshot(MainWindowVMK::Instance(), "start-update-check");
    ASSERT_NE(WaitForTop<winMain>(), nullptr);
    // The whole list is compared, so the order counts and an additional call up to this point
    // fails the test.
    EXPECT_EQ(mPeer.Methods(), (std::vector<std::string>{"CreateComputerInformation", "ReturnUpdateInformation"}));
    // Three pages stand on the stack: licence, update check, main page.
    EXPECT_EQ(MainWindowVMK::Instance().StackCount(), 3u);
    // The planted log ends in " Corvane Log.txt" and passes; only the other ending is refused.
    for (const QString& name : entries(DataFolder() + "/Logs"))
        EXPECT_FALSE(name.endsWith(QStringLiteral(" System Log.txt"))) << name.toStdString();
}

TEST_F(AppStart, ALaterStartShowsTheUpdateCheckFirst)
{
    MakeLibrary();
    StartPastTheLicence();
    EXPECT_EQ(Top<EulaWindowVMK>(), nullptr);
    ASSERT_NE(Top<CheckForUpdateVMK>(), nullptr);
    ASSERT_NE(WaitForTop<winMain>(), nullptr);
    // The licence page was not put on the stack this time, which leaves the update check and the
    // main page.
    EXPECT_EQ(MainWindowVMK::Instance().StackCount(), 2u);
}

TEST_F(AppStart, AnyEndOfTheUpdateCheckLeadsToTheMainPage)
{
    struct Case {
        const char* path;
        int limitSeconds;
    };
    // A fault, and a server that never answers (the page's own time limit ends the wait).
    const Case cases[] = {{"/rpc?update=fault", 20}, {"/silence", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        MakeLibrary();
        SetServerPath(c.path);
        // A copy of the current settings is changed in one field and installed before the start,
        // so the other settings stay as they are, including anything SetServerPath has put there.
        Settings s = Settings::Current();
        s.UpdateCheckLimitSeconds = c.limitSeconds;
        Settings::Install(s);
        StartPastTheLicence();
        EXPECT_NE(WaitForTop<winMain>(), nullptr);
        // Ends this row's program and prepares the fixture for the next one. The round closes with
        // SetUp because GoogleTest calls TearDown once more after the body.
        TearDown();
        SetUp();
    }
}

TEST_F(AppStart, TheLibrarysITunesVersionChoosesTheMainOrTheIncompatiblePage)
{
    struct Case {
        const char* version;
        bool main;
    };
    // One version on each side of the expected 10.3: the older 10.2 is still accepted, the newer
    // 10.4 is not.
    const Case cases[] = {{"10.3", true}, {"10.2", true}, {"10.4", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        MakeLibrary(c.version);
        StartPastTheLicence();
        // Waiting for either page lets a wrong choice fail at once in the comparison below instead
        // of running into the time limit. As one of the two is then on top, "not winMain" means
        // winNotCompatible.
        ASSERT_TRUE(corvane::test::RunUntilTop([this] { return Top<winMain>() || Top<winNotCompatible>(); }, 30000));
        EXPECT_EQ(Top<winMain>() != nullptr, c.main);
        corvane::test::SaveScreenshot(MainWindowVMK::Instance(), std::string("start-version-") + c.version);
        TearDown();
        SetUp();
    }
}

TEST_F(AppStart, WithoutALibraryTheUserIsToldAndTheProgramQuitsWithAFailureCode)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* problem;
    };
    const Case cases[] = {
        {"no library", [] {}, "Corvane cannot start: No iTunes library file was found.  "},
        // A folder where the file should be cannot be read.
        {"unreadable",
         [this] { QDir().mkpath(QString::fromStdString(mHome.Sub("Music/iTunes/iTunes Library.xml"))); },
         "Corvane cannot start: The iTunes library file cannot be read: "},
        // Another program's file in its place, with no iTunes version and no tracks.
        {"no library inside",
         [this] {
             const std::string library = mHome.Sub("Music/iTunes/iTunes Library.xml");
             // The rows share the home folder, so their order matters: Python cannot open the path
             // for writing while the folder of the "unreadable" row stands there.
             QDir(QString::fromStdString(library)).removeRecursively(); // what the case before left
             const auto r = corvane::test::RunPythonCode(
                 "import plistlib, sys; plistlib.dump({'Name': 'Preferences', 'Size': 3}, open(sys.argv[1], 'wb'))",
                 {library});
             // A failed ASSERT inside a lambda leaves only the lambda; the test is marked as
             // failed but still goes on to Start().
             ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
         },
         "Corvane cannot start: The iTunes library file cannot be read: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        Start();
        const auto messages = mDialogs->Messages();
        ASSERT_EQ(messages.size(), 1u);
        // rfind with position 0 tries only the beginning, which makes it a prefix test. Start and
        // end are compared separately because the text between them varies, for example with the
        // library's path.
        EXPECT_EQ(messages[0].rfind(c.problem, 0), 0u) << messages[0];
        EXPECT_TRUE(messages[0].ends_with("contact support@quorvin.example")) << messages[0];
        EXPECT_TRUE(mApp->HasQuit());
        EXPECT_EQ(mApp->ExitCode(), App::kStartFailedExitCode);
        EXPECT_FALSE(MainWindowVMK::Exists());
        // The start has to fail before the program makes its data folders.
        EXPECT_FALSE(exists(DataFolder() + "/Logs"));
        TearDown();
        // The reset destroys the old dialogs before the new ones are made; a plain assignment
        // would construct the second object while the first still exists. The next row then counts
        // its messages from zero.
        mDialogs.reset();
        mDialogs = std::make_unique<corvane::test::ScriptedDialogs>();
        SetUp();
    }
}

#if defined(__linux__)
TEST_F(AppStart, AReadErrorAtTheStartNamesTheFileThatFailedInTheProgramsOwnWords)
{
    const std::string library = mHome.Sub("Music/iTunes/iTunes Library.xml");
    struct Case {
        const char* name;
        std::string file;
        // Offset in the file from which reads fail: 0 fails the first read, 3000 lets the
        // beginning through so that the error comes in the middle of the work.
        uint64_t from;
        std::string message;
    };
    const Case cases[] = {
        {"the preference file", PrefsPath(), 0,
         "Corvane cannot start: The iTunes preference file cannot be read: " + PrefsPath()
             + ".  Please try again or contact support@quorvin.example"},
        {"the library at its start", library, 0,
         "Corvane cannot start: The iTunes library file cannot be read: " + library
             + ".  Please make sure iTunes has made its library, or contact support@quorvin.example"},
        {"the library part-way", library, 3000,
         "Corvane cannot start: The iTunes library file cannot be read: " + library
             + ".  Please make sure iTunes has made its library, or contact support@quorvin.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MakeLibrary();
        MakePrefs("on");
        {
            // The block limits the failure to the start, so that the tear-down and the next row's
            // MakeLibrary can read normally.
            corvane::test::FailingReads failing(c.file, c.from);
            Start();
            // Shows that the start really met the failing read; without it the message could have
            // another cause.
            EXPECT_GT(failing.Failures(), 0u);
        }
        // Comparing the whole list demands exactly one dialog with exactly this text.
        EXPECT_EQ(mDialogs->Messages(), std::vector<std::string>{c.message});
        EXPECT_TRUE(mApp->HasQuit());
        EXPECT_EQ(mApp->ExitCode(), App::kStartFailedExitCode);
        EXPECT_FALSE(MainWindowVMK::Exists());
        TearDown();
        mDialogs.reset();
        mDialogs = std::make_unique<corvane::test::ScriptedDialogs>();
        SetUp();
    }
}
#endif

// The program with a start that fails after the library was read, for a cause of its own.
class FailingStart : public App {
public:
    explicit FailingStart(std::function<void()> failure) : mFailure(std::move(failure)) {}

protected:
    void Event_OpenBefore() override
    {
        // The base class runs first so that the library has been read without error. The exception
        // then leaves this method as if the step itself had failed, and the caller has to turn it
        // into the message.
        App::Event_OpenBefore();
        mFailure();
    }

private:
    std::function<void()> mFailure;
};

TEST_F(AppStart, AStartThatFailsForAnotherCauseNamesItAndDoesNotBlameTheLibrary)
{
    struct Case {
        const char* name;
        std::function<void()> failure;
        const char* message;
    };
    // Memory shortage gets a wording of its own in place of the exception's text, while the other
    // two rows show the text they were thrown with. The second contains "cannot be read", as the
    // library's messages do, yet must not bring the advice about iTunes.
    const Case cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); },
         "Corvane cannot start: There is not enough memory.  Please try again or contact support@quorvin.example"},
        {"a failure of the program",
         [] { throw platform::OutOfBoundsException("The settings cannot be read"); },
         "Corvane cannot start: The settings cannot be read.  Please try again or contact support@quorvin.example"},
        {"a failure of the C++ library", [] { throw std::length_error("vector::reserve"); },
         "Corvane cannot start: vector::reserve.  Please try again or contact support@quorvin.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MakeLibrary();
        Start(std::make_unique<FailingStart>(c.failure));
        EXPECT_EQ(mDialogs->Messages(), std::vector<std::string>{c.message});
        EXPECT_TRUE(mApp->HasQuit());
        EXPECT_EQ(mApp->ExitCode(), App::kStartFailedExitCode);
        EXPECT_FALSE(MainWindowVMK::Exists());
        EXPECT_FALSE(exists(DataFolder() + "/Logs"));
        TearDown();
        mDialogs.reset();
        mDialogs = std::make_unique<corvane::test::ScriptedDialogs>();
        SetUp();
    }
}

TEST_F(AppStart, TheIncompatiblePageIsGivenTheSubjectTheExpectedAndTheFoundVersionInThatOrder)
{
    MakeLibrary("10.4");
    StartPastTheLicence();
    auto* page = WaitForTop<winNotCompatible>();
    ASSERT_NE(page, nullptr);
    const std::string text = page->StaticText1()->Text();
    EXPECT_EQ(text.rfind("This program is designed to work with version 10.3 of iTunes.\n"
                         "You are using version 10.4 of iTunes.\n",
                         0),
              0u)
        << text;
    // The page reports the mismatch under the subject's category, found version first.
    ASSERT_TRUE(mPeer.WaitForCalls(3));
    // The report is found by its method name, not by its position among the calls. This local
    // hides the entries() helper for the rest of the test.
    std::vector<std::vector<std::string>> entries;
    for (const auto& call : mPeer.Calls()) {
        if (call.value(QStringLiteral("method")).toString() == QStringLiteral("LogMessage"))
            entries.push_back(corvane::test::ParamTexts(call));
    }
    ASSERT_EQ(entries.size(), 1u);
    // Must stop the test on a mismatch, since the lines below index up to element 5.
    ASSERT_EQ(entries[0].size(), 6u);
    EXPECT_EQ(entries[0][4], "IncompatibleiTunesVersion");
    EXPECT_EQ(entries[0][5], "Current Version: 10.4 Expected Version: 10.3");
}

TEST_F(AppStart, DisagreeQuitsWithCodeZeroAndDeletesTemp)
{
    MakeLibrary();
    Start();
    auto* eula = Top<EulaWindowVMK>();
    ASSERT_NE(eula, nullptr);
    // Without this check, the missing folder after the quit would not prove a deletion.
    ASSERT_TRUE(exists(DataFolder() + "/Temp"));
    eula->btnCancel->Press();
    EXPECT_TRUE(mApp->HasQuit());
    EXPECT_EQ(mApp->ExitCode(), 0);
    EXPECT_FALSE(exists(DataFolder() + "/Temp"));
    EXPECT_TRUE(exists(DataFolder() + "/Logs"));
    EXPECT_FALSE(exists(DataFolder() + "/Prefs"));
}

TEST_F(AppStart, ClosingTheFrameWindowQuitsWithCodeZero)
{
    MakeLibrary();
    StartPastTheLicence();
    ASSERT_NE(WaitForTop<winMain>(), nullptr);
    MainWindowVMK::Instance().Close();
    // No wait comes between Close() and the checks, so the quit, with Temp deleted, has to be
    // complete when Close() returns.
    EXPECT_TRUE(mApp->HasQuit());
    EXPECT_EQ(mApp->ExitCode(), 0);
    EXPECT_FALSE(exists(DataFolder() + "/Temp"));
}

TEST_F(AppStart, TheQuitShortcutWorksWhileTheMainPageHidesTheFileMenu)
{
    MakeLibrary();
    StartPastTheLicence();
    ASSERT_NE(WaitForTop<winMain>(), nullptr);
    // The precondition of the test: with the menu visible, the key press would show nothing about
    // a hidden one.
    EXPECT_FALSE(MenuBar1::Instance()->Child("FileMenu")->Visible());
    MainWindowVMK& frame = MainWindowVMK::Instance();
    // Qt delivers window shortcuts only in the active window, so the frame is activated before the
    // key is sent.
    frame.activateWindow();
    QTest::keyClick(&frame, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(mApp->HasQuit());
    EXPECT_EQ(mApp->ExitCode(), 0);
}

} // namespace

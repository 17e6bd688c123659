// The restore page and the restore operation end to end: the whole program in the test process,
// backups laid out as the main page's worker writes them, real stand-in processes for iTunes and its
// helper, preference files made by plistlib and read back by Python.
#include "app/MenuBar1.h"
#include "app/winBackup.h"
#include "app/winMain.h"
#include "frame/Pictures.h"
#include "itunes/ui/PinWheel.h"
#include "platform/ui/Listbox.h"
#include "platform/ui/MenuBarView.h"
#include "platform/ui/PushButton.h"
#include "platform/ui/StaticText.h"

#include "tests/app/ProgramFixture.h"
#include "tests/support/DroppedPrivileges.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FailingReads.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Python.h"
#include "tests/support/Screenshots.h"
#include "tests/support/StandInProcess.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QPointer>

#include <sys/stat.h>

#include <optional>
#include <string>

using corvane::test::ReadFile;
using corvane::test::RunEventLoopUntil;
using corvane::test::StandInProcess;
using corvane::test::WriteFile;
using platform::DialogAnswer;
using platform::FolderItem;

namespace {

constexpr const char* kContact = "  Please try again or contact support@quorvin.example";
constexpr const char* kNotRestored = "Selected Backup File Not Restored.";

// The automatic-sync flag as Python reads it: character 19,875 of the pref:130 data text in the
// XML layout of plistlib, whatever form (binary or XML) the file has.
std::string flagOf(const std::string& path)
{
    const auto r = corvane::test::RunPythonCode(R"PY(
import plistlib, sys
t = plistlib.dumps(plistlib.load(open(sys.argv[1], "rb"))).decode("utf-8")
s = t.index("<data>", t.index("<key>pref:130:Preferences</key>")) + 6
print(t[s:t.index("</data>", s)][19874])
)PY",
                                                {path});
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
    return r.Stdout.substr(0, 1);
}

class RestorePage : public corvane::test::ProgramFixture {
protected:
    /// A preference file made by plistlib at `path` (binary, flag "on" or "off").
    void MakePrefsAt(const std::string& path, const std::string& flag)
    {
        QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
        const auto r = corvane::test::RunPythonScript(corvane::test::ToolPath("make_itunes_prefs.py"),
                                                      {"prefs", path, "--format", "binary", "--flag", flag});
        ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    }
    std::string BackupPath(const std::string& item) const { return DataFolder() + "/Backup/" + item; }
    /// A backup as the main page writes it: a folder named by the file date-time holding the copy.
    void MakeBackup(const std::string& item, const std::string& flag = "on")
    {
        MakePrefsAt(BackupPath(item) + "/iTunesPrefs.xml", flag);
    }
    void StartProgram(const std::string& version = "10.3")
    {
        MakeLibrary(version);
        StartPastTheLicence();
        mMain = WaitForTop<winMain>();
        ASSERT_NE(mMain, nullptr);
    }
    /// Chooses "Restore iTunes Preferences..." in the main page's menu, as the user does, and
    /// waits until the list is filled unless told not to.
    winBackup* OpenRestore(bool waitForRows = true)
    {
        QAction* restore = MainWindowVMK::Instance().MenuView()->ActionFor("mnuRestore");
        EXPECT_NE(restore, nullptr);
        if (!restore)
            return nullptr;
        EXPECT_TRUE(restore->isEnabled());
        restore->trigger();
        mPage = Top<winBackup>();
        // The rows come from the page's own thread once the event loop runs.
        if (mPage && waitForRows) {
            EXPECT_TRUE(RunEventLoopUntil([this] { return !mPage->Filling(); }));
        }
        return mPage;
    }
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (int i = 0; i < mPage->lstBackup->ListCount(); ++i)
            rows.push_back(mPage->lstBackup->Cell(i, 0));
        return rows;
    }
    std::string TagPath(int row) const
    {
        const auto file = mPage->lstBackup->RowTag(row).AsFolderItem();
        return file ? file->NativePath() : std::string("(none)");
    }
    /// Presses "Restore" and runs the event loop until the worker has ended.
    void RunWorker()
    {
        mPage->btnRestore->Press();
        ASSERT_TRUE(RunEventLoopUntil([this] { return !mPage->Working(); }));
    }
    std::string Status() const { return mPage->txtUpdate->Text(); }
    /// The log lines after the start-up's, without the waits of the process control.
    std::vector<std::string> StepLines() const
    {
        std::vector<std::string> steps;
        for (const auto& line : LogLines()) {
            if (line.rfind("Waiting For ", 0) != 0)
                steps.push_back(line);
        }
        return steps;
    }

    winMain* mMain = nullptr;
    winBackup* mPage = nullptr;
};

TEST_F(RestorePage, ListsTheBackupsByTheirDateInFolderOrderAndLooksAsDesigned)
{
    MakeBackup("2011-06-11 09.00.00");
    MakeBackup("2011-06-10 14.23.05");
    // Items that are no backups of ours: left out, and the list does not fail on them.
    WriteFile(BackupPath(".DS_Store"), "browser data");
    QDir().mkpath(QString::fromStdString(BackupPath("Old backups")));
    QDir().mkpath(QString::fromStdString(BackupPath("2011-13-01 10.00.00")));
    WriteFile(BackupPath("2011-06-12 08.00.00.zip"), "zip");
    StartProgram();
    ASSERT_NE(OpenRestore(), nullptr);

    EXPECT_EQ(Rows(), (std::vector<std::string>{"2011-06-10 14:23:05", "2011-06-11 09:00:00"}));
    EXPECT_EQ(TagPath(0), BackupPath("2011-06-10 14.23.05/iTunesPrefs.xml"));
    EXPECT_EQ(TagPath(1), BackupPath("2011-06-11 09.00.00/iTunesPrefs.xml"));
    EXPECT_EQ(mPage->lstBackup->ListIndex(), -1);

    MainWindowVMK& frame = MainWindowVMK::Instance();
    EXPECT_EQ(frame.Width(), 462);
    EXPECT_EQ(frame.Height(), 662);
    EXPECT_EQ(mPage->txtUpdate->GetBounds(), (platform::ui::Bounds{0, 335, 460, 35}));
    EXPECT_EQ(mPage->txtUpdate->Text(), "Do Not Plug In Your iPhone, iPod, or iPad!");
    EXPECT_EQ(mPage->txtUpdate->TextSize(), 17);
    EXPECT_TRUE(mPage->txtUpdate->Bold());
    EXPECT_EQ(mPage->txtUpdate->TextAlign(), platform::ui::kAlignCenter);
    EXPECT_EQ(mPage->btnRestore->GetBounds(), (platform::ui::Bounds{221, 598, 169, 44}));
    EXPECT_EQ(mPage->btnRestore->Caption(), "Restore");
    EXPECT_TRUE(mPage->btnRestore->Enabled());
    EXPECT_EQ(mPage->s5->GetBounds(), (platform::ui::Bounds{70, 6, 320, 320}));
    EXPECT_EQ(mPage->s5->CurrentPicture(), stop_sign());
    EXPECT_EQ(mPage->lstBackup->GetBounds(), (platform::ui::Bounds{70, 403, 322, 183}));
    EXPECT_EQ(mPage->lstBackup->Locks(), platform::ui::kLockAll);
    EXPECT_TRUE(mPage->lstBackup->isHeaderHidden());
    EXPECT_EQ(mPage->lstBackup->columnCount(), 1);
    EXPECT_EQ(mPage->lstBackup->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(mPage->StaticText1->GetBounds(), (platform::ui::Bounds{0, 375, 460, 25}));
    EXPECT_EQ(mPage->StaticText1->Text(), "Select A Backup To Restore");
    EXPECT_TRUE(mPage->StaticText1->Bold());
    EXPECT_EQ(mPage->PushButton1->GetBounds(), (platform::ui::Bounds{70, 620, 80, 22}));
    EXPECT_EQ(mPage->PushButton1->Caption(), "Back");
    EXPECT_EQ(mPage->PushButton1->Locks(), platform::ui::kLockLeftTop);
    EXPECT_TRUE(mPage->PushButton1->Enabled());
    // The main page's menu is not offered over the restore page.
    EXPECT_EQ(MenuBar1::Instance()->Child("ToolsMenu"), nullptr);
    mPage->lstBackup->SetListIndex(0);
    corvane::test::SaveScreenshot(frame, "winBackup");
}

TEST_F(RestorePage, ManyBackupsAreListedCompleteAndInOrderByThePagesThreadAfterItOpens)
{
    // Made out of order, with items between them that are no backups.
    constexpr int kBackups = 2000;
    const QDateTime first(QDate(2011, 6, 10), QTime(14, 23, 5));
    std::vector<std::string> expected;
    for (int i = 0; i < kBackups; ++i)
        expected.push_back(first.addSecs(i * 3607LL).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString());
    for (int i = kBackups - 1; i >= 0; --i) {
        const QString name = first.addSecs(i * 3607LL).toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
        // Each holds its copy: start-up removes a date-named folder with nothing in it as a backup
        // that never finished.
        WriteFile(BackupPath(name.toStdString() + "/iTunesPrefs.xml"), "a backup");
        if (i % 500 == 0)
            WriteFile(BackupPath(name.toStdString() + " notes.txt"), "no backup");
    }
    WriteFile(BackupPath(".DS_Store"), "browser data");
    StartProgram();

    ASSERT_NE(OpenRestore(false), nullptr);
    // Opening the page only reads the folder: the rows are added afterwards, while the event loop
    // runs, so the window is never held up for the whole folder.
    EXPECT_EQ(mPage->lstBackup->ListCount(), 0);
    EXPECT_TRUE(mPage->Filling());
    ASSERT_TRUE(RunEventLoopUntil([this] { return !mPage->Filling(); }));
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(TagPath(kBackups - 1),
              BackupPath(first.addSecs((kBackups - 1) * 3607LL).toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")).toStdString()
                         + "/iTunesPrefs.xml"));

    // "Back" while the rows are still coming: the page goes, and its thread with it.
    mPage->PushButton1->Press();
    ASSERT_NE(OpenRestore(false), nullptr);
    QPointer<winBackup> second = mPage;
    ASSERT_TRUE(RunEventLoopUntil([&] { return second->lstBackup->ListCount() > 0; }));
    second->PushButton1->Press();
    EXPECT_EQ(Top<winMain>(), mMain);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
    mPage = nullptr;
    corvane::test::RunEventLoopFor(100);
    EXPECT_EQ(Top<winMain>(), mMain);
}

TEST_F(RestorePage, WithoutABackupOrASelectionRestoreOnlyAsksForOne)
{
    StartProgram();
    ASSERT_NE(OpenRestore(), nullptr);
    EXPECT_TRUE(Rows().empty()) << "an empty Backup folder";
    RunWorker();
    EXPECT_EQ(mDialogs->Messages(), (std::vector<std::string>{"Please select a backup to restore."}));
    EXPECT_EQ(Status(), "Do Not Plug In Your iPhone, iPod, or iPad!");
    EXPECT_EQ(mPage->s5->CurrentPicture(), stop_sign());
    EXPECT_TRUE(LogLines().empty()) << "the worker never started";

    // No Backup folder at all: an empty list as well.
    mPage->PushButton1->Press();
    ASSERT_TRUE(QDir(QString::fromStdString(DataFolder() + "/Backup")).removeRecursively());
    ASSERT_NE(OpenRestore(), nullptr);
    EXPECT_TRUE(Rows().empty());
}

TEST_F(RestorePage, RestoreFollowsTheSelectionAndStaysOffWithBackWhileTheWorkerRuns)
{
    MakePrefs("off");
    MakeBackup("2011-06-10 14.23.05");
    StartProgram();
    ASSERT_NE(OpenRestore(), nullptr);
    const std::string before = ReadFile(PrefsPath());
    winBackup& page = *mPage;

    page.lstBackup->SetListIndex(0);
    EXPECT_TRUE(page.btnRestore->Enabled());
    page.lstBackup->SetListIndex(-1);
    EXPECT_FALSE(page.btnRestore->Enabled());
    page.btnRestore->Press();
    EXPECT_TRUE(mDialogs->Messages().empty()) << "a disabled button does nothing";
    page.lstBackup->SetListIndex(0);

    page.btnRestore->Press();
    ASSERT_TRUE(RunEventLoopUntil([&] { return page.txtUpdate->Text() == "Closing iTunes"; }));
    EXPECT_FALSE(page.btnRestore->Enabled());
    EXPECT_FALSE(page.PushButton1->Enabled());
    // Selecting again while the worker runs does not let a second run start.
    page.lstBackup->SetListIndex(-1);
    page.lstBackup->SetListIndex(0);
    EXPECT_FALSE(page.btnRestore->Enabled());
    EXPECT_FALSE(page.PushButton1->Enabled());
    // The user takes the selection away before the restore step: nothing is restored.
    page.lstBackup->SetListIndex(-1);
    ASSERT_TRUE(RunEventLoopUntil([&] { return !page.Working(); }));

    EXPECT_EQ(Status(), kNotRestored);
    EXPECT_EQ(page.s5->CurrentPicture(), Check());
    EXPECT_TRUE(page.btnRestore->Enabled()) << "enabled after a run whatever the selection";
    EXPECT_TRUE(page.PushButton1->Enabled());
    EXPECT_EQ(ReadFile(PrefsPath()), before);
    EXPECT_EQ(StepLines(), (std::vector<std::string>{"Version Information  iTunes: 10.3 Expected: 10.3",
                                                     "iTunes Is Not Running", "Auto Run Is Not Enabled",
                                                     "Selected Backup File Cannot Be Found"}));
    EXPECT_TRUE(mDialogs->Messages().empty());
}

TEST_F(RestorePage, AnotherITunesVersionIsRefusedAtOnceWithTheIdleLook)
{
    MakePrefs("off");
    MakeBackup("2011-06-10 14.23.05");
    // 10.2 passes the start-up's gate (at most 10.3) but not the worker's exact one.
    StartProgram("10.2");
    ASSERT_NE(OpenRestore(), nullptr);
    const std::string before = ReadFile(PrefsPath());
    StandInProcess itunes("iTunes");
    mPage->lstBackup->SetListIndex(0);
    RunWorker();

    EXPECT_EQ(mDialogs->Messages(),
              (std::vector<std::string>{"This program is designed to only work with version 10.3 of iTunes.\n"
                                        "You are using version 10.2 of iTunes.\n"
                                        "Please visit www.quorvin.example/corvane to download a compatible version."}));
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"Version Information  iTunes: 10.2 Expected: 10.3"}));
    EXPECT_EQ(Status(), "Do Not Plug In Your iPhone, iPod, or iPad.");
    EXPECT_EQ(mPage->s5->CurrentPicture(), stop_sign());
    EXPECT_TRUE(mPage->btnRestore->Enabled());
    EXPECT_TRUE(mPage->PushButton1->Enabled());
    EXPECT_TRUE(itunes.IsAlive());
    EXPECT_EQ(ReadFile(PrefsPath()), before);
    corvane::test::SaveScreenshot(MainWindowVMK::Instance(), "winBackup-failed");
}

TEST_F(RestorePage, ITunesOrItsHelperLeftRunningEndsTheRunWithItsMessage)
{
    MakePrefs("off");
    MakeBackup("2011-06-10 14.23.05");
    StartProgram();
    ASSERT_NE(OpenRestore(), nullptr);
    const std::string before = ReadFile(PrefsPath());
    mPage->lstBackup->SetListIndex(0);
    {
        StandInProcess itunes("iTunes");
        mDialogs->Press(DialogAnswer::Cancel);
        RunWorker();
        EXPECT_TRUE(itunes.IsAlive());
    }
    // The helper never ends: the program's wait for it runs out.
    SetProcessWaitSeconds(3);
    {
        StandInProcess helper("iTunesHelper", true);
        RunWorker();
        EXPECT_TRUE(helper.IsAlive());
    }
    EXPECT_EQ(mDialogs->Messages(), (std::vector<std::string>{std::string("Cannot Close iTunes.") + kContact,
                                                              std::string("Cannot Stop iTunes Auto Run.") + kContact}));
    EXPECT_EQ(Status(), "Do Not Plug In Your iPhone, iPod, or iPad.");
    EXPECT_TRUE(mPage->PushButton1->Enabled());
    EXPECT_EQ(ReadFile(PrefsPath()), before);
}

TEST_F(RestorePage, ARestoreEndsITunesAndItsHelperAndPutsTheCopyBackByteForByte)
{
    MakePrefs("off");
    MakeBackup("2011-06-10 14.23.05", "on");
    StartProgram();
    ASSERT_NE(OpenRestore(), nullptr);
    const std::string copy = ReadFile(BackupPath("2011-06-10 14.23.05/iTunesPrefs.xml"));
    ASSERT_NE(copy, ReadFile(PrefsPath()));
    StandInProcess itunes("iTunes");
    StandInProcess helper("iTunesHelper");
    mPage->lstBackup->SetListIndex(0);
    std::vector<std::string> statuses;
    mDialogs->WhileShown = [&](const corvane::test::ScriptedDialogs::Shown&) { statuses.push_back(Status()); };
    mDialogs->Press(DialogAnswer::Action);
    RunWorker();

    ASSERT_EQ(mDialogs->All().size(), 1u);
    EXPECT_EQ(mDialogs->All()[0].Text, "Corvane needs to close iTunes to continue.");
    EXPECT_EQ(statuses, (std::vector<std::string>{"Closing iTunes"}));
    EXPECT_FALSE(itunes.IsAlive());
    EXPECT_FALSE(helper.IsAlive());
    EXPECT_EQ(Status(), "Selected Backup Restored");
    EXPECT_EQ(mPage->s5->CurrentPicture(), Check());
    EXPECT_TRUE(mPage->btnRestore->Enabled());
    EXPECT_EQ(ReadFile(PrefsPath()), copy);
    EXPECT_EQ(flagOf(PrefsPath()), "A");
    EXPECT_EQ(StepLines(), (std::vector<std::string>{"Version Information  iTunes: 10.3 Expected: 10.3",
                                                     "iTunes Is Running", "Stop Auto Run", "Selected Backup Restored"}));
    // Nothing is left beside the preference file.
    EXPECT_EQ(QDir(QString::fromStdString(mHome.Sub(".config"))).entryList(QDir::Files),
              QStringList{QStringLiteral("com.apple.iTunes.plist")});
    corvane::test::SaveScreenshot(MainWindowVMK::Instance(), "winBackup-done");
}

TEST_F(RestorePage, AMissingCopyOrAFailedOneLeavesThePreferenceFileAsItWas)
{
    MakePrefs("off");
    // The first backup lost its copy (a note of the user's is all it holds, so start-up keeps it as
    // no unfinished backup of ours); the second one's copy cannot be read as a file.
    WriteFile(BackupPath("2011-06-10 14.23.05/notes.txt"), "the user's");
    QDir().mkpath(QString::fromStdString(BackupPath("2011-06-11 09.00.00/iTunesPrefs.xml")));
    MakeBackup("2011-06-12 10.00.00", "on");
    StartProgram();
    ASSERT_NE(OpenRestore(), nullptr);
    const std::string before = ReadFile(PrefsPath());
    ASSERT_EQ(Rows().size(), 3u);
    const std::string copy = BackupPath("2011-06-12 10.00.00/iTunesPrefs.xml");

    mPage->lstBackup->SetListIndex(0);
    RunWorker();
    EXPECT_EQ(Status(), kNotRestored);
    EXPECT_EQ(mPage->s5->CurrentPicture(), Check());
    EXPECT_EQ(ReadFile(PrefsPath()), before);

    mPage->lstBackup->SetListIndex(1);
    RunWorker();
    EXPECT_EQ(Status(), kNotRestored);
    EXPECT_EQ(ReadFile(PrefsPath()), before);

    // The disk fills up part-way through the copy (the log file stays below the limit).
    mPage->lstBackup->SetListIndex(2);
    ASSERT_GT(ReadFile(copy).size(), 8192u);
    {
        corvane::test::FileSizeLimit limit(8192);
        RunWorker();
    }
    EXPECT_EQ(Status(), kNotRestored);
    EXPECT_EQ(ReadFile(PrefsPath()), before);
    EXPECT_EQ(QDir(QString::fromStdString(mHome.Sub(".config"))).entryList(QDir::Files),
              QStringList{QStringLiteral("com.apple.iTunes.plist")});

#if defined(__linux__)
    // The disk fails to read the copy.
    {
        corvane::test::FailingReads failing(copy, 4096);
        RunWorker();
        EXPECT_GT(failing.Failures(), 0u);
    }
    EXPECT_EQ(Status(), kNotRestored);
    EXPECT_EQ(ReadFile(PrefsPath()), before);

    // The user may not write the preference file (mode 0444 in a folder they may write).
    ASSERT_EQ(chmod(PrefsPath().c_str(), 0444), 0);
    {
        corvane::test::DroppedPrivileges asAnyUser;
        RunWorker();
    }
    EXPECT_EQ(Status(), kNotRestored);
    EXPECT_EQ(ReadFile(PrefsPath()), before);
    struct stat st {};
    ASSERT_EQ(stat(PrefsPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_TRUE(mPage->btnRestore->Enabled());
    EXPECT_TRUE(mFeedbackShown.empty()) << "the unexpected-error window";
#endif

    std::vector<std::string> outcomes;
    for (const auto& line : LogLines()) {
        if (line.starts_with("Selected Backup"))
            outcomes.push_back(line);
    }
    std::vector<std::string> expected{"Selected Backup File Cannot Be Found",
                                      "Selected Backup File Not Restored.  Error 102",
                                      "Selected Backup File Not Restored.  Error 106"};
#if defined(__linux__)
    expected.insert(expected.end(), {"Selected Backup File Not Restored.  Error 106",
                                     "Selected Backup File Not Restored.  Error 102"});
#endif
    EXPECT_EQ(outcomes, expected);
    EXPECT_TRUE(mDialogs->Messages().empty()) << "a failed restore shows in the status line only";
}

TEST_F(RestorePage, TheRestoreOperationAnswersAndLogsOneLinePerCall)
{
    StartProgram();
    class App& app = App::Instance();
    const std::string backup = BackupPath("2011-06-10 14.23.05/iTunesPrefs.xml");
    MakePrefsAt(backup, "on");
    const std::size_t startLines = LogLines().size();

    EXPECT_FALSE(app.RestorePrefsFile(std::nullopt));
    EXPECT_FALSE(app.RestorePrefsFile(FolderItem(BackupPath("gone/iTunesPrefs.xml"))));
    // No preference file yet: the copy makes it.
    ASSERT_FALSE(QFileInfo::exists(QString::fromStdString(PrefsPath())));
    EXPECT_TRUE(app.RestorePrefsFile(FolderItem(backup)));
    EXPECT_EQ(ReadFile(PrefsPath()), ReadFile(backup));
    // The preferences folder is gone: nowhere to put the copy.
    ASSERT_TRUE(QDir(QString::fromStdString(mHome.Sub(".config"))).removeRecursively());
    EXPECT_FALSE(app.RestorePrefsFile(FolderItem(backup)));

    const auto lines = LogLines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(startLines), lines.end()),
              (std::vector<std::string>{"Selected Backup File Cannot Be Found", "Selected Backup File Cannot Be Found",
                                        "Selected Backup Restored", "Selected Backup File Not Restored.  Error 100"}));
}

TEST_F(RestorePage, BackShowsTheMainPageAndALaterRestorePageReadsTheFolderAnew)
{
    MakeBackup("2011-06-10 14.23.05");
    StartProgram();
    const std::size_t pages = MainWindowVMK::Instance().StackCount();
    ASSERT_NE(OpenRestore(), nullptr);
    EXPECT_EQ(MainWindowVMK::Instance().StackCount(), pages + 1);
    EXPECT_EQ(Rows().size(), 1u);
    MakeBackup("2011-06-11 09.00.00");
    EXPECT_EQ(Rows().size(), 1u) << "the list is read once, when the page opens";

    mPage->PushButton1->Press();
    EXPECT_EQ(Top<winMain>(), mMain);
    EXPECT_EQ(MainWindowVMK::Instance().StackCount(), pages);
    EXPECT_EQ(MainWindowVMK::Instance().Title(), "Corvane for iTunes v10.2 Release 1");
    EXPECT_EQ(MainWindowVMK::Instance().Width(), 460);
    EXPECT_EQ(MainWindowVMK::Instance().Height(), 467);

    ASSERT_NE(OpenRestore(), nullptr);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"2011-06-10 14:23:05", "2011-06-11 09:00:00"}));
}

TEST_F(RestorePage, BackAfterARunLeavesTheMainPageNoLongerSayingItIsSafe)
{
    // Whatever a run of the restore did, automatic sync may be on again: the main page's "OK to
    // Plug In" no longer holds. Without a run it still does.
    struct Case {
        const char* name;
        bool run;
        bool cancelTheClose;
        const char* status;
        bool backToFreshStart;
    };
    const Case cases[] = {
        {"restored", true, false, "Selected Backup Restored", true},
        {"copy not found", true, false, kNotRestored, true},
        {"iTunes left running", true, true, "Do Not Plug In Your iPhone, iPod, or iPad.", true},
        {"no run", false, false, "Do Not Plug In Your iPhone, iPod, or iPad!", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakePrefs("on");
        StartProgram();
        mMain->btnDisableAutoSync->Press();
        ASSERT_TRUE(RunEventLoopUntil(
            [this] { return mMain->Thread1.State() == platform::Thread::States::NotRunning; }));
        ASSERT_EQ(mMain->txtUpdate->Text(), "OK to Plug In Your iPhone, iPod, or iPad");
        // A backup that lost its copy sorts first; the one the main page just made, last.
        const bool lostCopy = c.status == std::string(kNotRestored);
        if (lostCopy)
            WriteFile(BackupPath("2001-01-01 00.00.00/notes.txt"), "the user's");
        ASSERT_NE(OpenRestore(), nullptr);
        ASSERT_FALSE(Rows().empty());

        if (c.run) {
            mPage->lstBackup->SetListIndex(lostCopy ? 0 : static_cast<int>(Rows().size()) - 1);
            std::optional<StandInProcess> itunes;
            if (c.cancelTheClose) {
                itunes.emplace("iTunes");
                mDialogs->Press(DialogAnswer::Cancel);
            }
            RunWorker();
        }
        EXPECT_EQ(Status(), c.status);
        mPage->PushButton1->Press();
        ASSERT_EQ(Top<winMain>(), mMain);

        if (c.backToFreshStart) {
            EXPECT_EQ(mMain->txtUpdate->Text(), "Do Not Plug In Your iPhone, iPod, or iPad!");
            EXPECT_EQ(mMain->s5->CurrentPicture(), stop_sign());
        } else {
            EXPECT_EQ(mMain->txtUpdate->Text(), "OK to Plug In Your iPhone, iPod, or iPad");
            EXPECT_EQ(mMain->s5->CurrentPicture(), Check());
        }
        EXPECT_TRUE(mMain->btnDisableAutoSync->Enabled());
        TearDown();
        SetUp();
    }
}

TEST_F(RestorePage, ClosingTheProgramWhileTheWorkerWaitsStopsTheWorker)
{
    MakePrefs("off");
    MakeBackup("2011-06-10 14.23.05", "on");
    StartProgram();
    ASSERT_NE(OpenRestore(), nullptr);
    const std::string before = ReadFile(PrefsPath());
    mPage->lstBackup->SetListIndex(0);
    mPage->btnRestore->Press();
    ASSERT_TRUE(RunEventLoopUntil([this] { return Status() == "Closing iTunes"; }));

    MainWindowVMK::Instance().Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    corvane::test::RunEventLoopFor(4 * winBackup::StepPauseMilliseconds);
    EXPECT_EQ(ReadFile(PrefsPath()), before);
    for (const auto& line : LogLines())
        EXPECT_FALSE(line.starts_with("Selected Backup")) << line;
}

TEST_F(RestorePage, ARoundTripGivesTheFlagBackByteForByte)
{
    MakePrefs("on");
    StartProgram();
    const std::string original = ReadFile(PrefsPath());
    mMain->btnDisableAutoSync->Press();
    ASSERT_TRUE(RunEventLoopUntil(
        [this] { return mMain->Thread1.State() == platform::Thread::States::NotRunning; }));
    ASSERT_EQ(mMain->txtUpdate->Text(), "OK to Plug In Your iPhone, iPod, or iPad");
    EXPECT_EQ(flagOf(PrefsPath()), "E");

    ASSERT_NE(OpenRestore(), nullptr);
    ASSERT_EQ(Rows().size(), 1u);
    mPage->lstBackup->SetListIndex(0);
    RunWorker();
    EXPECT_EQ(Status(), "Selected Backup Restored");
    EXPECT_EQ(ReadFile(PrefsPath()), original);
    EXPECT_EQ(flagOf(PrefsPath()), "A");
}

} // namespace

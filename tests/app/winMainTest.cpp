// The main page and its sync worker end to end: real stand-in processes for iTunes and its helper,
// the real killall, a binary preference file made by plistlib, backups checked byte for byte and
// the flag read back by Python.
#include "app/MenuBar1.h"
#include "app/winMain.h"
#include "frame/VMKPrefs.h"
#include "frame/Pictures.h"
#include "itunes/ui/PinWheel.h"
#include "platform/Menu.h"
#include "platform/ui/MenuBarView.h"
#include "platform/ui/PushButton.h"
#include "platform/ui/StaticText.h"

#include "tests/app/ProgramFixture.h"
#include "tests/itunes/ITunesPrefs.h"
#include "tests/support/DroppedPrivileges.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FailingLocks.h"
#include "tests/support/FailingReads.h"
#include "tests/support/FolderSyncs.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Mounts.h"
#include "tests/support/Python.h"
#include "tests/support/Screenshots.h"
#include "tests/support/StandInProcess.h"
#include "tests/support/ZipListing.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <optional>

#include <sys/stat.h>

using corvane::test::ReadFile;
using corvane::test::StandInProcess;
using platform::DialogAnswer;

namespace {

constexpr const char* kContact = "  Please try again or contact support@quorvin.example";

// Character 19,875 of the pref:130 data text, as Python reads the file once plistlib accepts it.
std::string flagOf(const std::string& path)
{
    const auto r = corvane::test::RunPythonCode(R"PY(
import plistlib, sys
plistlib.load(open(sys.argv[1], "rb"))
t = open(sys.argv[1], encoding="utf-8").read()
s = t.index("<data>", t.index("<key>pref:130:Preferences</key>")) + 6
print(t[s:t.index("</data>", s)][19874])
)PY",
                                                {path});
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
    return r.Stdout.substr(0, 1);
}

QStringList backups(const std::string& dataFolder)
{
    return QDir(QString::fromStdString(dataFolder + "/Backup")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot,
                                                                          QDir::Name);
}

/// The one backup that `after` holds beyond `before`; "" unless there is exactly one.
std::string newBackup(const QStringList& before, const QStringList& after)
{
    QStringList added;
    for (const QString& item : after) {
        if (!before.contains(item))
            added.push_back(item);
    }
    return added.size() == 1 ? added[0].toStdString() : std::string();
}

/// The bytes of a preference file made by make_itunes_prefs.py (plistlib) with `options`.
std::string madePrefs(const std::string& scratch, const std::vector<std::string>& options)
{
    std::vector<std::string> args{"prefs", scratch};
    args.insert(args.end(), options.begin(), options.end());
    const auto r = corvane::test::RunPythonScript(corvane::test::ToolPath("make_itunes_prefs.py"), args);
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
    return ReadFile(scratch);
}

/// The bytes that Python `code` writes to the file named by its first argument.
std::string madeByPython(const std::string& scratch, const std::string& code, const std::vector<std::string>& args = {})
{
    std::vector<std::string> all{scratch};
    all.insert(all.end(), args.begin(), args.end());
    const auto r = corvane::test::RunPythonCode(code, all);
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
    return ReadFile(scratch);
}

class MainPage : public corvane::test::ProgramFixture {
protected:
    winMain* Open(const std::string& version = "10.3")
    {
        MakeLibrary(version);
        StartPastTheLicence();
        mPage = WaitForTop<winMain>();
        return mPage;
    }
    /// Presses the button and runs the event loop until the worker has ended.
    void RunWorker()
    {
        mPage->btnDisableAutoSync->Press();
        ASSERT_TRUE(corvane::test::RunEventLoopUntil(
            [this] { return mPage->Thread1.State() == platform::Thread::States::NotRunning; }));
    }
    std::string Status() const { return mPage->txtUpdate->Text(); }
    /// Runs the worker, which must back up and succeed, and puts its one backup back; the backup's
    /// copy ("" when there is none).
    std::string RunAndRestore()
    {
        RunWorker();
        EXPECT_EQ(Status(), "OK to Plug In Your iPhone, iPod, or iPad");
        const QStringList made = backups(DataFolder());
        if (made.size() != 1) {
            ADD_FAILURE() << made.size() << " backups";
            return {};
        }
        const std::string copy = DataFolder() + "/Backup/" + made[0].toStdString() + "/iTunesPrefs.xml";
        EXPECT_TRUE(mApp->RestorePrefsFile(platform::FolderItem(copy)));
        return copy;
    }

    winMain* mPage = nullptr;
};

TEST_F(MainPage, LooksAsDesigned)
{
    ASSERT_NE(Open(), nullptr);
    MainWindowVMK& frame = MainWindowVMK::Instance();
    EXPECT_EQ(frame.Width(), 460);
    EXPECT_EQ(frame.Height(), 467);
    EXPECT_EQ(mPage->Title, "Corvane for iTunes v10.2 Release 1");
    EXPECT_EQ(mPage->txtUpdate->GetBounds(), (platform::ui::Bounds{0, 335, 460, 35}));
    EXPECT_EQ(mPage->txtUpdate->Text(), "Do Not Plug In Your iPhone, iPod, or iPad!");
    EXPECT_EQ(mPage->txtUpdate->TextSize(), 17);
    EXPECT_TRUE(mPage->txtUpdate->Bold());
    EXPECT_EQ(mPage->StaticText6->GetBounds(), (platform::ui::Bounds{0, 437, 460, 20}));
    EXPECT_EQ(mPage->StaticText6->Text(), "Visit quorvin.example For More Great Software!");
    EXPECT_EQ(mPage->StaticText6->TextColor(), (platform::Color{0, 0, 255}));
    EXPECT_EQ(mPage->btnDisableAutoSync->GetBounds(), (platform::ui::Bounds{119, 381, 223, 44}));
    EXPECT_EQ(mPage->btnDisableAutoSync->Caption(), "Block iTunes Auto Sync Now!");
    EXPECT_EQ(mPage->s5->GetBounds(), (platform::ui::Bounds{70, 6, 320, 320}));
    EXPECT_EQ(mPage->s5->CurrentPicture(), stop_sign());

    // Hovering the link line underlines it; leaving takes the underline away.
    mPage->StaticText6_MouseEnter();
    EXPECT_TRUE(mPage->StaticText6->Underline());
    EXPECT_EQ(mPage->StaticText6->cursor().shape(), Qt::PointingHandCursor);
    mPage->StaticText6_MouseExit();
    EXPECT_FALSE(mPage->StaticText6->Underline());

    // The File menu is gone; the page's own menu stands in the bar while the page is on top.
    auto bar = MenuBar1::Instance();
    EXPECT_FALSE(bar->Child("FileMenu")->Visible());
    ASSERT_NE(bar->Child("ToolsMenu"), nullptr);
    ASSERT_NE(frame.MenuView(), nullptr);
    QAction* exportAction = frame.MenuView()->ActionFor("mnuExport");
    ASSERT_NE(exportAction, nullptr);
    EXPECT_TRUE(exportAction->isEnabled());
    corvane::test::SaveScreenshot(frame, "winMain");
}

TEST_F(MainPage, AFullRunBacksUpEndsITunesAndItsHelperAndSwitchesTheFlagOff)
{
    MakePrefs("on");
    ASSERT_NE(Open(), nullptr);
    const std::string before = ReadFile(PrefsPath());
    StandInProcess itunes("iTunes");
    StandInProcess helper("iTunesHelper");
    std::vector<std::string> statuses;
    mDialogs->WhileShown = [&](const corvane::test::ScriptedDialogs::Shown&) { statuses.push_back(Status()); };
    mDialogs->Press(DialogAnswer::Action);
    RunWorker();

    ASSERT_EQ(mDialogs->All().size(), 1u);
    EXPECT_EQ(mDialogs->All()[0].Text, "Corvane needs to close iTunes to continue.");
    EXPECT_EQ(statuses, (std::vector<std::string>{"Closing iTunes"}));
    EXPECT_EQ(Status(), "OK to Plug In Your iPhone, iPod, or iPad");
    EXPECT_TRUE(mPage->btnDisableAutoSync->Enabled());
    EXPECT_EQ(mPage->s5->CurrentPicture(), Check());
    EXPECT_FALSE(itunes.IsAlive());
    EXPECT_FALSE(helper.IsAlive());
    corvane::test::SaveScreenshot(MainWindowVMK::Instance(), "winMain-done");

    // One backup, named by the file date-time, holding the preference file as it was.
    const QStringList items = backups(DataFolder());
    ASSERT_EQ(items.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d$")).match(items[0]).hasMatch())
        << items[0].toStdString();
    const std::string copy = DataFolder() + "/Backup/" + items[0].toStdString() + "/iTunesPrefs.xml";
    EXPECT_EQ(ReadFile(copy), before);
    EXPECT_EQ(flagOf(copy), "A");
    EXPECT_EQ(flagOf(PrefsPath()), "E");

    // The worker's own line first, then the steps of the iTunes object in their order.
    std::vector<std::string> steps;
    for (const auto& line : LogLines()) {
        if (line.rfind("Waiting For ", 0) != 0)
            steps.push_back(line);
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"Version Information  iTunes: 10.3 Expected: 10.3", "iTunes Is Running",
                                               "Stop Auto Run", "Stop Auto Sync"}));
}

TEST_F(MainPage, WithTheFlagOffALaterRunMakesNoBackupAndEndsDone)
{
    MakePrefs("off");
    ASSERT_NE(Open(), nullptr);
    const std::string before = ReadFile(PrefsPath());
    // The first run backs up even with the flag off, since no backup exists yet.
    RunWorker();
    EXPECT_EQ(backups(DataFolder()).size(), 1);
    RunWorker();
    EXPECT_EQ(backups(DataFolder()).size(), 1);
    EXPECT_EQ(Status(), "OK to Plug In Your iPhone, iPod, or iPad");
    EXPECT_EQ(ReadFile(PrefsPath()), before);
    const auto lines = LogLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Auto Sync Is Not Enabled"), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Auto Run Is Not Enabled"), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "iTunes Is Not Running"), 2);
    EXPECT_TRUE(mDialogs->All().empty());
}

TEST_F(MainPage, WithTheFlagOnALaterRunMakesAnotherBackup)
{
    MakePrefs("off");
    ASSERT_NE(Open(), nullptr);
    RunWorker();
    const QStringList first = backups(DataFolder());
    ASSERT_EQ(first.size(), 1);

    // iTunes has switched automatic sync on again since (and written its file in binary form).
    MakePrefs("on");
    const std::string on = mHome.Sub("on.plist");
    corvane::test::WriteFile(on, ReadFile(PrefsPath()));
    RunWorker();
    EXPECT_EQ(Status(), "OK to Plug In Your iPhone, iPod, or iPad");
    const std::string added = newBackup(first, backups(DataFolder()));
    ASSERT_FALSE(added.empty()) << "no second backup";
    const std::string copy = DataFolder() + "/Backup/" + added + "/iTunesPrefs.xml";
    EXPECT_TRUE(corvane::test::SamePlist(copy, on)) << "the backup holds the file as it was";
    EXPECT_EQ(flagOf(copy), "A");
    EXPECT_EQ(flagOf(PrefsPath()), "E");
}

// A preference file that exists but whose flag cannot be read may still have automatic sync on: the
// run must never end in "OK to Plug In". It fails with its message, leaves the file byte for byte
// and, since the flag may be on, backs it up although a backup exists. What the flag's place holds
// decides only where the file is read: no file, no key or another letter still end done.
TEST_F(MainPage, AFlagThatCannotBeReadIsNeverReportedOff)
{
    ASSERT_NE(Open(), nullptr);
    const std::string scratch = mHome.Sub("made.plist");
    const std::string binaryOnPath = mHome.Sub("binary-on.plist");
    const std::string binaryOn = madePrefs(binaryOnPath, {"--format", "binary", "--flag", "on"});
    const std::string withControlCharacter = madeByPython(scratch, R"PY(
import plistlib, sys
p = plistlib.load(open(sys.argv[2], "rb"))
p["Device Name"] = "Pad\x01"
open(sys.argv[1], "wb").write(plistlib.dumps(p, fmt=plistlib.FMT_BINARY, sort_keys=False))
)PY",
                                                          {binaryOnPath});
    const std::string randomBytes = madeByPython(scratch, R"PY(
import random, sys
open(sys.argv[1], "wb").write(random.Random(11).randbytes(20000))
)PY");
    const std::string xmlOn = madePrefs(scratch, {"--format", "xml", "--flag", "on"});
    const std::string xmlTooShort = madePrefs(scratch, {"--format", "xml", "--flag", "on", "--pref-length", "1000"});
    std::string xmlEmptyData = xmlOn;
    {
        const size_t key = xmlOn.find("<key>pref:130:Preferences</key>");
        const size_t start = xmlOn.find("<data>", key) + 6;
        xmlEmptyData.erase(start, xmlOn.find("</data>", start) - start);
    }
    const std::string xmlOther = madePrefs(scratch, {"--format", "xml", "--flag", "other"});
    const std::string xmlNoKey = madePrefs(scratch, {"--format", "xml", "--flag", "none"});

    enum class Means { None, ReadOnlyFolder, FullDisk };
    struct Case {
        const char* what;
        std::optional<std::string> bytes; // none: no preference file
        Means means;
        bool unreadable;
    };
    const Case cases[] = {
#if defined(__linux__)
        {"binary, its folder read-only", binaryOn, Means::ReadOnlyFolder, true},
        {"binary, the disk fills during the rewrite", binaryOn, Means::FullDisk, true},
#endif
        {"binary holding a text that XML cannot carry", withControlCharacter, Means::None, true},
        {"binary cut short", binaryOn.substr(0, binaryOn.size() / 2), Means::None, true},
        {"random bytes", randomBytes, Means::None, true},
        {"empty", std::string(), Means::None, true},
        {"XML whose data text is too short", xmlTooShort, Means::None, true},
        {"XML whose data element is empty", xmlEmptyData, Means::None, true},
        {"XML with another letter at the place", xmlOther, Means::None, false},
        {"XML without the key", xmlNoKey, Means::None, false},
        {"no preference file", std::nullopt, Means::None, false},
    };
    // An earlier run's backup: from now on a flag that reads off is not backed up.
    corvane::test::WriteFile(DataFolder() + "/Backup/2011-06-10 14.23.05/iTunesPrefs.xml", binaryOn);
    const QString prefsFolder = QString::fromStdString(mHome.Sub(".config"));
    size_t failures = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(QString::fromStdString(PrefsPath()));
#if defined(__linux__)
        std::optional<corvane::test::SmallFilesystem> fullDisk;
        if (c.means == Means::FullDisk) {
            // Room for the file and one page more: the XML form is larger by several pages.
            const size_t page = 4096;
            fullDisk.emplace(prefsFolder, (c.bytes->size() + page - 1) / page * page + page);
            ASSERT_TRUE(fullDisk->IsMounted());
        }
#endif
        if (c.bytes)
            corvane::test::WriteFile(PrefsPath(), *c.bytes);
#if defined(__linux__)
        std::optional<corvane::test::ReadOnlyMount> readOnly;
        if (c.means == Means::ReadOnlyFolder) {
            readOnly.emplace(prefsFolder);
            ASSERT_TRUE(readOnly->IsMounted());
        }
#endif
        const QStringList before = backups(DataFolder());
        RunWorker();

        const std::string added = newBackup(before, backups(DataFolder()));
        if (c.unreadable) {
            ++failures;
            ASSERT_EQ(mDialogs->Messages().size(), failures);
            EXPECT_EQ(mDialogs->Messages().back(), std::string("Cannot Stop iTunes Auto Sync.") + kContact);
            EXPECT_EQ(Status(), "Do Not Plug In Your iPhone, iPod, or iPad");
            EXPECT_EQ(mPage->s5->CurrentPicture(), stop_sign());
            ASSERT_FALSE(added.empty()) << "the file was not backed up";
            EXPECT_EQ(ReadFile(DataFolder() + "/Backup/" + added + "/iTunesPrefs.xml"), *c.bytes);
        } else {
            EXPECT_EQ(mDialogs->Messages().size(), failures);
            EXPECT_EQ(Status(), "OK to Plug In Your iPhone, iPod, or iPad");
            EXPECT_EQ(mPage->s5->CurrentPicture(), Check());
            EXPECT_TRUE(added.empty()) << "backed up: " << added;
        }
        EXPECT_TRUE(mPage->btnDisableAutoSync->Enabled());
        if (c.bytes)
            EXPECT_EQ(ReadFile(PrefsPath()), *c.bytes) << "the preference file was changed";
        else
            EXPECT_FALSE(QFile::exists(QString::fromStdString(PrefsPath())));
    }
    const auto lines = LogLines();
    EXPECT_EQ(static_cast<size_t>(std::count(lines.begin(), lines.end(), "Auto Sync Cannot Be Read")), failures);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Stop Auto Sync"), 0);
}

#if defined(__linux__)
// A preference file that the user may not write is never replaced, and a disk that fails to read it
// or the new backup is a failure like any other: the run ends in its message and the idle look, the
// file stays byte for byte with its mode, and the program goes on (no unexpected-error window).
TEST_F(MainPage, APreferenceFileThatCannotBeWrittenOrReadEndsInTheMessageAndStaysAsItWas)
{
    enum class Means { NotWritable, ReadsFail, BackupReadsFail };
    struct Case {
        const char* what;
        const char* format;
        Means means;
        bool backedUp;
    };
    const Case cases[] = {
        // The start leaves it binary, so its flag cannot be read; it may be on, so it is backed up.
        {"binary, mode 0444", "binary", Means::NotWritable, true},
        {"XML with the flag on, mode 0444", "xml", Means::NotWritable, true},
        {"XML, its reads fail", "xml", Means::ReadsFail, false},
        {"XML, the reads of its new backup fail", "xml", Means::BackupReadsFail, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(QString::fromStdString(DataFolder() + "/Backup")).removeRecursively();
        const std::string bytes = madePrefs(mHome.Sub("made.plist"), {"--format", c.format, "--flag", "on"});
        corvane::test::WriteFile(PrefsPath(), bytes);
        const mode_t mode = c.means == Means::NotWritable ? 0444 : 0644;
        ASSERT_EQ(chmod(PrefsPath().c_str(), mode), 0);
        {
            // Root's override of permissions put aside from the start, as for any user.
            std::optional<corvane::test::DroppedPrivileges> asAnyUser;
            if (c.means == Means::NotWritable)
                asAnyUser.emplace();
            ASSERT_NE(Open(), nullptr);
            EXPECT_EQ(ReadFile(PrefsPath()), bytes) << "changed at the start";
            std::optional<corvane::test::FailingReads> failing;
            if (c.means == Means::ReadsFail)
                failing.emplace(PrefsPath());
            if (c.means == Means::BackupReadsFail)
                failing.emplace([](std::string_view path) { return path.ends_with("/iTunesPrefs.xml"); });
            RunWorker();
            if (failing) {
                EXPECT_GT(failing->Failures(), 0u);
            }
        }
        EXPECT_EQ(mDialogs->Messages(), std::vector<std::string>{std::string("Cannot Stop iTunes Auto Sync.") + kContact});
        EXPECT_EQ(Status(), "Do Not Plug In Your iPhone, iPod, or iPad");
        EXPECT_EQ(mPage->s5->CurrentPicture(), stop_sign());
        EXPECT_TRUE(mPage->btnDisableAutoSync->Enabled());
        EXPECT_TRUE(mFeedbackShown.empty()) << "the unexpected-error window";
        EXPECT_EQ(ReadFile(PrefsPath()), bytes) << "the preference file was changed";
        struct stat st {};
        ASSERT_EQ(stat(PrefsPath().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        const QStringList made = backups(DataFolder());
        if (c.backedUp) {
            ASSERT_EQ(made.size(), 1);
            EXPECT_EQ(ReadFile(DataFolder() + "/Backup/" + made[0].toStdString() + "/iTunesPrefs.xml"), bytes);
        } else {
            EXPECT_TRUE(made.isEmpty()) << made.join(QStringLiteral(", ")).toStdString();
        }
        TearDown();
        mDialogs.reset(); // the old one goes first: it puts back what it replaced
        mDialogs = std::make_unique<corvane::test::ScriptedDialogs>();
        mFeedbackShown.clear();
        SetUp();
    }
}
#endif

#if defined(__linux__)
// Everything of ours that the program leaves below `folder` under a temporary item's name.
std::vector<std::string> temporaryItemsBelow(const std::string& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(".corvane-temp-"))
            found.push_back(entry.path().string());
    }
    return found;
}

// On a home whose disk gives no lock (an NFS server without its lock manager) the program works
// as anywhere: the start's conversion, the backup, the flag, a restore and a Prefs save all work,
// and nothing of theirs is left behind.
TEST_F(MainPage, OnADiskWithoutLocksEveryWriteWorksAndLeavesNothingBehind)
{
    MakePrefs("on");
    corvane::test::FailingLocks noLocks(mHome.Path());
    // The agreement of the earlier run is a Prefs save.
    ASSERT_NE(Open(), nullptr);
    const std::string before = ReadFile(PrefsPath());
    EXPECT_EQ(before.rfind("<?xml", 0), 0u) << "the start did not convert the preference file";
    RunWorker();
    EXPECT_EQ(Status(), "OK to Plug In Your iPhone, iPod, or iPad");
    EXPECT_TRUE(mDialogs->Messages().empty());
    EXPECT_EQ(flagOf(PrefsPath()), "E");
    const QStringList made = backups(DataFolder());
    ASSERT_EQ(made.size(), 1);
    const std::string copy = DataFolder() + "/Backup/" + made[0].toStdString() + "/iTunesPrefs.xml";
    EXPECT_EQ(ReadFile(copy), before);
    EXPECT_TRUE(mApp->RestorePrefsFile(platform::FolderItem(copy)));
    EXPECT_EQ(ReadFile(PrefsPath()), before);
    EXPECT_TRUE(VMKPrefs::MarkFeedbackSent());
    EXPECT_GT(noLocks.Refusals(), 0u);
    EXPECT_EQ(temporaryItemsBelow(mHome.Path()), std::vector<std::string>{});
}

// Every rename of the run into place, and every folder it makes, is synced into its folder, so a
// power cut cannot take a backup back while the flag it guards stays off. A folder whose sync fails
// fails the write that needed it, as any failed write does.
TEST_F(MainPage, EveryWriteOfTheRunIsSyncedAndAFailedSyncIsAFailedWrite)
{
    MakePrefs("on");
    MakeLibrary();
    std::optional<corvane::test::FolderSyncs> syncs(std::in_place, mHome.Path());
    StartPastTheLicence();
    ASSERT_NE(mPage = WaitForTop<winMain>(), nullptr);
    const std::string copy = RunAndRestore();
    ASSERT_FALSE(HasFailure());
    std::vector<std::string> unsynced, changes;
    for (const auto& c : syncs->Unsynced())
        unsynced.push_back(c.What + " " + c.Path);
    for (const auto& c : syncs->Changes())
        changes.push_back(c.What + " " + c.Path);
    EXPECT_EQ(unsynced, std::vector<std::string>{});
    for (const std::string& expected : {"mkdir " + DataFolder(), "mkdir " + DataFolder() + "/Backup",
                                        "rename " + PrefsPath(), "rename " + copy.substr(0, copy.rfind('/'))})
        EXPECT_NE(std::find(changes.begin(), changes.end(), expected), changes.end()) << expected;

    // The flag is on again after the restore; the run backs the file up before it touches it.
    struct Case {
        const char* what;
        std::string folder;
        bool backedUp;
        const char* flag;
    };
    const Case cases[] = {
        {"the Backup folder's sync fails", DataFolder() + "/Backup", false, "A"},
        {"the preference folder's sync fails", mHome.Sub(".config"), true, "E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakePrefs("on");
        syncs.emplace(mHome.Path());
        syncs->FailSyncsOf(c.folder);
        const QStringList before = backups(DataFolder());
        RunWorker();
        EXPECT_GT(syncs->FailedSyncs(), 0u);
        ASSERT_FALSE(mDialogs->Messages().empty());
        EXPECT_EQ(mDialogs->Messages().back(), std::string("Cannot Stop iTunes Auto Sync.") + kContact);
        EXPECT_EQ(Status(), "Do Not Plug In Your iPhone, iPod, or iPad");
        EXPECT_EQ(newBackup(before, backups(DataFolder())).empty(), !c.backedUp);
        // A flag written whose rename may not last is reported as not written, though it reads off.
        EXPECT_EQ(flagOf(PrefsPath()), c.flag);
        EXPECT_EQ(temporaryItemsBelow(mHome.Path()), std::vector<std::string>{});
    }
    EXPECT_EQ(mDialogs->Messages().size(), 2u);
    // A restore whose rename may not last is no restore either.
    EXPECT_FALSE(mApp->RestorePrefsFile(platform::FolderItem(copy)));
    const auto lines = LogLines();
    EXPECT_EQ(lines.back(), "Selected Backup File Not Restored.  Error 106");
}

// Only a flag that reads back off after its write counts as switched off: a file that can no longer
// be read then may hold anything.
TEST_F(MainPage, AFlagWriteCountsOnlyWhenTheFileReadsBackOff)
{
    MakePrefs("on");
    ASSERT_NE(Open(), nullptr);
    struct stat original {};
    ASSERT_EQ(stat(PrefsPath().c_str(), &original), 0);
    // The disk fails to read the file that the flag write has put in place of the old one.
    const std::string prefs = PrefsPath();
    corvane::test::FailingReads failing([&](std::string_view path) {
        struct stat now {};
        return path == prefs && stat(prefs.c_str(), &now) == 0 && now.st_ino != original.st_ino;
    });
    RunWorker();
    EXPECT_GT(failing.Failures(), 0u);
    EXPECT_EQ(mDialogs->Messages(), std::vector<std::string>{std::string("Cannot Stop iTunes Auto Sync.") + kContact});
    EXPECT_EQ(Status(), "Do Not Plug In Your iPhone, iPod, or iPad");
    EXPECT_EQ(mPage->s5->CurrentPicture(), stop_sign());
}
#endif

TEST_F(MainPage, FailuresEndTheRunWithTheirMessageAndTheIdleLook)
{
    MakePrefs("on");
    ASSERT_NE(Open(), nullptr);
    const std::string before = ReadFile(PrefsPath());
    {
        // Cancel in the close dialog.
        StandInProcess itunes("iTunes");
        mDialogs->Press(DialogAnswer::Cancel);
        RunWorker();
        EXPECT_TRUE(itunes.IsAlive());
    }
    // The stand-ins below never end: the program's wait for them runs out.
    SetProcessWaitSeconds(3);
    {
        // iTunes ignores the request to end.
        StandInProcess itunes("iTunes", true);
        mDialogs->Press(DialogAnswer::Action);
        RunWorker();
        EXPECT_TRUE(itunes.IsAlive());
    }
    {
        // The helper ignores it.
        StandInProcess helper("iTunesHelper", true);
        RunWorker();
        EXPECT_TRUE(helper.IsAlive());
    }
    EXPECT_EQ(mDialogs->Messages(),
              (std::vector<std::string>{std::string("Cannot Close iTunes.") + kContact,
                                        std::string("Cannot Close iTunes.") + kContact,
                                        std::string("Cannot Stop iTunes Auto Run.") + kContact}));
    EXPECT_EQ(Status(), "Do Not Plug In Your iPhone, iPod, or iPad");
    EXPECT_TRUE(mPage->btnDisableAutoSync->Enabled());
    EXPECT_EQ(mPage->s5->CurrentPicture(), stop_sign());
    corvane::test::SaveScreenshot(MainWindowVMK::Instance(), "winMain-failed");
    EXPECT_TRUE(backups(DataFolder()).isEmpty());
    EXPECT_EQ(ReadFile(PrefsPath()), before);
}

TEST_F(MainPage, ABackupThatCannotBeMadeLeavesTheFlagOn)
{
    MakePrefs("on");
    ASSERT_NE(Open(), nullptr);
    // The Backup folder has become a file: no backup can go into it.
    const QString backup = QString::fromStdString(DataFolder() + "/Backup");
    ASSERT_TRUE(QDir(backup).removeRecursively());
    corvane::test::WriteFile(backup.toStdString(), "not a folder");
    RunWorker();
    EXPECT_EQ(mDialogs->Messages(), (std::vector<std::string>{std::string("Cannot Stop iTunes Auto Sync.") + kContact}));
    EXPECT_EQ(flagOf(PrefsPath()), "A");
    const auto lines = LogLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Stop Auto Sync"), 0);
}

TEST_F(MainPage, AnotherITunesVersionIsRefusedAtOnce)
{
    MakePrefs("on");
    ASSERT_NE(Open("10.2"), nullptr);
    StandInProcess itunes("iTunes");
    RunWorker();
    EXPECT_EQ(mDialogs->Messages(),
              (std::vector<std::string>{"This program is designed to only work with version 10.3 of iTunes.\n"
                                        "You are using version 10.2 of iTunes.\n"
                                        "Please visit www.quorvin.example/corvane to download a compatible version."}));
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"Version Information  iTunes: 10.2 Expected: 10.3"}));
    EXPECT_TRUE(itunes.IsAlive());
    EXPECT_EQ(Status(), "Do Not Plug In Your iPhone, iPod, or iPad");
}

TEST_F(MainPage, ALibraryVersionWithLineBreaksIsLoggedAsOneLine)
{
    // A library whose version text would forge a line of the log if written as it is.
    ASSERT_NE(Open("10.2\r\n2011-06-10 14:23:05 Stop Auto Sync"), nullptr);
    RunWorker();
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{
                  "Version Information  iTunes: 10.2\\r\\n2011-06-10 14:23:05 Stop Auto Sync Expected: 10.3"}));
    ASSERT_EQ(mDialogs->Messages().size(), 1u);
    EXPECT_NE(mDialogs->Messages()[0].find("You are using version 10.2\r\n2011-06-10 14:23:05 Stop Auto Sync of iTunes."),
              std::string::npos)
        << "the message box shows the text as it is";
}

TEST_F(MainPage, TheLogExportPacksTheLogsOntoTheDesktopAndSaysWhetherItWorked)
{
    ASSERT_NE(Open(), nullptr);
    RunWorker(); // writes the log
    MainWindowVMK& frame = MainWindowVMK::Instance();
    ASSERT_TRUE(frame.HandleMenuCommand("mnuExport"));
    const QStringList zips = QDir(QString::fromStdString(mHome.Sub("Desktop"))).entryList({QStringLiteral("*.zip")});
    ASSERT_EQ(zips.size(), 1);
    const std::string name = zips[0].toStdString();
    EXPECT_TRUE(name.starts_with("Corvane ") && name.ends_with(" Log.zip")) << name;
    const auto listing = corvane::test::ReadZipWithPython(mHome.Sub("Desktop/" + name));
    ASSERT_TRUE(listing.Ok) << listing.Error;
    EXPECT_EQ(listing.Comment, "global comment");
    ASSERT_EQ(listing.Entries.size(), 1u);
    EXPECT_TRUE(listing.Entries[0].Name.starts_with("Logs/")) << listing.Entries[0].Name;
    ASSERT_EQ(mDialogs->Messages().size(), 1u);
    EXPECT_EQ(mDialogs->Messages()[0], "The log file " + name + " has been created on your desktop.");

    // A desktop that cannot take the archive: the failure is said, not a success.
    ASSERT_TRUE(QDir(QString::fromStdString(mHome.Sub("Desktop"))).removeRecursively());
    corvane::test::WriteFile(mHome.Sub("Desktop"), "not a folder");
    ASSERT_TRUE(frame.HandleMenuCommand("mnuExport"));
    ASSERT_EQ(mDialogs->Messages().size(), 2u);
    EXPECT_TRUE(mDialogs->Messages()[1].find(" could not be created on your desktop.") != std::string::npos)
        << mDialogs->Messages()[1];
    EXPECT_TRUE(mDialogs->Messages()[1].ends_with(kContact));
}

TEST_F(MainPage, ThePageMenuIsThereOnlyWhileThePageIsOnTop)
{
    ASSERT_NE(Open(), nullptr);
    auto bar = MenuBar1::Instance();
    ASSERT_NE(bar->Child("ToolsMenu"), nullptr);
    auto* other = new HelperWindowVMK();
    other->Apply({.Width = 300, .Height = 200});
    other->Show(true);
    EXPECT_EQ(bar->Child("ToolsMenu"), nullptr);
    EXPECT_FALSE(MainWindowVMK::Instance().HandleMenuCommand("mnuExport"));
    other->Close();
    EXPECT_NE(bar->Child("ToolsMenu"), nullptr);
    EXPECT_EQ(MainWindowVMK::Instance().Title(), "Corvane for iTunes v10.2 Release 1");
}

} // namespace

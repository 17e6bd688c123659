// Backups of the iTunes preference file are whole or absent. A backup made by a real process that
// the kernel ends part-way through the copy leaves nothing that the restore page lists or that
// counts as a backup, and the program's next start removes what was left, and only that. Another
// copy of the program that is still writing loses nothing to this copy's start, whatever point
// either has reached.
#include "app/PrefsBackup.h"
#include "app/winBackup.h"
#include "app/winMain.h"
#include "frame/DateHelper.h"
#include "platform/ui/Listbox.h"
#include "platform/ui/PushButton.h"
#include "platform/ui/StaticText.h"

#include "tests/app/ProgramFixture.h"
#include "tests/support/EventLoop.h"
#include "tests/support/Fixtures.h"

#include <QDir>
#include <QFile>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

extern char** environ;

namespace {

using corvane::test::ReadFile;
using corvane::test::WriteFile;

using Names = std::vector<std::string>;

Names entries(const std::string& folder)
{
    Names names;
    for (const QString& name : QDir(QString::fromStdString(folder))
                                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                              QDir::Name))
        names.push_back(name.toStdString());
    return names;
}

// Runs interrupted_backup; the signal that ended it, or 0 when it exited by itself.
int runInterruptedBackup(const std::string& backups, const std::string& prefs, size_t limit)
{
    std::vector<std::string> args{INTERRUPTED_BACKUP, backups, prefs, std::to_string(limit)};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
        return 0;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

#if defined(__linux__)
// Another copy of the program (held_copy), stopped at a known point of its work until Finish.
class HeldCopy {
public:
    explicit HeldCopy(std::vector<std::string> args)
    {
        args.insert(args.begin(), HELD_COPY);
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&mPid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            ADD_FAILURE() << "cannot start " << argv[0];
            mPid = 0;
            return;
        }
        int status = 0;
        if (waitpid(mPid, &status, WUNTRACED) != mPid || !WIFSTOPPED(status)) {
            ADD_FAILURE() << "the other copy ended before its stop: status " << status;
            mPid = 0;
        }
    }
    ~HeldCopy()
    {
        if (mPid != 0)
            Kill();
    }
    HeldCopy(const HeldCopy&) = delete;
    HeldCopy& operator=(const HeldCopy&) = delete;

    bool Stopped() const { return mPid != 0; }
    /// Lets it go on to its end; its exit code, or -1 when it did not exit by itself.
    int Finish()
    {
        if (mPid == 0)
            return -1;
        kill(mPid, SIGCONT);
        int status = 0;
        waitpid(mPid, &status, 0);
        mPid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    /// Ends it as kill -9 does, wherever it stands.
    void Kill()
    {
        kill(mPid, SIGKILL);
        waitpid(mPid, nullptr, 0);
        mPid = 0;
    }

private:
    pid_t mPid = 0;
};
#endif

class Backups : public corvane::test::ProgramFixture {
protected:
    std::string BackupFolder() const { return DataFolder() + "/Backup"; }
    winMain* StartProgram()
    {
        MakeLibrary();
        StartPastTheLicence();
        return WaitForTop<winMain>();
    }
    /// The rows of a restore page opened from the main page's menu; the page is closed again.
    std::vector<std::string> ListedBackups()
    {
        std::vector<std::string> rows;
        EXPECT_TRUE(MainWindowVMK::Instance().HandleMenuCommand("mnuRestore"));
        auto* page = Top<winBackup>();
        if (!page) {
            ADD_FAILURE() << "no restore page";
            return rows;
        }
        // The page's own thread adds the rows once the event loop runs.
        EXPECT_TRUE(corvane::test::RunEventLoopUntil([page] { return !page->Filling(); }));
        for (int i = 0; i < page->lstBackup->ListCount(); ++i)
            rows.push_back(page->lstBackup->Cell(i, 0));
        page->PushButton1->Press();
        return rows;
    }
    /// The backups in the Backup folder: its date-named folders, each holding the copy.
    std::vector<std::string> Copies() const
    {
        std::vector<std::string> copies;
        for (const std::string& name : entries(BackupFolder())) {
            EXPECT_TRUE(DateHelper::StringToDate(name)) << "not a backup: " << name;
            copies.push_back(ReadFile(BackupFolder() + "/" + name + "/iTunesPrefs.xml"));
        }
        return copies;
    }
    /// Ends the program and readies the fixture for another start in the same home.
    void Restart()
    {
        TearDown();
        mDialogs.reset(); // the old one goes first: it puts back what it replaced
        mDialogs = std::make_unique<corvane::test::ScriptedDialogs>();
        SetUp();
    }
};

TEST_F(Backups, ABackupEndedPartWayLeavesNothingListedAndTheNextRunStartsAfresh)
{
    MakePrefs("off");
    const std::string prefs = ReadFile(PrefsPath());
    ASSERT_GT(prefs.size(), 8192u);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(BackupFolder())));
    // Ended by the kernel once the copy passes 4,096 bytes.
    ASSERT_EQ(runInterruptedBackup(BackupFolder(), PrefsPath(), 4096), SIGXFSZ);
    const Names left = entries(BackupFolder());
    ASSERT_EQ(left.size(), 1u) << "the unfinished backup";
    EXPECT_FALSE(DateHelper::StringToDate(left[0])) << left[0] << " reads as a backup's date";
    // What the same end left in earlier versions: a date-named folder with only the copy's
    // temporary file, or with nothing at all.
    WriteFile(BackupFolder() + "/2011-06-10 14.23.05/iTunesPrefs.xml.Ab12Cd", prefs.substr(0, 4096));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(BackupFolder() + "/2011-06-10 14.23.06")));

    winMain* page = StartProgram();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(entries(BackupFolder()), Names());
    EXPECT_EQ(ListedBackups(), Names());

    // As after a first start: the run backs up although the flag is off.
    page->btnDisableAutoSync->Press();
    ASSERT_TRUE(corvane::test::RunEventLoopUntil(
        [page] { return page->Thread1.State() == platform::Thread::States::NotRunning; }));
    EXPECT_EQ(page->txtUpdate->Text(), "OK to Plug In Your iPhone, iPod, or iPad");
    const Names made = entries(BackupFolder());
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(ReadFile(BackupFolder() + "/" + made[0] + "/iTunesPrefs.xml"), ReadFile(PrefsPath()));
    EXPECT_EQ(ListedBackups().size(), 1u);
    const auto lines = LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Auto Sync Is Not Enabled"), lines.end());
}

// A backup's copy, and a preference file put back from it where none was left, may be read by no
// one who may not read the file itself: they keep its read and write bits, whatever the umask gives.
TEST_F(Backups, ACopyGrantsNoMoreThanItsFile)
{
    MakePrefs("on");
    ASSERT_NE(StartProgram(), nullptr);
    // The file's mode, and the copy's: its read and write bits, never a program, let alone a set-id one.
    const std::pair<mode_t, mode_t> modes[] = {{0600, 0600}, {0640, 0640}, {0644, 0644}, {04755, 0644}, {02770, 0660}};
    for (const auto& [mode, copied] : modes) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(PrefsPath().c_str(), mode), 0);
        // One backup at a time, so that the next needs no new second for its name.
        ASSERT_TRUE(QDir(QString::fromStdString(BackupFolder())).removeRecursively());
        ASSERT_TRUE(PrefsBackup::Make(platform::FolderItem(BackupFolder()), platform::FolderItem(PrefsPath()),
                                      [](int) {}));
        const Names made = entries(BackupFolder());
        ASSERT_EQ(made.size(), 1u);
        const std::string copy = BackupFolder() + "/" + made[0] + "/iTunesPrefs.xml";
        struct stat st {};
        ASSERT_EQ(stat(copy.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, copied) << "the copy";

        // A copy with the file's whole mode, as an earlier version made it, put back where none is left.
        ASSERT_EQ(chmod(copy.c_str(), mode), 0);
        ASSERT_EQ(unlink(PrefsPath().c_str()), 0);
        ASSERT_TRUE(mApp->RestorePrefsFile(platform::FolderItem(copy)));
        ASSERT_EQ(stat(PrefsPath().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, copied) << "the preference file put back";
        EXPECT_EQ(ReadFile(PrefsPath()), ReadFile(copy));
    }
}

TEST_F(Backups, StartUpRemovesWhatUnfinishedWritesLeftAndNothingElse)
{
    MakePrefs("on");
    const std::string backup = BackupFolder() + "/";
    const std::string prefsFolder = mHome.Sub(".config/");
    // Left by unfinished writes, of this version and of earlier ones.
    WriteFile(backup + ".corvane-temp-Q1w2E3/iTunesPrefs.xml", "part of a copy");
    WriteFile(backup + ".corvane-temp-Q1w2E4", "part of a file");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(backup + "2011-06-10 14.23.06")));
    WriteFile(backup + "2011-06-10 14.23.07/iTunesPrefs.xml.Ab12Cd", "part of a copy");
    WriteFile(DataFolder() + "/.corvane-temp-Pr3fs0", "part of Prefs");
    WriteFile(prefsFolder + ".corvane-temp-1Tunes", "part of the preference file");
    // There we only ever make files: a folder of that name is some other program's.
    WriteFile(prefsFolder + ".corvane-temp-Us3rDr/kept.txt", "another program's");
    // Backups, the user's files, and other programs' files that look alike.
    WriteFile(backup + "2011-06-10 14.23.05/iTunesPrefs.xml", "a backup");
    WriteFile(backup + "2011-06-10 14.23.08/notes.txt", "the user's");
    WriteFile(backup + "2011-06-10 14.23.09/iTunesPrefs.xml", "a backup");
    WriteFile(backup + "2011-06-10 14.23.09/iTunesPrefs.xml.Zz99Yy", "beside a backup");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(backup + "2011-06-10 14.23.10/inner")));
    WriteFile(backup + "2011-06-10 14.23.11", "a file named like a backup");
    WriteFile(backup + ".DS_Store", "the file browser's");
    WriteFile(backup + ".corvane-temp-abc", "too short a name");
    WriteFile(prefsFolder + "com.apple.iTunes.plist.AbC123", "another program's");
    WriteFile(prefsFolder + "other.plist", "another program's");
    WriteFile(DataFolder() + "/Prefs.AbC123", "not ours");
    ASSERT_TRUE(QFile::link(QString::fromStdString(prefsFolder + "other.plist"),
                            QString::fromStdString(prefsFolder + ".corvane-temp-L1nk00")));

    ASSERT_NE(StartProgram(), nullptr);
    EXPECT_EQ(entries(BackupFolder()),
              (Names{".DS_Store", ".corvane-temp-abc", "2011-06-10 14.23.05", "2011-06-10 14.23.08",
                     "2011-06-10 14.23.09", "2011-06-10 14.23.10", "2011-06-10 14.23.11"}));
    EXPECT_EQ(entries(backup + "2011-06-10 14.23.09"), (Names{"iTunesPrefs.xml", "iTunesPrefs.xml.Zz99Yy"}));
    EXPECT_EQ(entries(backup + "2011-06-10 14.23.10"), Names{"inner"});
    EXPECT_EQ(entries(mHome.Sub(".config")), (Names{".corvane-temp-L1nk00", ".corvane-temp-Us3rDr", "com.apple.iTunes.plist",
                                                    "com.apple.iTunes.plist.AbC123", "other.plist"}));
    EXPECT_EQ(ReadFile(prefsFolder + ".corvane-temp-Us3rDr/kept.txt"), "another program's");
    EXPECT_EQ(ReadFile(prefsFolder + "other.plist"), "another program's");
    const Names data = entries(DataFolder());
    EXPECT_EQ(std::count(data.begin(), data.end(), ".corvane-temp-Pr3fs0"), 0);
    EXPECT_EQ(std::count(data.begin(), data.end(), "Prefs.AbC123"), 1);
}

#if defined(__linux__)
TEST_F(Backups, AnotherCopysBackupUnderWayIsLeftAloneByThisCopysStart)
{
    MakePrefs("on");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(BackupFolder())));
    // Held with its folder just made and locked, and with the checked copy in it just before it gets
    // its date: this start's clean-up runs meanwhile.
    size_t made = 0;
    Names copied;
    for (const char* point : {"locked", "named"}) {
        SCOPED_TRACE(point);
        copied.push_back(ReadFile(PrefsPath())); // binary at first, XML once a start has converted it
        HeldCopy other({"backup", BackupFolder(), PrefsPath(), point});
        ASSERT_TRUE(other.Stopped());
        ASSERT_NE(StartProgram(), nullptr);
        EXPECT_EQ(entries(BackupFolder()).size(), made + 1) << "the other copy's backup under way is gone";
        EXPECT_EQ(other.Finish(), 0) << "the other copy's backup failed";
        ++made;
        EXPECT_TRUE(Copies() == copied) << "the backups are not whole copies";
        EXPECT_EQ(ListedBackups().size(), made);
        Restart();
    }
}
#endif

#if defined(__linux__)
TEST_F(Backups, ABackupUnderWayOfACopyThatWasKilledIsRemovedAtTheNextStart)
{
    MakePrefs("on");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(BackupFolder())));
    HeldCopy other({"backup", BackupFolder(), PrefsPath(), "named"});
    ASSERT_TRUE(other.Stopped());
    other.Kill();
    ASSERT_EQ(entries(BackupFolder()).size(), 1u);
    ASSERT_NE(StartProgram(), nullptr);
    EXPECT_EQ(entries(BackupFolder()), Names());
}
#endif

#if defined(__linux__)
TEST_F(Backups, ACleanUpThatHasOpenedABackupUnderWayCannotReachIntoIt)
{
    MakePrefs("on");
    const std::string prefs = ReadFile(PrefsPath());
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(BackupFolder())));
    // The clean-up has the other copy's folder open and is about to take its lock. The writer ends
    // first (its backup now carries its date), or the clean-up goes on while the writer holds it.
    for (const bool writerFirst : {true, false}) {
        SCOPED_TRACE(writerFirst ? "the writer ends first" : "the clean-up goes on first");
        HeldCopy writer({"backup", BackupFolder(), PrefsPath(), writerFirst ? "locked" : "named"});
        ASSERT_TRUE(writer.Stopped());
        HeldCopy cleanUp({"cleanup", BackupFolder()});
        ASSERT_TRUE(cleanUp.Stopped());
        if (writerFirst) {
            EXPECT_EQ(writer.Finish(), 0);
            EXPECT_EQ(cleanUp.Finish(), 0);
        } else {
            EXPECT_EQ(cleanUp.Finish(), 0);
            EXPECT_EQ(writer.Finish(), 0);
        }
    }
    EXPECT_TRUE(Copies() == Names(2, prefs)) << "the backups are not whole copies";
    ASSERT_NE(StartProgram(), nullptr);
    EXPECT_EQ(ListedBackups().size(), 2u);
}
#endif

#if defined(__linux__)
TEST_F(Backups, AnotherCopysWriteOfThePreferenceFileIsLeftAloneByThisCopysStart)
{
    MakePrefs("on");
    const std::string written = mHome.Sub("written.plist");
    WriteFile(written, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict/></plist>\n");
    // Written through a named temporary file in the preference folder, as on a filesystem without
    // nameless files.
    HeldCopy other({"replace", PrefsPath(), written});
    ASSERT_TRUE(other.Stopped());
    ASSERT_NE(StartProgram(), nullptr);
    EXPECT_EQ(other.Finish(), 0) << "the other copy's write failed";
    EXPECT_TRUE(ReadFile(PrefsPath()) == ReadFile(written)) << "the other copy's content is not in place";
}
#endif

} // namespace

/*
 * Prepares, starts and takes down a run of the program inside the test process. SetUp installs
 * fresh settings that point at the test's own server; a test then makes the input files it needs,
 * adjusts the settings, and starts through Start or StartPastTheLicence. Settings, preferences and
 * the main window are shared by the whole process, so SetUp and TearDown both reset state that
 * would otherwise reach the next test. A timer runs alongside the event loop and answers feedback
 * windows, which are modal and would otherwise block the test.
 */
#include "tests/app/ProgramFixture.h"

#include "app/MenuBar1.h"
#include "app/winBackup.h"
#include "app/winMain.h"
#include "frame/AppHelper.h"
#include "frame/Settings.h"
#include "frame/VMKPrefs.h"
#include "itunes/iTunesSpecialFolder.h"
#include "platform/Dispatch.h"
#include "platform/ui/StaticText.h"
#include "services/ui/FeedbackWindowVMK.h"
#include "frame/ui/PushButtonCrossPlatform.h"

#include "tests/support/EventLoop.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Python.h"
#include "tests/support/TestApplication.h"

#include <QApplication>
#include <QDir>

#include <algorithm>

namespace corvane::test {

bool RunUntilTop(const std::function<bool()>& found, int ms) { return RunEventLoopUntil(found, ms); }

void ProgramFixture::SetUp()
{
    VMKPrefs::ResetForTesting();
    winMain::StepPauseMilliseconds = 50;
    winBackup::StepPauseMilliseconds = 50;
    mExecutable = MakeApplicationFolder(mAppDir, true);
    mTools.Add("sw_vers", "echo 10.6.8");
    // Built from the defaults, not from the current settings, so nothing an earlier test set
    // carries over. For the same reason SetServerPath and SetProcessWaitSeconds take effect only
    // when called after this.
    Settings s;
    s.ServerUrl = mPeer.Url("/rpc");
    s.UpdateCheckLimitSeconds = 20;
    // A stand-in that ends may take long on a busy machine; tests of one that never ends shorten it.
    s.ProcessWaitSeconds = kHangLimitMs / 1000;
    Settings::Install(s);
    if (const auto file = MenuBar1::Instance()->Child("FileMenu"))
        file->SetVisible(true);
    mWindowWatch.setInterval(10);
    // SetUp can run again on the same fixture when a test restarts the program. Without this, each
    // restart would add one more call per tick.
    QObject::disconnect(&mWindowWatch, nullptr, nullptr, nullptr);
    QObject::connect(&mWindowWatch, &QTimer::timeout, [this] { watchFeedbackWindows(); });
    mWindowWatch.start();
}

void ProgramFixture::watchFeedbackWindows()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = dynamic_cast<FeedbackWindowVMK*>(widget);
        // The list holds guarded pointers, which turn null when their window is destroyed, so a
        // new window at a reused address still counts as unseen.
        if (!window || !window->isVisible() || window->IsClosed()
            || std::find(mFeedbackSeen.begin(), mFeedbackSeen.end(), window) != mFeedbackSeen.end())
            continue;
        // Recorded before it is answered: the answer may run a nested event loop in which the
        // timer fires again, and the window must then be skipped.
        mFeedbackSeen.emplace_back(window);
        mFeedbackShown.push_back(window->txtMessage->Text());
        if (WhenFeedbackShown)
            WhenFeedbackShown(*window);
        else
            window->btnLater->Press();
    }
}

void ProgramFixture::TearDown()
{
    // The test's own answer may point into the test body, which has ended: the quit below gets
    // the plain "Ask Later".
    WhenFeedbackShown = nullptr;
    // Closing may bring up a feedback window, so the watch timer is left running here.
    if (MainWindowVMK::Exists())
        MainWindowVMK::Instance().Close();
    // Objects given to deleteLater normally wait for the event loop. They are destroyed now, while
    // the application object still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    mApp.reset();
    Settings::Install(Settings());
}

void ProgramFixture::MakeLibrary(const std::string& version)
{
    const std::string out = mHome.Sub("Music/iTunes/iTunes Library.xml");
    QDir().mkpath(QString::fromStdString(mHome.Sub("Music/iTunes")));
    const auto r = RunPythonScript(ToolPath("make_itunes_library.py"), {out, "--tracks", "40", "--version", version});
    // A failed ASSERT returns from this helper only; the calling test goes on with the failure
    // recorded.
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
}

void ProgramFixture::MakePrefs(const std::string& flag)
{
    QDir().mkpath(QString::fromStdString(mHome.Sub(".config")));
    const auto r = RunPythonScript(ToolPath("make_itunes_prefs.py"),
                                   {"prefs", PrefsPath(), "--format", "binary", "--flag", flag});
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
}

void ProgramFixture::SetProcessWaitSeconds(int seconds)
{
    // Copies the settings in force, so the server address and the other limits stay as they are.
    Settings s = Settings::Current();
    s.ProcessWaitSeconds = seconds;
    Settings::Install(s);
}

void ProgramFixture::SetServerPath(const std::string& path)
{
    Settings s = Settings::Current();
    s.ServerUrl = mPeer.Url(path);
    Settings::Install(s);
}

void ProgramFixture::Start(std::unique_ptr<class App> app)
{
    mApp = app ? std::move(app) : std::make_unique<class App>();
    // The executable and the menu handlers are set before the open event, which then finds both in
    // place.
    mApp->SetExecutableFile(platform::FolderItem(mExecutable));
    ApplicationAddMenuHandlers(*mApp);
    platform::GuardedDispatch([this] { mApp->Event_Open(); });
}

void ProgramFixture::StartPastTheLicence()
{
    // "Eula" is stored by the agreement of an earlier run.
    {
        // Lives only in this block, so it is gone before Start makes the real application object.
        class App agreeing;
        agreeing.SetExecutableFile(platform::FolderItem(mExecutable));
        // The same version text ends the folder name in DataFolder; the two have to change
        // together.
        agreeing.VersionNumber = "10.2 Release 1";
        ASSERT_TRUE(VMKPrefs::MarkEulaAgreed());
    }
    // Start is to find the agreement as stored, as a new process would, and not as left in memory
    // by the block above.
    VMKPrefs::ResetForTesting();
    Start();
}

std::string ProgramFixture::PrefsPath() const { return mHome.Sub(".config/com.apple.iTunes.plist"); }

std::string ProgramFixture::DataFolder() const { return mHome.Sub(".local/share/Corvane 10.2 Release 1"); }

std::vector<std::string> ProgramFixture::LogLines() const
{
    std::vector<std::string> lines;
    const QDir logs(QString::fromStdString(DataFolder() + "/Logs"));
    for (const QString& name : logs.entryList({QStringLiteral("* Corvane Log.txt")}, QDir::Files, QDir::Name)) {
        const std::string text = ReadFile(logs.filePath(name).toStdString());
        size_t start = 0;
        while (start < text.size()) {
            // A last line without a newline is kept, and a final newline adds no empty line:
            // "a\nb" and "a\nb\n" both give "a" and "b".
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            // "2011-06-10 14:23:05 " is 20 characters.
            const std::string line = text.substr(start, end - start);
            // The cut goes by length alone: "2011-06-10 14:23:05 Auto Sync Is Not Enabled" becomes
            // "Auto Sync Is Not Enabled", and a line under 20 characters stays whole.
            lines.push_back(line.size() >= 20 ? line.substr(20) : line);
            start = end + 1;
        }
    }
    return lines;
}

} // namespace corvane::test

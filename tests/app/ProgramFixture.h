#pragma once
// The whole program in the test process: a private home with an iTunes library and preference file
// made by the independent generators in tools/, the Python peer as the maker's server, a stub
// sw_vers naming Mac OS X 10.6.8 (so iTunes is ended with the real killall), and the program's own
// application object started as the framework starts it.

#include "app/App.h"
#include "frame/ui/HelperWindowVMK.h"
#include "frame/ui/MainWindowVMK.h"

#include "tests/support/EventLoop.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/StubTools.h"
#include "tests/support/TempHome.h"
#include "tests/support/XMLRPCPeer.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <functional>
#include <string>
#include <vector>

class FeedbackWindowVMK;

namespace corvane::test {

class ProgramFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// "iTunes Library.xml" in the music folder's "iTunes" folder, recording `version`.
    void MakeLibrary(const std::string& version = "10.3");
    /// The iTunes preference file in binary form with the flag on, off (or none).
    void MakePrefs(const std::string& flag = "on");
    /// The server's answer to the update check: "/rpc?..." options of the peer.
    void SetServerPath(const std::string& path);
    /// How long the program waits for a process to end or start: the hang limit unless a test of a
    /// process that never ends sets a short one.
    void SetProcessWaitSeconds(int seconds);

    /// Makes the application object (or takes `app`, a variant of the program's) and runs its Open
    /// as the framework does.
    void Start(std::unique_ptr<class App> app = nullptr);
    /// Runs the event loop until the frame's top page is of type P (false after `ms`).
    template <class P>
    P* WaitForTop(int ms = kHangLimitMs);
    template <class P>
    P* Top() const
    {
        return MainWindowVMK::Exists() ? dynamic_cast<P*>(MainWindowVMK::Instance().TopPage()) : nullptr;
    }
    /// Starts with "Eula" stored and waits for the page that follows the update check.
    void StartPastTheLicence();

    std::string PrefsPath() const;
    std::string DataFolder() const;
    /// The program log's lines, without their date-time prefix.
    std::vector<std::string> LogLines() const;

    /// Every feedback window that opens while the test runs (they are modal: at a quit, after an
    /// uncaught exception, from the Help menu) is recorded and handed to WhenFeedbackShown, which
    /// plays the user; without one, "Ask Later" is pressed.
    std::function<void(FeedbackWindowVMK&)> WhenFeedbackShown;
    /// The headlines of the feedback windows that opened, in order.
    std::vector<std::string> mFeedbackShown;

    TempHome mHome;
    StubTools mTools;
    XMLRPCPeer mPeer;
    QTemporaryDir mAppDir;
    std::string mExecutable;
    std::unique_ptr<ScriptedDialogs> mDialogs = std::make_unique<ScriptedDialogs>();
    std::unique_ptr<class App> mApp;

private:
    void watchFeedbackWindows();

    QTimer mWindowWatch;
    std::vector<QPointer<FeedbackWindowVMK>> mFeedbackSeen;
};

bool RunUntilTop(const std::function<bool()>& found, int ms);

template <class P>
P* ProgramFixture::WaitForTop(int ms)
{
    RunUntilTop([this] { return Top<P>() != nullptr; }, ms);
    return Top<P>();
}

} // namespace corvane::test

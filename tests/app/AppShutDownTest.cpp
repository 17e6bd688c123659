// The program's quit, its answer to an uncaught exception and its Help menu, in the test process
// against the Python stand-in for the maker's server: the feedback offer at quit, the closing
// remote-log entry (also against a server that never answers), feedback sent from the Help menu,
// an exception raised by a button, the log export read back by Python's zipfile, and the About box.
#include "app/MenuBar1.h"
#include "app/winBackup.h"
#include "app/winMain.h"
#include "itunes/iTunesClass.h"
#include "itunes/ui/PinWheel.h"
#include "frame/LogToFileAndWindow.h"
#include "frame/Pictures.h"
#include "frame/Settings.h"
#include "frame/VMKPrefs.h"
#include "frame/ui/PushButtonCrossPlatform.h"
#include "platform/Dispatch.h"
#include "platform/Menu.h"
#include "platform/ui/Build.h"
#include "platform/ui/Listbox.h"
#include "platform/ui/MenuBarView.h"
#include "platform/ui/PushButton.h"
#include "platform/ui/StaticText.h"
#include "platform/ui/TextArea.h"
#include "platform/ui/TextField.h"
#include "services/ui/AboutWindowVMK.h"
#include "services/ui/CheckForUpdateVMK.h"
#include "services/ui/FeedbackWindowVMK.h"

#include "tests/app/ProgramFixture.h"
#include "tests/support/EventLoop.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ZipListing.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

#include <ctime>
#include <vector>

using corvane::test::ParamTexts;
using corvane::test::ReadFile;
using corvane::test::WriteFile;
using Strings = std::vector<std::string>;

// A page with buttons whose handlers fail, as a fault in the program would. The names have
// external linkage so that the readable stack can name them.
namespace CrashProbe {

[[gnu::noinline]] void Fail(int times)
{
    if (times > 0)
        throw platform::NilObjectException("nil on purpose");
}

/// Fails inside the C++ library: std::out_of_range from at().
[[gnu::noinline]] int Lookup(const std::vector<int>& values, int index)
{
    return values.at(static_cast<size_t>(index));
}

} // namespace CrashProbe

class CrashPage : public HelperWindowVMK {
public:
    CrashPage()
    {
        Apply({.Width = 300, .Height = 200});
        btnFail = platform::ui::Build<platform::ui::PushButton>(
            *this, {.Name = "btnFail", .At = {20, 20, 120, 22}, .Caption = "Fail", .Action = [this] { btnFail_Action(); }});
        btnLookup = platform::ui::Build<platform::ui::PushButton>(
            *this,
            {.Name = "btnLookup", .At = {20, 60, 120, 22}, .Caption = "Look up", .Action = [this] { btnLookup_Action(); }});
    }
    [[gnu::noinline]] virtual void btnFail_Action() { CrashProbe::Fail(1); }
    [[gnu::noinline]] virtual void btnLookup_Action() { CrashProbe::Lookup({1, 2, 3}, 3); }

    platform::ui::PushButton* btnFail = nullptr;
    platform::ui::PushButton* btnLookup = nullptr;
};

// The iTunes object of the run, except that asking whether iTunes runs fails inside the C++
// library, as a fault in the program would, on the main page's worker thread.
class FaultyiTunes : public iTunesClass {
public:
    using iTunesClass::iTunesClass;
    [[gnu::noinline]] bool IsRunning() override { return CrashProbe::Lookup({}, 0) != 0; }
};

namespace {

const char* const kDefaultHeadline = "Please Give Us Your Feedback!";
const char* const kErrorMessage = "An unexpected error has occurred.  Please enter your email address and a "
                                  "description of what exactly happened before this error occurred.";

bool exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

class ShutDown : public corvane::test::ProgramFixture {
protected:
    /// "Feedback" stored by an earlier run, the way the program stores it.
    void StoreFeedbackSent()
    {
        class App earlier;
        earlier.SetExecutableFile(platform::FolderItem(mExecutable));
        earlier.VersionNumber = "10.2 Release 1";
        ASSERT_TRUE(VMKPrefs::MarkFeedbackSent());
        VMKPrefs::ResetForTesting();
    }

    /// Starts with a library and the licence agreed, up to the main page.
    void StartToTheMainPage()
    {
        MakeLibrary();
        StartPastTheLicence();
        ASSERT_NE(WaitForTop<winMain>(), nullptr);
    }

    /// The user chooses a menu item of the frame window's menu bar.
    static void Choose(const std::string& item)
    {
        QAction* action = MainWindowVMK::Instance().MenuView()->ActionFor(item);
        ASSERT_NE(action, nullptr) << item;
        ASSERT_TRUE(action->isEnabled()) << item;
        action->trigger();
    }

    /// The parameters of the peer's "LogMessage" calls of one category, each as six texts.
    std::vector<Strings> Entries(const std::string& category)
    {
        std::vector<Strings> found;
        for (const auto& call : mPeer.Calls()) {
            const Strings params = ParamTexts(call);
            if (call.value(QStringLiteral("method")).toString() == QStringLiteral("LogMessage") && params.size() == 6
                && params[4] == category)
                found.push_back(params);
        }
        return found;
    }

    /// The whole text of the run's program log.
    std::string LogText() const
    {
        const QDir logs(QString::fromStdString(DataFolder() + "/Logs"));
        // Named by the start's date-time: the run's own log sorts last.
        const QStringList names = logs.entryList({QStringLiteral("* Corvane Log.txt")}, QDir::Files, QDir::Name);
        return names.isEmpty() ? std::string() : ReadFile(logs.filePath(names.last()).toStdString());
    }

    /// Closes the frame window as the user's close box does; the program quits.
    void CloseTheFrame()
    {
        MainWindowVMK::Instance().Close();
        ASSERT_TRUE(mApp->HasQuit());
        EXPECT_EQ(mApp->ExitCode(), 0);
    }
};

TEST_F(ShutDown, TheQuitOffersFeedbackUntilItWasSentAndAlwaysTellsTheServer)
{
    for (const bool sentBefore : {false, true}) {
        SCOPED_TRACE(sentBefore ? "feedback sent before" : "fresh installation");
        if (sentBefore)
            StoreFeedbackSent();
        StartToTheMainPage();
        const size_t closedBefore = Entries("ProgramCloseVMK").size();
        bool tempGoneFirst = false;
        size_t closingEntriesMeanwhile = 99;
        WhenFeedbackShown = [&](FeedbackWindowVMK& window) {
            tempGoneFirst = !exists(DataFolder() + "/Temp");
            closingEntriesMeanwhile = Entries("ProgramCloseVMK").size() - closedBefore;
            EXPECT_EQ(window.Title(), "Corvane Feedback");
            window.btnLater->Press();
        };

        CloseTheFrame();
        if (sentBefore) {
            EXPECT_TRUE(mFeedbackShown.empty());
        } else {
            EXPECT_EQ(mFeedbackShown, Strings{kDefaultHeadline});
            EXPECT_TRUE(tempGoneFirst) << "Temp is deleted before the window opens";
            EXPECT_EQ(closingEntriesMeanwhile, 0u) << "the closing entry follows the window";
        }
        // The closing entry was answered before the quit returned.
        const auto closing = Entries("ProgramCloseVMK");
        ASSERT_EQ(closing.size(), closedBefore + 1);
        EXPECT_EQ(closing.back()[3], "KORAM10.2.0.1");
        EXPECT_EQ(closing.back()[5], "");
        EXPECT_FALSE(exists(DataFolder() + "/Temp"));
        EXPECT_TRUE(exists(DataFolder() + "/Logs"));
        EXPECT_TRUE(exists(DataFolder() + "/Backup"));
        EXPECT_EQ(VMKPrefs::IsFeedbackSubmitted(), sentBefore) << "Ask Later stores nothing";
        TearDown();
        mFeedbackShown.clear();
        WhenFeedbackShown = nullptr;
        SetUp();
    }
}

TEST_F(ShutDown, TheSystemsQuitRequestDuringTheFeedbackOfferEndsItAsAskLaterAndTheQuitGoesOn)
{
    StartToTheMainPage();
    const QPointer<MainWindowVMK> frame = &MainWindowVMK::Instance();
    bool frameShownBeside = true;
    bool offerEndedByTheRequest = false;
    WhenFeedbackShown = [&](FeedbackWindowVMK& window) {
        frameShownBeside = frame && frame->isVisible();
        // What the program does on SIGTERM (a session ends) while the offer waits for the user.
        mApp->QuitAtSystemRequest();
        offerEndedByTheRequest = window.IsClosed();
        if (!window.IsClosed())
            window.btnLater->Press();
    };

    CloseTheFrame();
    EXPECT_EQ(mFeedbackShown, Strings{kDefaultHeadline});
    EXPECT_FALSE(frameShownBeside) << "the frame the user closed stayed on screen beside the offer";
    EXPECT_TRUE(offerEndedByTheRequest);
    EXPECT_FALSE(VMKPrefs::IsFeedbackSubmitted()) << "nothing is stored, as with Ask Later";
    EXPECT_EQ(Entries("FeedbackVMK").size(), 0u);
    EXPECT_EQ(Entries("ProgramCloseVMK").size(), 1u);
    EXPECT_FALSE(exists(DataFolder() + "/Temp"));
}

TEST_F(ShutDown, AClosedFrameStaysClosedWhateverTheUpdateCheckStillHadUnderWay)
{
    struct Case {
        const char* name;
        const char* version;
        bool requestSent;
    };
    // The main page and the incompatible page (which also reports to the server) would both come
    // back; closed before the request went out, the request must not go out either.
    const Case cases[] = {
        {"main page, request waiting", "10.3", true},
        {"incompatible page, request waiting", "10.4", true},
        {"closed before the request", "10.4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MakeLibrary(c.version);
        // The server answers the update check two seconds after it arrives.
        SetServerPath("/rpc?delay=2");
        const size_t callsOfEarlierCases = mPeer.Calls().size();
        StartPastTheLicence();
        ASSERT_NE(Top<CheckForUpdateVMK>(), nullptr);
        if (c.requestSent) {
            // CreateComputerInformation, then ReturnUpdateInformation, which waits for its answer.
            ASSERT_TRUE(mPeer.WaitForCalls(callsOfEarlierCases + 2));
        }
        const size_t callsBefore = mPeer.Calls().size();
        const QPointer<MainWindowVMK> first = &MainWindowVMK::Instance();
        bool frameMeanwhile = false;
        WhenFeedbackShown = [&](FeedbackWindowVMK& window) {
            // The user takes longer than the server, and than the page's two seconds to the request.
            corvane::test::RunEventLoopUntil(
                [&] {
                    frameMeanwhile = frameMeanwhile || MainWindowVMK::Exists();
                    return false;
                },
                5000);
            window.btnLater->Press();
        };

        CloseTheFrame();
        EXPECT_EQ(mFeedbackShown.size(), 1u);
        EXPECT_FALSE(frameMeanwhile) << "a frame window came back while the feedback window was open";
        EXPECT_FALSE(MainWindowVMK::Exists());
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* frame = dynamic_cast<MainWindowVMK*>(widget)) {
                EXPECT_EQ(frame, first.data()) << "a second frame window was made";
            }
        }
        // After the close the server hears only the closing entry.
        Strings after;
        const auto calls = mPeer.Calls();
        for (size_t i = callsBefore; i < calls.size(); ++i) {
            const Strings params = ParamTexts(calls[i]);
            after.push_back(calls[i].value(QStringLiteral("method")).toString().toStdString()
                            + (params.size() == 6 ? " " + params[4] : std::string()));
        }
        EXPECT_EQ(after, Strings{"LogMessage ProgramCloseVMK"});
        TearDown();
        mFeedbackShown.clear();
        SetUp();
    }
}

namespace {

/// When a top-level window of the process was last hidden, on a clock of the test's.
class HideClock : public QObject {
public:
    explicit HideClock(const QElapsedTimer& clock) : mClock(clock) { QCoreApplication::instance()->installEventFilter(this); }
    ~HideClock() override { QCoreApplication::instance()->removeEventFilter(this); }
    qint64 LastHide = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            LastHide = mClock.elapsed();
        return false;
    }

private:
    const QElapsedTimer& mClock;
};

} // namespace

TEST_F(ShutDown, AQuitHidesEveryWindowOnceTheFeedbackStepIsOverBeforeItWaitsForTheServer)
{
    StartToTheMainPage();
    Settings s = Settings::Current();
    s.BlockingStallSeconds = 2;
    Settings::Install(s);
    // The server takes the closing entry and never answers: the quit waits two seconds for it.
    mApp->ServerUrl = mPeer.Url("/silence");
    // Another window of the program, open beside the frame.
    auto* other = new platform::ui::Window();
    other->Apply({.Title = "Other", .Width = 200, .Height = 100});
    other->Show();
    ASSERT_TRUE(other->isVisible());
    bool otherVisibleDuringFeedback = false;
    WhenFeedbackShown = [&](FeedbackWindowVMK& window) {
        otherVisibleDuringFeedback = other->isVisible();
        window.btnLater->Press();
    };

    QElapsedTimer clock;
    clock.start();
    HideClock hides(clock);
    // As the File menu's Quit (or its shortcut) does, with the frame window on screen.
    mApp->Quit(0);
    const qint64 end = clock.elapsed();

    ASSERT_TRUE(mApp->HasQuit());
    EXPECT_EQ(mFeedbackShown.size(), 1u);
    EXPECT_TRUE(otherVisibleDuringFeedback) << "windows stay until the feedback step is over";
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(widget->isVisible()) << widget->metaObject()->className() << " " << widget->windowTitle().toStdString();
    ASSERT_GE(hides.LastHide, 0);
    EXPECT_GE(end - hides.LastHide, 1500) << "the windows went only after the wait for the server";
    EXPECT_FALSE(exists(DataFolder() + "/Temp"));
    other->Close();
}

TEST_F(ShutDown, AQuitAgainstASilentServerEndsWhenTheRequestHasStalledForItsTimeLimit)
{
    StoreFeedbackSent();
    StartToTheMainPage();
    Settings s = Settings::Current();
    s.BlockingStallSeconds = 2;
    // Far beyond the stall limit: a quit that waits for it instead cannot go unnoticed.
    s.BlockingTotalSeconds = 600;
    Settings::Install(s);
    // The server takes the request and never answers.
    mApp->ServerUrl = mPeer.Url("/silence");
    const size_t before = mPeer.Requests().size();

    QElapsedTimer clock;
    clock.start();
    CloseTheFrame();
    const qint64 waited = clock.elapsed();
    EXPECT_GE(waited, 1900);
    EXPECT_LT(waited, 120000) << "the quit waited for the total limit, not for the stall limit";
    ASSERT_TRUE(mPeer.WaitForRequests(before + 1));
    EXPECT_EQ(mPeer.Requests().size(), before + 1);
    EXPECT_FALSE(exists(DataFolder() + "/Temp"));
}

TEST_F(ShutDown, FeedbackSentFromTheHelpMenuIsStoredAndNoLongerOfferedAtQuit)
{
    StartToTheMainPage();
    WhenFeedbackShown = [](FeedbackWindowVMK& window) {
        window.txtEmail->setFocus();
        QTest::keyClicks(window.txtEmail, QStringLiteral("someone@quorvin.example"));
        window.txtComment->setFocus();
        QTest::keyClicks(window.txtComment, QStringLiteral("It asked twice."));
        QTest::mouseClick(window.btnSubmit, Qt::LeftButton);
    };
    // A window that never gets its answer would hang the test: leave after a while.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = dynamic_cast<FeedbackWindowVMK*>(widget); window && !window->IsClosed())
                window->Close();
        }
    });
    giveUp.start(corvane::test::kHangLimitMs);

    // Modal: returns once the server's answer has closed the window.
    Choose("FeedbackMenuItemVMK");
    ASSERT_TRUE(giveUp.isActive()) << "the window did not close on the server's answer";
    EXPECT_EQ(mFeedbackShown, Strings{kDefaultHeadline});
    const auto feedback = Entries("FeedbackVMK");
    ASSERT_EQ(feedback.size(), 1u);
    EXPECT_EQ(feedback[0][5], "someone@quorvin.example\nIt asked twice.");
    VMKPrefs::ResetForTesting();
    EXPECT_TRUE(VMKPrefs::IsFeedbackSubmitted()) << "stored in the preferences file";

    CloseTheFrame();
    EXPECT_EQ(mFeedbackShown.size(), 1u) << "no feedback window at quit";
    EXPECT_EQ(Entries("ProgramCloseVMK").size(), 1u);
}

TEST_F(ShutDown, AnUncaughtExceptionIsLoggedSentAndAnsweredAndTheProgramGoesOn)
{
    StartToTheMainPage();
    auto* page = new CrashPage();
    page->Show(true);
    mApp->FeedbackAlwaysShow = false;
    bool alwaysShowMeanwhile = false;
    bool tempGoneFirst = false;
    WhenFeedbackShown = [&](FeedbackWindowVMK& window) {
        alwaysShowMeanwhile = mApp->FeedbackAlwaysShow;
        tempGoneFirst = !exists(DataFolder() + "/Temp");
        window.btnLater->Press();
    };

    QTest::mouseClick(page->btnFail, Qt::LeftButton);

    EXPECT_EQ(mFeedbackShown, Strings{kErrorMessage});
    EXPECT_TRUE(alwaysShowMeanwhile);
    EXPECT_FALSE(mApp->FeedbackAlwaysShow) << "set back once the window has closed";
    EXPECT_TRUE(tempGoneFirst);

    // The server gets the readable stack, innermost first, and nothing else.
    ASSERT_TRUE(mPeer.WaitForCalls(3));
    const auto sent = Entries("UnhandledExceptionVMK");
    ASSERT_EQ(sent.size(), 1u);
    const std::string stack = sent[0][5];
    EXPECT_EQ(stack.rfind("Sub CrashProbe.Fail( int32 )\nSub CrashPage.btnFail_Action()\n", 0), 0u) << stack;
    EXPECT_EQ(stack.find('%'), std::string::npos) << stack;
    EXPECT_EQ(stack.find("nil on purpose"), std::string::npos) << stack;

    // The program log holds the same text as one dated entry.
    const std::string log = LogText();
    const size_t at = log.find(stack + "\n");
    ASSERT_NE(at, std::string::npos) << log;
    ASSERT_GE(at, 20u);
    const size_t lineStart = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
    EXPECT_EQ(at - lineStart, 20u) << "\"yyyy-mm-dd hh:mm:ss \" before the first line only";

    // Still running with the page that was on screen.
    EXPECT_FALSE(mApp->HasQuit());
    EXPECT_EQ(Top<CrashPage>(), page);
    EXPECT_TRUE(MainWindowVMK::Instance().isVisible());
}

// The throw's stack of an exception of the C++ library is kept on Linux only (ThrowSite.h).
#if defined(__linux__)
TEST_F(ShutDown, AnExceptionOfTheCppLibraryKeepsTheStackOfItsThrow)
{
    StartToTheMainPage();
    auto* page = new CrashPage();
    page->Show(true);

    QTest::mouseClick(page->btnLookup, Qt::LeftButton);

    EXPECT_EQ(mFeedbackShown, Strings{kErrorMessage});
    ASSERT_TRUE(mPeer.WaitForCalls(3));
    const auto sent = Entries("UnhandledExceptionVMK");
    ASSERT_EQ(sent.size(), 1u);
    const std::string stack = sent[0][5];
    // The faulting function and its caller, not the handling that received the exception.
    EXPECT_EQ(stack.rfind("Sub CrashProbe.Lookup( int32(), int32 )\nSub CrashPage.btnLookup_Action()\n", 0), 0u)
        << stack;
    EXPECT_EQ(stack.find("HandleException"), std::string::npos) << stack;
    EXPECT_EQ(stack.find("ReportUnhandledException"), std::string::npos) << stack;
    EXPECT_NE(LogText().find(stack + "\n"), std::string::npos);
    EXPECT_FALSE(mApp->HasQuit());
}
#endif

TEST_F(ShutDown, AnExceptionOnTheMainPagesWorkerThreadIsHandledAndTheProgramGoesOn)
{
    StartToTheMainPage();
    auto* page = Top<winMain>();
    ASSERT_NE(page, nullptr);
    mApp->iTunes = std::make_shared<FaultyiTunes>(platform::FolderItem(mHome.Sub("Music/iTunes/iTunes Library.xml")));
    const size_t linesBefore = LogLines().size();
    // While the window is up the page still shows the work it was doing.
    std::vector<bool> buttonWhileShown;
    WhenFeedbackShown = [&](FeedbackWindowVMK& window) {
        buttonWhileShown.push_back(page->btnDisableAutoSync->Enabled());
        window.btnLater->Press();
    };

    page->btnDisableAutoSync->Press();
    ASSERT_TRUE(corvane::test::RunEventLoopUntil([&] { return !mFeedbackShown.empty(); }));
    ASSERT_TRUE(corvane::test::RunEventLoopUntil(
        [&] { return page->Thread1.State() == platform::Thread::States::NotRunning; }));

    // The feedback window with the error headline, the readable stack at the server and in the
    // log: the fault first, then the worker that called it.
    EXPECT_EQ(mFeedbackShown, Strings{kErrorMessage});
    ASSERT_TRUE(mPeer.WaitForCalls(3));
    const auto sent = Entries("UnhandledExceptionVMK");
    ASSERT_EQ(sent.size(), 1u);
    const std::string stack = sent[0][5];
#if defined(__linux__)
    EXPECT_EQ(stack.rfind("Sub CrashProbe.Lookup( int32(), int32 )\nSub FaultyiTunes.IsRunning()\n", 0), 0u)
        << stack;
    EXPECT_NE(stack.find("\nSub winMain.Thread1_Run()\n"), std::string::npos) << stack;
    EXPECT_EQ(stack.find("HandleException"), std::string::npos) << stack;
#endif
    const auto lines = LogLines();
    ASSERT_GT(lines.size(), linesBefore);
    EXPECT_NE(LogText().find(stack + "\n"), std::string::npos);

    // The program goes on with the main page on screen, idle again once the window has gone, so
    // that the button works a second time.
    EXPECT_FALSE(mApp->HasQuit());
    EXPECT_EQ(Top<winMain>(), page);
    EXPECT_TRUE(MainWindowVMK::Instance().isVisible());
    EXPECT_EQ(buttonWhileShown, std::vector<bool>{false});
    ASSERT_TRUE(corvane::test::RunEventLoopUntil([&] { return page->btnDisableAutoSync->Enabled(); }));
    EXPECT_EQ(page->txtUpdate->Text(), "Do Not Plug In Your iPhone, iPod, or iPad");
    EXPECT_EQ(page->s5->CurrentPicture(), stop_sign());
    page->btnDisableAutoSync->Press();
    ASSERT_TRUE(corvane::test::RunEventLoopUntil([&] { return mFeedbackShown.size() == 2; }));
    ASSERT_TRUE(corvane::test::RunEventLoopUntil([&] { return page->btnDisableAutoSync->Enabled(); }));
}

TEST_F(ShutDown, AnExceptionOnTheRestorePagesWorkerLeavesThePageIdleOnceTheUserWasTold)
{
    StartToTheMainPage();
    corvane::test::WriteFile(DataFolder() + "/Backup/2011-06-10 14.23.05/iTunesPrefs.xml", "a backup");
    ASSERT_TRUE(MainWindowVMK::Instance().HandleMenuCommand("mnuRestore"));
    auto* page = Top<winBackup>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(corvane::test::RunEventLoopUntil([page] { return !page->Filling(); }));
    mApp->iTunes = std::make_shared<FaultyiTunes>(platform::FolderItem(mHome.Sub("Music/iTunes/iTunes Library.xml")));
    std::vector<bool> buttonsWhileShown;
    WhenFeedbackShown = [&](FeedbackWindowVMK& window) {
        buttonsWhileShown = {page->btnRestore->Enabled(), page->PushButton1->Enabled()};
        window.btnLater->Press();
    };

    page->lstBackup->SetListIndex(0);
    page->btnRestore->Press();
    ASSERT_TRUE(corvane::test::RunEventLoopUntil([&] { return !mFeedbackShown.empty(); }));
    EXPECT_EQ(mFeedbackShown, Strings{kErrorMessage});
    EXPECT_EQ(buttonsWhileShown, (std::vector<bool>{false, false}));
    ASSERT_TRUE(corvane::test::RunEventLoopUntil([&] { return page->btnRestore->Enabled(); }));
    EXPECT_TRUE(page->PushButton1->Enabled());
    EXPECT_EQ(page->txtUpdate->Text(), "Do Not Plug In Your iPhone, iPod, or iPad.");
    EXPECT_EQ(page->s5->CurrentPicture(), stop_sign());
    page->PushButton1->Press();
    EXPECT_NE(Top<winMain>(), nullptr);
}

TEST_F(ShutDown, AnExceptionWhileTheFeedbackWindowIsOpenWaitsForItsTurn)
{
    StartToTheMainPage();
    auto* page = new CrashPage();
    page->Show(true);
    size_t openAtOnce = 0;
    WhenFeedbackShown = [&](FeedbackWindowVMK& window) {
        if (mFeedbackShown.size() == 1) {
            // The application's logger sends one entry at a time (a new one gives up the one under
            // way): let the first arrive before the second failure.
            EXPECT_TRUE(mPeer.WaitForCalls(3));
            // A timer's handler failing under the modal window.
            platform::GuardedDispatch([] { CrashProbe::Fail(2); });
        }
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* open = dynamic_cast<FeedbackWindowVMK*>(widget); open && open->isVisible() && !open->IsClosed())
                ++openAtOnce;
        }
        window.btnLater->Press();
    };

    QTest::mouseClick(page->btnFail, Qt::LeftButton);

    EXPECT_EQ(mFeedbackShown, (Strings{kErrorMessage, kErrorMessage}));
    EXPECT_EQ(openAtOnce, 2u) << "one window at a time";
    ASSERT_TRUE(mPeer.WaitForCalls(4));
    EXPECT_EQ(Entries("UnhandledExceptionVMK").size(), 2u);
    EXPECT_FALSE(mApp->HasQuit());
}

TEST_F(ShutDown, BeforeStartUpFinishedTheQuitAndAnExceptionSkipWhatIsNotThere)
{
    class App early;
    early.SetExecutableFile(platform::FolderItem(mExecutable));
    platform::GuardedDispatch([] { CrashProbe::Fail(1); });
    EXPECT_FALSE(early.HasQuit()) << "the exception counts as handled";
    early.Quit(0);
    EXPECT_TRUE(early.HasQuit());
    EXPECT_EQ(early.ExitCode(), 0);
    EXPECT_TRUE(mFeedbackShown.empty());
    EXPECT_TRUE(mPeer.Requests().empty());
    EXPECT_FALSE(exists(DataFolder() + "/Logs"));
}

TEST_F(ShutDown, ExportLogToDesktopPacksTheLogsFolderAndSaysNothing)
{
    // A log of an earlier run, one in a subfolder, and this run's.
    WriteFile(DataFolder() + "/Logs/2011-06-05 14.03.09 Corvane Log.txt", "earlier\n");
    WriteFile(DataFolder() + "/Logs/old/note.txt", "kept\n");
    StartToTheMainPage();
    mApp->Logger->Log("A line of this run");

    Choose("ExportLogMenuItemVMK");
    // Complete as soon as the command returns.
    const QStringList zips = QDir(QString::fromStdString(mHome.Sub("Desktop"))).entryList({QStringLiteral("*.zip")});
    ASSERT_EQ(zips.size(), 1);
    const std::string name = zips[0].toStdString();
    EXPECT_TRUE(name.starts_with("Corvane ") && name.ends_with(".zip") && !name.ends_with(" Log.zip")) << name;
    EXPECT_EQ(name.size(), std::string("Corvane 2011-06-05 14.03.09.zip").size()) << name;

    const auto listing = corvane::test::ReadZipWithPython(mHome.Sub("Desktop/" + name));
    ASSERT_TRUE(listing.Ok) << listing.Error;
    EXPECT_EQ(listing.Comment, "");
    const QStringList logs = QDir(QString::fromStdString(DataFolder() + "/Logs")).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(logs.size(), 2);
    ASSERT_EQ(listing.Entries.size(), 3u);
    EXPECT_EQ(listing.Entries[0].Name, "Logs/" + logs[0].toStdString());
    EXPECT_EQ(listing.Entries[0].Data, "earlier\n");
    EXPECT_EQ(listing.Entries[1].Name, "Logs/" + logs[1].toStdString());
    EXPECT_EQ(listing.Entries[1].Data, LogText());
    EXPECT_EQ(listing.Entries[2].Name, "Logs/old/note.txt");
    EXPECT_TRUE(mDialogs->All().empty()) << "nothing is shown";

    // A desktop that cannot take the archive: still nothing shown, nothing left behind.
    ASSERT_TRUE(QDir(QString::fromStdString(mHome.Sub("Desktop"))).removeRecursively());
    WriteFile(mHome.Sub("Desktop"), "not a folder");
    Choose("ExportLogMenuItemVMK");
    EXPECT_TRUE(mDialogs->All().empty());
    EXPECT_FALSE(mApp->HasQuit());
}

TEST_F(ShutDown, TwoLogExportsInDifferentSecondsGiveTwoArchives)
{
    StartToTheMainPage();
    mApp->Logger->Log("A line of this run");
    const QDir desktop(QString::fromStdString(mHome.Sub("Desktop")));
    // The Help menu's export and the main page's.
    for (const char* item : {"ExportLogMenuItemVMK", "mnuExport"}) {
        for (const QString& zip : desktop.entryList({QStringLiteral("*.zip")}))
            QFile::remove(desktop.filePath(zip));
        Choose(item);
        // The next export begins in a later second than the one the first was named in.
        const time_t first = std::time(nullptr);
        while (std::time(nullptr) == first)
            QTest::qWait(20);
        Choose(item);

        const QStringList zips = desktop.entryList({QStringLiteral("*.zip")});
        ASSERT_EQ(zips.size(), 2) << item;
        for (const QString& zip : zips) {
            const auto listing = corvane::test::ReadZipWithPython(desktop.filePath(zip).toStdString());
            ASSERT_TRUE(listing.Ok) << zip.toStdString() << ": " << listing.Error;
            ASSERT_EQ(listing.Entries.size(), 1u) << zip.toStdString();
            const std::string entry = listing.Entries[0].Name;
            EXPECT_TRUE(entry.starts_with("Logs/") && entry.ends_with(" Corvane Log.txt")) << entry;
        }
    }
}

TEST_F(ShutDown, TheHelpMenuFollowsTheFileMenuAndAboutShowsANewModalWindowEachTime)
{
    StartToTheMainPage();

    // The main page's own menu stands between the two while the page is on top.
    const auto bar = MenuBar1::Instance();
    ASSERT_GE(bar->Count(), 2u);
    EXPECT_EQ(bar->Item(0)->Name(), "FileMenu");
    const auto help = bar->Item(bar->Count() - 1);
    EXPECT_EQ(help->Name(), "HelpMenuVMK");
    EXPECT_EQ(help->Text(), "Help");
    ASSERT_EQ(help->Count(), 3u);
    const std::pair<const char*, const char*> items[] = {{"ExportLogMenuItemVMK", "Export Log To Desktop"},
                                                         {"FeedbackMenuItemVMK", "Submit Feedback"},
                                                         {"AboutMenuItemVMK", "About Corvane"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(help->Item(i)->Name(), items[i].first);
        EXPECT_EQ(help->Item(i)->Text(), items[i].second);
        EXPECT_EQ(help->Item(i)->KeyboardShortcut(), "");
        EXPECT_TRUE(help->Item(i)->EffectiveEnabled());
    }
    EXPECT_EQ(help->Item(2)->ItemRole(), platform::MenuItem::Role::ApplicationMenu);

    std::vector<std::pair<std::string, int>> seen;
    QTimer look;
    look.setInterval(10);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (auto* about = dynamic_cast<AboutWindowVMK*>(QApplication::activeModalWidget()); about && !about->IsClosed()) {
            seen.emplace_back(about->Title(), about->Height());
            about->close();
        }
    });
    look.start();
    Choose("AboutMenuItemVMK");
    Choose("AboutMenuItemVMK");
    const std::pair<std::string, int> expected{"About Corvane", 316};
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{expected, expected}));
}

} // namespace

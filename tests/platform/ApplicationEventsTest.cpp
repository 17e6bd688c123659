// The application object's event loop, quit path, exception entry and menu handlers; the menu model;
// the dialog seam.
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Menu.h"

#include "tests/support/ScriptedDialogs.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <unistd.h>

using namespace platform;
using corvane::test::ScriptedDialogs;

namespace {

class RecordingApp : public Application {
public:
    std::vector<std::string> Events;
    bool CancelOnce = false;
    /// The code of a second quit, asked for once the cancelled one has ended.
    int QuitAgainWith = -1;
    bool LoopRanDuringQuit = false;
    int QuitCode = 0;

    void Event_Open() override
    {
        Events.push_back("Open");
        Quit(QuitCode);
    }
    bool Event_CancelClose() override
    {
        Events.push_back("CancelClose");
        // The quit handling may show modal windows: a nested loop must still deliver events.
        QEventLoop loop;
        QTimer::singleShot(5, &loop, [&] {
            LoopRanDuringQuit = true;
            loop.quit();
        });
        loop.exec();
        if (CancelOnce) {
            CancelOnce = false;
            if (QuitAgainWith >= 0)
                QTimer::singleShot(0, [this] { Quit(QuitAgainWith); });
            return true;
        }
        return false;
    }
    void Event_Close() override { Events.push_back("Close"); }
};

class HandlingApp : public Application {
public:
    std::vector<std::string> Seen;
    bool Answer = true;
    bool ThrowInside = false;
    bool Event_UnhandledException(RuntimeException& e) override
    {
        Seen.push_back(std::string(e.ClassName()) + ":" + e.Message);
        if (ThrowInside)
            throw OutOfBoundsException("inside the handler");
        return Answer;
    }
};

} // namespace

TEST(ApplicationEvents, QuitRunsItsHandlingInsideTheLoopThenLeavesWithTheExitCode)
{
    RecordingApp app;
    app.QuitCode = 3;
    EXPECT_EQ(app.Run(), 3);
    EXPECT_EQ(app.Events, (std::vector<std::string>{"Open", "CancelClose", "Close"}));
    EXPECT_TRUE(app.LoopRanDuringQuit);
    EXPECT_TRUE(app.HasQuit());
    app.Quit(5);
    EXPECT_EQ(app.ExitCode(), 3) << "a finished quit is not run again";
}

TEST(ApplicationEvents, QuitRequestsAfterTheLoopLeaveTheExitToTheQuit)
{
    // In a process of its own, so that the signal handling of this one stays as it is; started
    // afresh rather than forked, since Qt may run threads here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            RecordingApp app;
            app.QuitCode = 3;
            const int code = app.Run();
            // The system repeats its request while the program ends.
            std::raise(SIGTERM);
            std::raise(SIGTERM);
            std::exit(code);
        },
        ::testing::ExitedWithCode(3), "");
}

namespace {

// Quits with 9 once its loop has looked at the files it watches: a quit request waiting in the
// signal pipe would have been read by then.
class WatchingApp : public Application {
public:
    ~WatchingApp() override
    {
        for (const int fd : mMarker)
            if (fd >= 0)
                ::close(fd);
    }
    void Event_Open() override
    {
        if (::pipe(mMarker) != 0 || ::write(mMarker[1], "x", 1) != 1) {
            Quit(2);
            return;
        }
        auto* marker = new QSocketNotifier(mMarker[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(marker, &QSocketNotifier::activated, marker, [this, marker] {
            marker->setEnabled(false);
            marker->deleteLater();
            QTimer::singleShot(0, [this] { Quit(9); });
        });
    }
private:
    int mMarker[2] = {-1, -1};
};

} // namespace

// A request that comes once a loop has quit belongs to that quit: a later loop is not ended by it.
TEST(ApplicationEvents, ALaterLoopIsNotEndedByTheRequestsOfAnEarlierQuit)
{
    {
        RecordingApp first;
        first.QuitCode = 3;
        ASSERT_EQ(first.Run(), 3);
    }
    // The handler stays installed after the loop: this only writes to the signal pipe.
    std::raise(SIGTERM);
    std::raise(SIGTERM);
    WatchingApp second;
    EXPECT_EQ(second.Run(), 9) << "the earlier quit's requests ended the new loop";
}

TEST(ApplicationEvents, CancelCloseKeepsTheProgramRunning)
{
    RecordingApp app;
    app.CancelOnce = true;
    app.QuitAgainWith = 7;
    EXPECT_EQ(app.Run(), 7);
    EXPECT_EQ(app.Events, (std::vector<std::string>{"Open", "CancelClose", "CancelClose", "Close"}));
}

TEST(ApplicationEvents, ExceptionsReachTheHandlerAsRuntimeExceptions)
{
    HandlingApp app;
    app.HandleException(std::make_exception_ptr(NilObjectException("no object")));
    app.HandleException(std::make_exception_ptr(std::runtime_error("plain")));
    app.HandleException(std::make_exception_ptr(42));
    ASSERT_EQ(app.Seen.size(), 3u);
    EXPECT_EQ(app.Seen[0], "NilObjectException:no object");
    EXPECT_EQ(app.Seen[1], "RuntimeException:plain");
    EXPECT_EQ(app.Seen[2].rfind("RuntimeException:", 0), 0u);
    EXPECT_FALSE(app.HasQuit());

    // A failure inside the handler is dropped, not handled again.
    app.ThrowInside = true;
    app.HandleException(std::make_exception_ptr(KeyNotFoundException("k")));
    EXPECT_EQ(app.Seen.size(), 4u);
    app.ThrowInside = false;
    app.HandleException(std::make_exception_ptr(KeyNotFoundException("again")));
    EXPECT_EQ(app.Seen.back(), "KeyNotFoundException:again") << "the handler works again afterwards";

    // Not handled: the program ends with exit code 1.
    app.Answer = false;
    app.HandleException(std::make_exception_ptr(RuntimeException("fatal")));
    EXPECT_TRUE(app.HasQuit());
    EXPECT_EQ(app.ExitCode(), 1);
}

TEST(ApplicationEvents, MenuHandlersAreFoundByItemName)
{
    Application app;
    int about = 0;
    app.AddMenuHandler("AboutMenuItemVMK", [&] {
        ++about;
        return true;
    });
    app.AddMenuHandler("Declines", [] { return false; });
    EXPECT_TRUE(app.HandleMenuCommand("AboutMenuItemVMK"));
    EXPECT_FALSE(app.HandleMenuCommand("aboutmenuitemvmk")) << "names are compared exactly";
    EXPECT_FALSE(app.HandleMenuCommand("Declines"));
    EXPECT_FALSE(app.HandleMenuCommand("Unbound"));
    EXPECT_EQ(about, 1);
}

TEST(MenuModel, LookUpByNameAndChangeNotices)
{
    auto bar = std::make_shared<MenuBar>();
    auto file = std::make_shared<MenuItem>("FileMenu", "&File");
    auto quit = std::make_shared<MenuItem>("FileQuit", "&Quit", "Cmd+Q", MenuItem::Role::Quit);
    int changes = 0;
    bar->AddObserver([&] { ++changes; });
    bar->Append(file);
    file->Append(quit);
    EXPECT_EQ(bar->Child("FileQuit"), quit);
    EXPECT_EQ(bar->Child("FileMenu"), file);
    EXPECT_EQ(bar->Child("Nothing"), nullptr);
    EXPECT_EQ(quit->Parent(), file.get());

    const int before = changes;
    file->SetVisible(false); // a change deep down reaches the bar's observers
    EXPECT_EQ(changes, before + 1);
    file->Remove(0);
    EXPECT_EQ(file->Count(), 0u);
    EXPECT_EQ(quit->Parent(), nullptr);
    EXPECT_EQ(bar->Item(5), nullptr);
}

TEST(Dialogs, ScriptedPresenterAnswersAndRecords)
{
    ScriptedDialogs dialogs;
    MsgBox("Please select a backup to restore.");
    MessageDialog d;
    d.Message = "Corvane needs to close iTunes to continue.";
    d.ActionButton.Caption = "Close iTunes";
    d.CancelButton.Visible = true;
    dialogs.Press(DialogAnswer::Action);
    EXPECT_EQ(d.ShowModal(), &d.ActionButton);
    dialogs.Press(DialogAnswer::Cancel);
    EXPECT_EQ(d.ShowModal(), &d.CancelButton);
    dialogs.Press(DialogAnswer::None);
    EXPECT_EQ(d.ShowModal(), nullptr);

    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"Please select a backup to restore."});
    ASSERT_EQ(dialogs.All().size(), 4u);
    EXPECT_EQ(dialogs.All()[1].ActionCaption, "Close iTunes");
    EXPECT_EQ(dialogs.All()[1].CancelCaption, "Cancel");
    EXPECT_TRUE(dialogs.All()[1].CancelVisible);
}

TEST(Dialogs, WithoutPresenterNothingCountsAsPressed)
{
    ASSERT_EQ(CurrentDialogPresenter(), nullptr);
    MessageDialog d;
    d.CancelButton.Visible = true;
    EXPECT_EQ(d.ShowModal(), nullptr);
    EXPECT_FALSE(GetSaveFolderItem("txt", "Log.txt"));
}

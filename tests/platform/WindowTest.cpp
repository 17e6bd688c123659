// Windows: content size around menus and toolbars, opening and closing, modal windows, menu command
// routing, keyboard shortcuts of hidden menus, resize events and the message-box presenter.
#include "platform/Menu.h"
#include "platform/Thread.h"
#include "platform/ui/Build.h"
#include "platform/ui/MenuBarView.h"
#include "platform/ui/PushButton.h"
#include "platform/ui/Separator.h"
#include "platform/ui/StaticText.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/WidgetDialogPresenter.h"

#include "tests/support/EventLoop.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TestApplication.h"

#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::ui;
using corvane::test::TestApplication;

namespace {

// Appends each event to a log owned by the test. Log has to be set before the window is shown,
// because the handlers use the pointer without checking it, and the vector must outlive the
// window. Refuse is the answer to the question asked before closing: true keeps the window open.
class RecordingWindow : public Window {
public:
    std::vector<std::string>* Log = nullptr;
    bool Refuse = false;
    void Event_Open() override { Log->push_back("window Open"); }
    bool Event_CancelClose() override { return Refuse; }
    void Event_Close() override { Log->push_back("window Close"); }
    void Event_Resizing() override { Log->push_back("Resizing"); }
    void Event_Resized() override { Log->push_back("Resized"); }
};

// Builds a new menu tree on each call, so hiding an item in one test does not reach another. The
// first argument of each item is the key under which tests register handlers and look up actions.
std::shared_ptr<MenuBar> programMenus()
{
    auto bar = std::make_shared<MenuBar>();
    auto file = std::make_shared<MenuItem>("FileMenu", "&File");
    file->Append(std::make_shared<MenuItem>("FileQuit", "&Quit", "Cmd+Q", MenuItem::Role::Quit));
    bar->Append(file);
    auto help = std::make_shared<MenuItem>("HelpMenuVMK", "Help");
    help->Append(std::make_shared<MenuItem>("ExportLogMenuItemVMK", "Export Log To Desktop"));
    help->Append(std::make_shared<MenuItem>("mnuRestore", "Restore"));
    bar->Append(help);
    return bar;
}

// Clicks a button of the next modal message box once it is up.
void answerNextBox(const QString& buttonText, QString* seenText = nullptr)
{
    // Has to be called before the modal call it answers, since that call blocks and the timer
    // fires inside its event loop. The lambda copies its captures because this function has
    // returned by then; the string behind seenText must still exist when the timer fires.
    QTimer::singleShot(50, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box) << "no message box is up";
        if (seenText)
            *seenText = box->text() + QLatin1Char('|') + box->informativeText();
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == buttonText) {
                b->click();
                return;
            }
        }
        // Closing the box after a failed search lets the blocked modal call return, so the test
        // fails instead of hanging.
        ADD_FAILURE() << "no button " << buttonText.toStdString();
        box->close();
    });
}

} // namespace

TEST(Window, ContentKeepsItsSizeAroundMenuBarAndToolbar)
{
    auto* w = new Window();
    // Width() and Height() with capitals measure the content, while Qt's own height() covers
    // everything inside the window frame, menu bar and toolbar included. The checks below compare
    // the two.
    w->Apply({.Title = "Sizes", .Width = 356, .Height = 98, .MinWidth = 100, .MinHeight = 50});
    EXPECT_EQ(w->Width(), 356);
    EXPECT_EQ(w->Height(), 98);
    w->SetMenuBar(programMenus());
    auto* toolbar = new Toolbar();
    toolbar->Append(std::make_shared<ToolItem>("tbrClose", ToolItem::kPushButton, "Close Program"));
    w->AttachToolbar(*toolbar);
    auto* line = Build<Separator>(*w, {.At = {0, 0, 356, 4}});
    w->AttachToolbarSeparator(*line);
    w->Show();
    EXPECT_EQ(w->Width(), 356);
    EXPECT_EQ(w->Height(), 98);
    EXPECT_GT(w->height(), 98 + toolbar->height()) << "menu bar, toolbar and line lie outside the content";
    corvane::test::SaveScreenshot(*w, "window-with-toolbar");

    const int outer = w->height();
    toolbar->SetVisible(false);
    line->SetVisible(false);
    EXPECT_EQ(w->Height(), 98) << "hiding the toolbar shrinks the window, not the content";
    EXPECT_LT(w->height(), outer);
    toolbar->SetVisible(true);
    EXPECT_EQ(w->Height(), 98);

    // 40 x 20 lies below the minimum of 100 x 50 on both axes, so both are raised.
    w->SetSize(40, 20);
    EXPECT_EQ(w->Width(), 100) << "the minimum holds";
    EXPECT_EQ(w->Height(), 50);
    w->SetMinWidth(400);
    EXPECT_EQ(w->Width(), 400) << "a new minimum grows the window";
    // The minimum has to come down first: with 400 still in force, the width of 200 asked for next
    // would end up as 400.
    w->SetMinWidth(64);
    w->SetMinHeight(64);
    w->SetSize(200, 120);
    EXPECT_EQ(w->Width(), 200);
    EXPECT_EQ(w->Height(), 120);
    delete w;
}

TEST(Window, OpensOnceBeforeShowingAndDeletesItselfWhenClosed)
{
    std::vector<std::string> log;
    // The guarded pointer turns null when the window is destroyed, which is how the last check
    // sees the deletion.
    QPointer<RecordingWindow> w = new RecordingWindow();
    w->Log = &log;
    Build<PushButton>(*w, {.Name = "b", .At = {0, 0, 80, 22}, .Open = [&] { log.push_back("button Open"); }});
    Build<StaticText>(*w, {.Name = "l", .At = {0, 30, 80, 22}, .Open = [&] { log.push_back("label Open"); }});
    w->Show();
    // A second Show must not raise the Open events again; the log below would then hold more than
    // three entries.
    w->Show();
    // Controls open before their window, in the order they were built, so the window's handler can
    // count on controls that are already open.
    EXPECT_EQ(log, (std::vector<std::string>{"button Open", "label Open", "window Open"}));

    w->Refuse = true;
    w->Close();
    EXPECT_FALSE(w->IsClosed());
    EXPECT_TRUE(w->isVisible());
    w->Refuse = false;
    w->Close();
    EXPECT_TRUE(w->IsClosed());
    EXPECT_EQ(log.back(), "window Close");
    // Closing merely schedules the deletion. No event loop runs here, so the pending delete event
    // is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}

TEST(Window, ShowModalReturnsWhenTheWindowCloses)
{
    std::vector<std::string> log;
    QPointer<RecordingWindow> w = new RecordingWindow();
    w->Log = &log;
    bool closedWhileModal = false;
    // Armed beforehand because ShowModal blocks until the window closes. The result is stored and
    // checked afterwards, and Close runs whatever it was, so a wrong modal state cannot leave the
    // test stuck.
    QTimer::singleShot(30, [&] {
        closedWhileModal = QApplication::activeModalWidget() == w.data();
        w->Close();
    });
    w->ShowModal();
    EXPECT_TRUE(closedWhileModal);
    EXPECT_EQ(log, (std::vector<std::string>{"window Open", "window Close"}));
}

TEST(Window, MenuCommandsGoToTheWindowThenTheApplicationThenQuit)
{
    TestApplication app;
    auto* w = new Window();
    w->SetMenuBar(programMenus());
    std::vector<std::string> calls;
    // A handler that returns true ends the routing, so the application's handler of the same name
    // must stay silent. One that returns false passes the command on to the application.
    w->AddMenuHandler("mnuRestore", [&] {
        calls.push_back("window mnuRestore");
        return true;
    });
    w->AddMenuHandler("ExportLogMenuItemVMK", [&] {
        calls.push_back("window declines export");
        return false;
    });
    app.AddMenuHandler("ExportLogMenuItemVMK", [&] {
        calls.push_back("app export");
        return true;
    });
    app.AddMenuHandler("mnuRestore", [&] {
        calls.push_back("app mnuRestore");
        return true;
    });
    w->Show();
    MenuBarView* view = w->MenuView();
    ASSERT_TRUE(view);
    view->ActionFor("mnuRestore")->trigger();
    view->ActionFor("ExportLogMenuItemVMK")->trigger();
    EXPECT_EQ(calls, (std::vector<std::string>{"window mnuRestore", "window declines export", "app export"}));

    // An exception in a handler must not travel out through Qt's signal code; it ends up in the
    // application's list of unhandled messages, and the Quit command below still works.
    w->AddMenuHandler("mnuRestore", [] () -> bool { throw NilObjectException("menu handler failed"); });
    view->ActionFor("mnuRestore")->trigger();
    EXPECT_EQ(app.UnhandledMessages, std::vector<std::string>{"menu handler failed"});

    EXPECT_FALSE(app.HasQuit());
    view->ActionFor("FileQuit")->trigger();
    EXPECT_TRUE(app.HasQuit()) << "nobody takes Quit, so the framework quits";
    EXPECT_EQ(app.ExitCode(), 0);
    EXPECT_EQ(app.CancelCloseCount, 1);
    delete w;
}

TEST(Window, QuitShortcutWorksWhileTheFileMenuIsHidden)
{
    TestApplication app;
    auto menus = programMenus();
    auto* w = new Window();
    w->SetMenuBar(menus);
    w->Show();
    // Qt matches a window's shortcuts only while that window is active, so the key press has to
    // wait for activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, corvane::test::kHangLimitMs));
    menus->Child("FileMenu")->SetVisible(false);
    EXPECT_FALSE(w->MenuView()->ActionFor("FileMenu")->isVisible()) << "the menu is gone from the bar";
    // The item's "Cmd+Q" is pressed with Qt's ControlModifier, which stands for Command on macOS
    // and Ctrl elsewhere.
    QTest::keyClick(w, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(app.HasQuit());
    delete w;
}

TEST(Window, UserResizesRaiseResizingThenResized)
{
    std::vector<std::string> log;
    auto* w = new RecordingWindow();
    w->Log = &log;
    w->Show();
    // Drops whatever showing the window logged, so that the checks see only the size changes
    // below.
    log.clear();
    w->SetSize(250, 260); // the program's own change
    EXPECT_TRUE(log.empty());
    // SetSize above stays silent, whereas a plain resize() counts as the user's. Both sizes differ
    // from the one before, so each call raises its own Resizing.
    w->resize(300, 330); // as the window system does while the user drags
    w->resize(310, 340);
    EXPECT_EQ(log, (std::vector<std::string>{"Resizing", "Resizing"}));
    ASSERT_TRUE(corvane::test::RunEventLoopUntil([&] { return log.back() == "Resized"; }));
    // Resized comes from the event loop some time after the last change. The extra 300 ms would
    // expose a second one, for example one for each resize instead of one for the whole drag.
    corvane::test::RunEventLoopFor(300);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Resized"), 1);
    EXPECT_EQ(log.back(), "Resized");
    delete w;
}

TEST(Window, WidgetPresenterShowsPlainTextMessageBoxes)
{
    // The presenter is installed for the whole process, so the test takes it out again at its end;
    // later tests would otherwise open real boxes.
    InstallWidgetPresenter();
    QString seen;
    answerNextBox(QStringLiteral("OK"), &seen);
    MsgBox("The log file <b>x</b>.zip has been created on your desktop.");
    EXPECT_TRUE(seen.startsWith(QStringLiteral("The log file <b>x</b>.zip")));

    MessageDialog d;
    d.Message = "Corvane needs to close iTunes to continue.";
    d.ActionButton.Caption = "Close iTunes";
    d.CancelButton.Visible = true;
    answerNextBox(QStringLiteral("Close iTunes"));
    // ShowModal returns the address of the dialog's own button object, so the answer is told by
    // comparing pointers, not captions.
    EXPECT_EQ(d.ShowModal(), &d.ActionButton);
    answerNextBox(QStringLiteral("Cancel"));
    EXPECT_EQ(d.ShowModal(), &d.CancelButton);
    SetDialogPresenter(nullptr);
}

TEST(Window, ModalDialogsWorkFromACooperativeThread)
{
    InstallWidgetPresenter();
    std::vector<std::string> steps;
    Thread worker;
    QPointer<PushButton> button;
    auto* page = new Window();
    button = Build<PushButton>(*page, {.At = {10, 10, 100, 22}, .Caption = "Block"});
    page->Show();
    // The body captures the test's locals by reference, so the test must not return before the
    // last step is done. Each blocking call is answered by a timer armed just before it, and those
    // timers fire only while an event loop runs.
    worker.OnRun = [&](Thread& self) {
        button->SetEnabled(false); // a worker changes controls itself
        MessageDialog d;
        d.Message = "Corvane needs to close iTunes to continue.";
        d.ActionButton.Caption = "Close iTunes";
        d.CancelButton.Visible = true;
        answerNextBox(QStringLiteral("Close iTunes"));
        steps.push_back(d.ShowModal() == &d.ActionButton ? "action pressed" : "wrong answer");
        self.Sleep(20);
        auto* modal = new Window();
        // With the window as context object, Qt drops the timer if the window is destroyed first,
        // so the captured pointer is not used after that.
        QTimer::singleShot(30, modal, [modal] { modal->Close(); });
        modal->ShowModal();
        steps.push_back("modal window closed");
        answerNextBox(QStringLiteral("OK"));
        MsgBox("Cannot Close iTunes.  Please try again or contact support@quorvin.example");
        button->SetEnabled(true);
        steps.push_back("done");
    };
    worker.Run();
    // Keeps the main event loop turning until the worker has added its third step; the presenter
    // and the page may go only after that.
    ASSERT_TRUE(corvane::test::RunEventLoopUntil([&] { return steps.size() == 3; }));
    EXPECT_EQ(steps, (std::vector<std::string>{"action pressed", "modal window closed", "done"}));
    EXPECT_TRUE(button->Enabled());
    SetDialogPresenter(nullptr);
    delete page;
}

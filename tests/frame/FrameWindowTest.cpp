// The frame window and its page stack, the page base and the shell controls.
#include "frame/Pictures.h"
#include "frame/ui/HelperWindowVMK.h"
#include "frame/ui/MainWindowVMK.h"
#include "frame/ui/PushButtonCrossPlatform.h"
#include "frame/ui/StaticTextHeight.h"
#include "platform/Menu.h"
#include "platform/ui/Build.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/MenuBarView.h"
#include "platform/ui/StaticText.h"

#include "tests/support/EventLoop.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TestApplication.h"

#include <QAction>
#include <QTest>

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::ui;
using corvane::test::TestApplication;

namespace {

// A page as the program writes them: a design table, controls, handlers.
class SamplePage : public HelperWindowVMK {
public:
    // The items are made once here and kept, so a test can compare the objects in the frame's
    // toolbar with the page's own by address.
    SamplePage(int width, int height, std::vector<std::string> toolItems = {})
    {
        Apply({.Width = width, .Height = height, .Locks = kLockAll});
        for (const auto& name : toolItems)
            mItems.push_back(std::make_shared<ToolItem>(name, ToolItem::kPushButton, "Item " + name));
        // The label leaves 20 pixels free at either side: a page 300 wide gives it 260, and with
        // its locks on it grows to 300 when the page becomes 340 wide.
        StaticText1 = Build<StaticText>(*this, {.Name = "StaticText1", .At = {20, 14, width - 40, 40},
                                                .Locks = kLockAll, .Text = "A sample page",
                                                .Font = {.Size = 20, .Bold = true}, .TextAlign = kAlignCenter,
                                                .Multiline = true});
        // Open reads btnBack, which is assigned only when Build returns, so the button must not be
        // opened while it is being built.
        btnBack = Build<PushButtonCrossPlatform>(*this, {.Name = "btnBack", .At = {20, height - 42, 80, 22},
                                                         .Caption = "Back",
                                                         .Action = [this] { Close(); },
                                                         .Open = [this] { ButtonHeightAtOpen = btnBack->Height(); }});
    }

    // Each call makes a new toolbar around the same item objects. An empty list gives null, and
    // the frame then hides its own toolbar.
    std::shared_ptr<platform::ui::Toolbar> Toolbar() override
    {
        if (mItems.empty())
            return nullptr;
        auto toolbar = std::make_shared<platform::ui::Toolbar>();
        for (const auto& item : mItems)
            toolbar->Append(item);
        return toolbar;
    }
    void ToolbarAction(platform::ui::Toolbar& toolbar, ToolItem& item) override
    {
        Pressed.emplace_back(&toolbar, &item);
    }

    std::vector<std::shared_ptr<ToolItem>> mItems;
    std::vector<std::pair<platform::ui::Toolbar*, ToolItem*>> Pressed;
    StaticText* StaticText1;
    PushButtonCrossPlatform* btnBack;
    int Opens = 0;
    int ButtonHeightAtOpen = 0;

protected:
    void PageOpen() override { ++Opens; }
};

class FrameWindow : public ::testing::Test {
protected:
    // Runs while app is still alive, since the fixture's members go only after TearDown. Exists is
    // asked first because Instance would make a new frame. No event loop is running here, so
    // pending deferred deletions are delivered by hand.
    void TearDown() override
    {
        if (MainWindowVMK::Exists())
            MainWindowVMK::Instance().Close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::vector<std::string> itemNames()
    {
        std::vector<std::string> names;
        for (const auto& item : MainWindowVMK::Instance().MainToolbar().Items())
            names.push_back(item->Name);
        return names;
    }

    // One application per test, so quit state and menu handlers do not leak from one test to the
    // next.
    TestApplication app{true};
};

} // namespace

TEST_F(FrameWindow, FirstUseAndFirstPush)
{
    // Nothing is set up beforehand: the first Instance call makes and shows the frame. It stands
    // at 156 by 158 until the first push gives it the page's size.
    MainWindowVMK& frame = MainWindowVMK::Instance();
    EXPECT_EQ(&frame, &MainWindowVMK::Instance());
    EXPECT_TRUE(frame.isVisible());
    EXPECT_EQ(frame.Width(), 156);
    EXPECT_EQ(frame.Height(), 158);
    EXPECT_EQ(frame.Title(), "Corvane") << "the program's name";
    EXPECT_TRUE(frame.MainToolbar().Visible());
    EXPECT_EQ(frame.MainToolbar().Count(), 0u);
    EXPECT_FALSE(frame.Separator1().Visible());

    auto* page = new SamplePage(460, 467);
    page->Show(true);
    EXPECT_EQ(frame.StackCount(), 1u);
    EXPECT_EQ(frame.TopPage(), page);
    EXPECT_EQ(frame.Width(), 460);
    EXPECT_EQ(frame.Height(), 467);
    EXPECT_EQ(frame.MinWidth(), 460);
    EXPECT_EQ(frame.MinHeight(), 467);
    EXPECT_EQ(frame.Title(), "Corvane") << "a push never changes the title";
    EXPECT_FALSE(frame.MainToolbar().Visible()) << "a page without toolbar hides the frame's";
    EXPECT_FALSE(frame.Separator1().Visible());
    EXPECT_EQ(page->GetBounds(), (Bounds{0, 0, 460, 467}));
    EXPECT_EQ(page->Opens, 1);
    EXPECT_EQ(page->Locks(), kLockNone) << "the page base switches the design's locks off";
    EXPECT_FALSE(page->EraseBackground);
}

TEST_F(FrameWindow, PushParksThePageBelowAndPopRestoresIt)
{
    MainWindowVMK& frame = MainWindowVMK::Instance();
    auto* first = new SamplePage(460, 467, {"a", "b"});
    first->Title = "Corvane for iTunes v10.2 Release 1";
    first->Show(true);
    // A copy of the list, taken before the push; comparing it after the pop compares item
    // addresses rather than names.
    const auto firstItems = frame.MainToolbar().Items();
    EXPECT_EQ(itemNames(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(frame.MainToolbar().Visible());
    EXPECT_TRUE(frame.Separator1().Visible());

    // QPointer turns null when its object is destroyed, so the test can ask about the page after
    // its deletion without touching it.
    QPointer<SamplePage> second = new SamplePage(356, 98, {"x", "y", "z"});
    second->Show(true);
    EXPECT_EQ(first->Left(), MainWindowVMK::kParkedLeft);
    EXPECT_EQ(second->Left(), 0);
    ASSERT_EQ(frame.StackCount(), 2u);
    EXPECT_EQ(frame.StackedWidth(1), 356);
    EXPECT_EQ(frame.StackedHeight(1), 98);
    EXPECT_TRUE(frame.StackedKeep(1));
    EXPECT_EQ(itemNames(), (std::vector<std::string>{"x", "y", "z"})) << "exactly the new items, in order";
    EXPECT_EQ(frame.Width(), 356);
    EXPECT_EQ(frame.Height(), 98);
    EXPECT_EQ(frame.MinHeight(), 98) << "a smaller page lowers the minimum too";
    EXPECT_EQ(frame.Title(), "Corvane");
    corvane::test::SaveScreenshot(frame, "frame-two-pages");

    second->btnBack->Press(); // "Back": the page closes itself
    EXPECT_EQ(frame.StackCount(), 1u);
    EXPECT_EQ(first->Left(), 0);
    EXPECT_EQ(frame.Width(), 460);
    EXPECT_EQ(frame.Height(), 467);
    EXPECT_EQ(frame.MinWidth(), 460);
    EXPECT_EQ(frame.MinHeight(), 467);
    EXPECT_EQ(frame.Title(), "Corvane for iTunes v10.2 Release 1");
    EXPECT_EQ(frame.MainToolbar().Items(), firstItems) << "the same item objects again";
    // Close only schedules the deletion. Here the page's own button started it, so the page has to
    // live until that handler returns.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull()) << "the closed page is gone";
    EXPECT_FALSE(app.HasQuit());
}

// The second argument of Push is the keep flag. Pop takes off the top page whatever its flag, then
// goes on down while keep is off: top goes, middle (false) goes, bottom (true) stays and is shown
// again.
TEST_F(FrameWindow, PopRemovesPagesWithoutKeepDownToAKeptOne)
{
    MainWindowVMK& frame = MainWindowVMK::Instance();
    auto* bottom = new SamplePage(300, 200);
    auto* middle = new SamplePage(320, 220);
    auto* top = new SamplePage(340, 240);
    frame.Push(bottom, true);
    frame.Push(middle, false);
    frame.Push(top, true);
    frame.Pop();
    ASSERT_EQ(frame.StackCount(), 1u);
    EXPECT_EQ(frame.TopPage(), bottom);
    EXPECT_EQ(bottom->Left(), 0);
    EXPECT_EQ(middle->Left(), MainWindowVMK::kParkedLeft) << "a removed page stays where it was";
    EXPECT_FALSE(middle->IsClosed()) << "Pop does not close the pages it removes";
    EXPECT_EQ(frame.Width(), 300);
    EXPECT_FALSE(app.HasQuit());
}

TEST_F(FrameWindow, PoppingTheLastPageClosesTheFrameAndQuits)
{
    MainWindowVMK& frame = MainWindowVMK::Instance();
    auto* lower = new SamplePage(300, 200);
    auto* upper = new SamplePage(300, 200);
    frame.Push(lower, false);
    frame.Push(upper, true);
    // Upper goes as the top page and lower because of its flag, which empties the stack; that
    // closes the frame and ends the program with exit code 0.
    upper->Close(); // every page below has keep off
    EXPECT_TRUE(frame.IsClosed());
    EXPECT_TRUE(app.HasQuit());
    EXPECT_EQ(app.ExitCode(), 0);
    EXPECT_EQ(app.CancelCloseCount, 1) << "the application's quit handling ran";
    EXPECT_FALSE(MainWindowVMK::Exists());
    // The call goes through the old reference, so the frame object must outlive its closing
    // although Exists is already false.
    frame.Pop(); // an empty stack: nothing happens
}

TEST_F(FrameWindow, ClosingAPageThatIsNotOnTopLeavesTheTopPage)
{
    MainWindowVMK& frame = MainWindowVMK::Instance();
    auto* lower = new SamplePage(300, 200);
    auto* upper = new SamplePage(340, 240);
    lower->Show(true);
    upper->Show(true);
    // A page can leave from the middle or bottom of the stack. Only its own entry goes, and the
    // frame keeps the size of upper.
    lower->Close();
    ASSERT_EQ(frame.StackCount(), 1u);
    EXPECT_EQ(frame.TopPage(), upper);
    EXPECT_EQ(frame.Width(), 340);
}

TEST_F(FrameWindow, ToolbarPressesGoToTheTopPage)
{
    MainWindowVMK& frame = MainWindowVMK::Instance();
    auto* page = new SamplePage(400, 300, {"tbrClose", "tbrWebsite"});
    page->Show(true);
    // Items count from 0, so this is tbrWebsite. The page's item objects sit in the frame's
    // toolbar directly, which lets a page recognise its button by address.
    frame.MainToolbar().Press(*frame.MainToolbar().Item(1));
    ASSERT_EQ(page->Pressed.size(), 1u);
    EXPECT_EQ(page->Pressed[0].first, &frame.MainToolbar()) << "the frame's toolbar is passed";
    EXPECT_EQ(page->Pressed[0].second, page->mItems[1].get()) << "and the page's own item";
}

TEST_F(FrameWindow, MenuCommandsReachThePageOnTop)
{
    MainWindowVMK& frame = MainWindowVMK::Instance();
    auto bar = std::make_shared<MenuBar>();
    auto file = std::make_shared<MenuItem>("FileMenu", "&File");
    file->Append(std::make_shared<MenuItem>("FileQuit", "&Quit", "Cmd+Q", MenuItem::Role::Quit));
    bar->Append(file);
    auto tools = std::make_shared<MenuItem>("ToolsMenu", "Tools");
    tools->Append(std::make_shared<MenuItem>("mnuRestore", "Restore a Backup"));
    bar->Append(tools);
    frame.SetMenuBar(bar);

    int pageRestores = 0;
    int appRestores = 0;
    auto* main = new SamplePage(460, 467);
    // With main on top, this handler takes the command and the application's is not asked. Once
    // other covers main, the command passes over main and ends at the application.
    main->AddMenuHandler("mnuRestore", [&] {
        ++pageRestores;
        return true;
    });
    app.AddMenuHandler("mnuRestore", [&] {
        ++appRestores;
        return true;
    });
    main->Show(true);
    file->SetVisible(false); // the main page hides the File menu
    QAction* restore = frame.MenuView()->ActionFor("mnuRestore");
    ASSERT_TRUE(restore);
    restore->trigger();
    EXPECT_EQ(pageRestores, 1);
    EXPECT_EQ(appRestores, 0);

    auto* other = new SamplePage(300, 200);
    other->Show(true);
    frame.MenuView()->ActionFor("mnuRestore")->trigger();
    EXPECT_EQ(pageRestores, 1) << "only the page on top is asked";
    EXPECT_EQ(appRestores, 1);

    // Qt delivers shortcuts only in the active window, so the key press has to wait for
    // activation. ControlModifier stands for Command on macOS and Ctrl elsewhere, which matches
    // "Cmd+Q".
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame, corvane::test::kHangLimitMs));
    QTest::keyClick(&frame, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(app.HasQuit()) << "Quit's shortcut works with the File menu hidden";
}

TEST_F(FrameWindow, ResizingRedrawsOnlyAfterMoreThanFivePixels)
{
    MainWindowVMK& frame = MainWindowVMK::Instance();
    auto* page = new SamplePage(300, 200);
    page->Show(true);
    struct Step {
        int Width, Height;
        int Redraws; // total after this resizing event
    };
    // The distance is the change in width plus the change in height since the reference size: 303
    // x 202 gives 3 + 2 = 5, 303 x 203 gives 3 + 3 = 6. Small steps add up, because the reference
    // stays put until a redraw.
    const Step steps[] = {
        {300, 200, 0}, // the first event only takes the reference
        {303, 202, 0}, // 5 pixels: no redraw
        {303, 203, 1}, // 6 pixels: redraw, and the reference moves here
        {306, 205, 1}, // 5 from the new reference
        {300, 200, 2}, // 6 back
    };
    for (const auto& s : steps) {
        frame.SetSize(s.Width, s.Height);
        frame.Event_Resizing();
        EXPECT_EQ(frame.FullRedrawCount(), s.Redraws) << s.Width << " x " << s.Height;
    }
    // A page enters the stack with its locks off, so it starts to follow the frame's size only
    // from the first resizing event on.
    EXPECT_EQ(page->Locks(), kLockAll) << "resizing locks the top page to the frame";
    frame.SetSize(340, 260);
    EXPECT_EQ(page->Width(), 340) << "and the page follows the frame";
    EXPECT_EQ(page->Height(), 260);
    EXPECT_EQ(page->StaticText1->Width(), 300) << "and its locked label follows the page";
    frame.Event_Resized();
    EXPECT_EQ(frame.FullRedrawCount(), 3);
}

// The design bottom is 494 + 22 = 516; at 20 high the top must become 516 - 20 = 496. The change
// waits for Open, so before Show the design values still stand.
TEST_F(FrameWindow, ShellButtonsAre20PixelsHighAboveTheirDesignBottom)
{
    auto* page = new SamplePage(356, 536); // the button stands at top 494, 22 high
    EXPECT_EQ(page->btnBack->Top(), 494);
    EXPECT_EQ(page->btnBack->Height(), 22);
    page->Show(true);
    EXPECT_EQ(page->btnBack->Top(), 496);
    EXPECT_EQ(page->btnBack->Height(), PushButtonCrossPlatform::kHeight);
    EXPECT_EQ(page->ButtonHeightAtOpen, 20) << "the button's Open comes after the change";
    // A second Open must not move the button again; another shift by 2 would put it at 498.
    page->btnBack->RaiseOpen();
    EXPECT_EQ(page->btnBack->Top(), 496) << "once only";
}

TEST_F(FrameWindow, LabelHeightOfOneAndOfTwoLines)
{
    Window window;
    const std::string text = "An unexpected error has occurred.";
    auto* wide = Build<StaticText>(window, {.At = {0, 0, 2000, 20}, .Text = text, .Font = {.Bold = true},
                                            .Multiline = true});
    // This label gets its real width only below, since that depends on the font metrics of a label
    // already built.
    auto* narrow = Build<StaticText>(window, {.At = {0, 0, 10, 20}, .Text = text, .Font = {.Bold = true},
                                              .Multiline = true});
    const int one = StaticTextHeight::ReturnStaticTextHeight(*wide);
    const QFontMetrics metrics(wide->font());
    EXPECT_EQ(one, metrics.height());
    // Three quarters of the one-line width is too little for one line and enough for two: a text
    // 200 wide gets 150.
    narrow->SetWidth(metrics.horizontalAdvance(QString::fromStdString(text)) * 3 / 4);
    EXPECT_EQ(StaticTextHeight::ReturnStaticTextHeight(*narrow), 2 * metrics.height());
    // Only narrow changes; metrics still describes the smaller font, so a result above two of its
    // lines shows that narrow's own font was measured.
    narrow->SetTextSize(30);
    EXPECT_GT(StaticTextHeight::ReturnStaticTextHeight(*narrow), 2 * metrics.height()) << "the label's own font";
}

TEST_F(FrameWindow, ScreenshotOfTheFrameWithASamplePage)
{
    MainWindowVMK& frame = MainWindowVMK::Instance();
    auto* page = new SamplePage(460, 467);
    // Set before Show, because the toolbar is built from mItems when the page is pushed. The
    // flexible space counts as an item and shows up in the names.
    page->mItems = {std::make_shared<ToolItem>("tbrClose", ToolItem::kPushButton, "Close Program", close1()),
                    std::make_shared<ToolItem>("ToolItem2", ToolItem::kFlexibleSpace, "Untitled"),
                    std::make_shared<ToolItem>("tbrWebsite", ToolItem::kPushButton, "Visit quorvin.example", home1())};
    Build<Canvas>(*page, {.Name = "s5", .At = {70, 60, 320, 320}, .Backdrop = stop_sign()});
    page->Show(true);
    EXPECT_EQ(itemNames(), (std::vector<std::string>{"tbrClose", "ToolItem2", "tbrWebsite"}));
    corvane::test::SaveScreenshot(frame, "frame-sample-page");
}

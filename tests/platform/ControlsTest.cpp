// Controls made from their design tables: geometry, texts, fonts and flags as the table says, edge
// locks, the behaviour each kind adds, and exceptions from their handlers.
#include "platform/desktop/Picture.h"
#include "platform/ui/Build.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/Listbox.h"
#include "platform/ui/ProgressBar.h"
#include "platform/ui/ProgressWheel.h"
#include "platform/ui/PushButton.h"
#include "platform/ui/Separator.h"
#include "platform/ui/StaticText.h"
#include "platform/ui/TextArea.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"

#include "tests/support/EventLoop.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TestApplication.h"

#include <QAction>
#include <QFontInfo>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::ui;
using corvane::test::SaveScreenshot;
using corvane::test::TestApplication;

namespace {

// A window with one control of every kind, as a page or window of the program would declare them.
struct Sample {
    // The destructor deletes this window and nothing else, so the control pointers below are only
    // borrowed. They have no value until the constructor body sets them and must not be used once
    // the Sample is gone.
    Window* window = new Window();
    StaticText* label;
    StaticText* link;
    PushButton* button;
    Canvas* canvas;
    TextArea* area;
    TextField* field;
    CheckBox* check;
    ProgressBar* bar;
    ProgressWheel* wheel;
    Listbox* list;
    Separator* line;

    // Each table names just the fields it cares about and the rest keep their defaults. C++20
    // wants designated fields in the order of their declaration, so a new field has to be put in
    // at its proper place.
    Sample()
    {
        window->Apply({.Title = "Controls", .Width = 460, .Height = 420});
        label = Build<StaticText>(*window, {.Name = "txtUpdate",
                                            .At = {0, 10, 460, 35},
                                            .Text = "Do Not Plug In <b>Now</b>!",
                                            .Font = {.Size = 19, .Bold = true},
                                            .TextAlign = kAlignCenter});
        link = Build<StaticText>(*window, {.Name = "StaticText6",
                                           .At = {0, 50, 460, 20},
                                           .Text = "Visit quorvin.example For More Great Software!",
                                           .TextAlign = kAlignCenter,
                                           .TextColor = {0, 0, 255}});
        button = Build<PushButton>(*window, {.Name = "btnGo", .At = {119, 80, 223, 44}, .Caption = "Save & Go"});
        canvas = Build<Canvas>(*window, {.Name = "canPicture", .At = {20, 130, 64, 64}});
        area = Build<TextArea>(*window, {.Name = "txtComment", .At = {100, 130, 340, 80}, .Text = "line 1\nline 2"});
        field = Build<TextField>(*window, {.Name = "txtEmail", .At = {20, 220, 420, 24}, .Text = "a@b.example"});
        check = Build<CheckBox>(*window, {.Name = "chkScroll", .At = {20, 250, 200, 20}, .Caption = "Automatic Scroll",
                                          .Value = true});
        bar = Build<ProgressBar>(*window, {.Name = "ProgressBar1", .At = {96, 280, 240, 20}, .Value = 40});
        wheel = Build<ProgressWheel>(*window, {.Name = "ProgressWheel1", .At = {350, 282, 16, 16}});
        list = Build<Listbox>(*window, {.Name = "lstBackup", .At = {20, 310, 322, 80}});
        line = Build<Separator>(*window, {.Name = "Separator1", .At = {0, 400, 460, 4}});
        // The picture has the canvas's size, 64 x 64, with a block covering pixels 8 to 55 each
        // way. The strip outside the block leaves room for a Paint handler to draw where the block
        // cannot be mistaken for its work.
        auto icon = std::make_shared<Picture>(64, 64);
        icon->Graphics().ForeColor = {52, 120, 200};
        icon->Graphics().FillRect(8, 8, 48, 48);
        canvas->SetBackdrop(icon);
        // These two rows are what the list tests count on: ListCount() is 2, and the last index is
        // 1.
        list->AddRow("2011-06-10 14:23:05");
        list->AddRow("2011-06-11 09:00:00");
    }
    ~Sample() { delete window; }
};

} // namespace

TEST(Controls, TablesGiveGeometryTextsAndFonts)
{
    Sample s;
    EXPECT_EQ(s.label->GetBounds(), (Bounds{0, 10, 460, 35}));
    EXPECT_EQ(s.button->GetBounds(), (Bounds{119, 80, 223, 44}));
    EXPECT_EQ(s.list->GetBounds(), (Bounds{20, 310, 322, 80}));
    EXPECT_EQ(s.label->Name(), "txtUpdate");
    EXPECT_EQ(s.window->Content().FindControl("lstBackup"), s.list);

    // Texts are plain: markup and '&' stay as they are.
    EXPECT_EQ(s.label->Text(), "Do Not Plug In <b>Now</b>!");
    // Qt's own setting is checked as well, because a QLabel left to detect the format would render
    // the tags as bold text although its text() still returned the same string.
    EXPECT_EQ(s.label->textFormat(), Qt::PlainText);
    EXPECT_EQ(s.button->Caption(), "Save & Go");
    EXPECT_EQ(s.area->Text(), "line 1\nline 2");
    EXPECT_EQ(s.field->Text(), "a@b.example");
    EXPECT_EQ(s.check->Caption(), "Automatic Scroll");
    EXPECT_TRUE(s.check->Value());

    // Font sizes are pixels; "System" is the application's font.
    EXPECT_EQ(s.label->font().pixelSize(), 19);
    EXPECT_TRUE(s.label->font().bold());
    EXPECT_EQ(s.link->font().family(), QApplication::font().family());
    EXPECT_FALSE(s.link->font().bold());
    EXPECT_EQ(s.link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    // The alignment is a set of flags that may hold a vertical part too, so only the horizontal
    // bit is tested.
    EXPECT_TRUE(s.label->alignment() & Qt::AlignHCenter);
    s.label->SetTextSize(17);
    EXPECT_EQ(s.label->font().pixelSize(), 17);
    EXPECT_TRUE(s.label->font().bold()) << "changing the size keeps the other settings";

    s.window->Show();
    SaveScreenshot(*s.window, "controls");
}

TEST(Controls, EdgeLocksFollowTheContainersSize)
{
    struct Case {
        LockFlags Locks;
        Bounds After; // for a control at {10, 20, 100, 30} when the surface grows by 40 x 25
    };
    // A lock keeps the distance to its edge. With the right edge alone the control moves, x going
    // from 10 to 50. With left and right together it stretches, the width going from 100 to 140.
    // Height works the same way with the 25 pixels of growth: y becomes 45, or the height 55. No
    // lock at all gives the same result as left and top.
    const Case cases[] = {
        {kLockNone, {10, 20, 100, 30}},
        {kLockLeftTop, {10, 20, 100, 30}},
        {{.Right = true}, {50, 20, 100, 30}},
        {{.Left = true, .Right = true}, {10, 20, 140, 30}},
        {{.Bottom = true}, {10, 45, 100, 30}},
        {{.Top = true, .Bottom = true}, {10, 20, 100, 55}},
        {kLockAll, {10, 20, 140, 55}},
        {{.Right = true, .Bottom = true}, {50, 45, 100, 30}},
    };
    Window window;
    // The size is set before any button is built, so the growth of 40 x 25 is measured from 300 x
    // 200. Building first would tie the expected bounds to the window's default size.
    window.Apply({.Width = 300, .Height = 200});
    std::vector<PushButton*> buttons;
    for (const auto& c : cases)
        buttons.push_back(Build<PushButton>(window, {.At = {10, 20, 100, 30}, .Locks = c.Locks}));
    window.SetSize(340, 225);
    for (size_t i = 0; i < buttons.size(); ++i)
        EXPECT_EQ(buttons[i]->GetBounds(), cases[i].After) << "case " << i;
    // Going back to the first size must undo every move and stretch exactly; an adjustment that
    // lost or added a pixel on each resize would show up here.
    window.SetSize(300, 200);
    for (auto* b : buttons)
        EXPECT_EQ(b->GetBounds(), (Bounds{10, 20, 100, 30})) << "shrinking back restores the design";
}

TEST(Controls, ProgressBarShowsValuesBeyondItsRange)
{
    Sample s;
    ProgressBar& bar = *s.bar;
    bar.SetMaximum(1500);
    // Value() is what the program set, value() is what Qt draws. QProgressBar ignores a setValue()
    // outside its range, so passing 1750 straight on would leave the old 40 on show; the control
    // has to clip it to 1500 for Qt and remember 1750 itself.
    bar.SetValue(1750);
    EXPECT_EQ(bar.Value(), 1750) << "the control keeps what it was given";
    EXPECT_EQ(bar.value(), bar.maximum()) << "and shows a full bar";
    bar.SetValue(-5);
    EXPECT_EQ(bar.value(), 0);
    bar.SetValue(250);
    EXPECT_EQ(bar.value(), 250);
    // QProgressBar turns into a busy indicator when its minimum and maximum are both 0, so a
    // maximum of 0 has to reach Qt unchanged.
    bar.SetMaximum(0);
    EXPECT_EQ(bar.maximum(), 0) << "no length known: the busy bar";
    EXPECT_EQ(bar.Maximum(), 0);
}

TEST(Controls, ListboxRowsTagsAndSelection)
{
    Sample s;
    Listbox& list = *s.list;
    int changes = 0;
    list.Change = [&] { ++changes; };
    EXPECT_EQ(list.ListCount(), 2);
    EXPECT_EQ(list.ListIndex(), -1);
    list.SetRowTag(list.LastIndex(), Variant(std::make_shared<FolderItem>("/tmp/x/iTunesPrefs.xml")));
    EXPECT_EQ(list.Cell(1, 0), "2011-06-11 09:00:00");
    // Reading past the last row is allowed: a cell gives an empty text and a tag gives Nil, so
    // callers need no range check of their own for reads.
    EXPECT_EQ(list.Cell(5, 0), "");
    EXPECT_TRUE(list.RowTag(0).IsNil());
    EXPECT_FALSE(list.RowTag(1).IsNil());
    EXPECT_TRUE(list.RowTag(9).IsNil());

    list.SetListIndex(1);
    EXPECT_EQ(list.ListIndex(), 1);
    // An index of -1 clears the selection, and that counts as a change too. The total of 2 comes
    // from selecting row 1 and clearing it again; setting the tag and reading cells must not
    // notify.
    list.SetListIndex(-1);
    EXPECT_EQ(list.ListIndex(), -1);
    EXPECT_EQ(changes, 2);
    list.DeleteAllRows();
    EXPECT_EQ(list.ListCount(), 0);
    EXPECT_TRUE(list.RowTag(0).IsNil());
}

TEST(Controls, TextAreaAndFieldKeepPlainTextWithinTheirLimits)
{
    Window window;
    int changes = 0;
    auto* area = Build<TextArea>(window, {.At = {0, 0, 200, 60}, .Text = "<i>x</i>", .LimitText = 5,
                                          .TextChange = [&] { ++changes; }});
    EXPECT_EQ(area->Text(), "<i>x<") << "cut at the limit, markup kept as text";
    // The limit counts line breaks as characters: "a", a break, "b", "c" and a second break make
    // 5, so "def" is dropped entirely.
    area->SetText("a\nbc\ndef");
    EXPECT_EQ(area->Text(), "a\nbc\n");
    // This is a lower bound, since setting one text may be reported in more than one notice.
    EXPECT_GE(changes, 1);
    EXPECT_EQ(area->LineNumAtCharPos(0), 0);
    EXPECT_EQ(area->LineNumAtCharPos(3), 1);
    // Length() is 5 here, the position just after the last break, which lies on the empty third
    // line. Lines count from 0, so the answer is 2.
    EXPECT_EQ(area->LineNumAtCharPos(area->Length()), 2);

    auto* field = Build<TextField>(window, {.At = {0, 70, 200, 24}, .Password = true});
    // QLineEdit stops at 32767 characters unless told otherwise, so 40000 shows that the field
    // raises that limit. Password mode hides the characters on screen only; Text() still returns
    // them.
    field->SetText(std::string(40000, 'x'));
    EXPECT_EQ(field->Text().size(), 40000u) << "no limit unless the table sets one";
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
}

TEST(Controls, ToolItemsAreSharedBetweenToolbarsAndPressesReportTheItem)
{
    auto close = std::make_shared<ToolItem>("tbrClose", ToolItem::kPushButton, "Close Program");
    auto space = std::make_shared<ToolItem>("ToolItem2", ToolItem::kFlexibleSpace, "Untitled");
    auto web = std::make_shared<ToolItem>("tbrWebsite", ToolItem::kPushButton, "Visit quorvin.example");
    Toolbar source;
    source.Append(close);
    source.Append(space);
    source.Append(web);
    Toolbar shown;
    // Both toolbars hold shared pointers to the same items, and the flexible space is an item like
    // the others, so it counts towards the 3.
    for (const auto& item : source.Items())
        shown.Append(item);
    EXPECT_EQ(shown.Item(0), close) << "the same item object, not a copy";
    EXPECT_EQ(shown.Count(), 3u);

    // Pointers are recorded rather than names, so the comparison proves that the handler receives
    // the very item that was pressed, in the order of the presses.
    std::vector<ToolItem*> pressed;
    shown.Action = [&](ToolItem& item) { pressed.push_back(&item); };
    shown.Press(*web);
    shown.Press(*close);
    EXPECT_EQ(pressed, (std::vector<ToolItem*>{web.get(), close.get()}));
    // Drawn once each, however often the toolbar was redrawn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A widget handed to deleteLater() remains a child until its DeferredDelete event is
    // delivered. Counting without delivering those events first could include buttons that have
    // already been replaced.
    int drawn = 0;
    for (auto* b : shown.findChildren<QToolButton*>())
        drawn += b->defaultAction() && b->defaultAction()->text() == QStringLiteral("Close Program");
    EXPECT_EQ(drawn, 1);
    // Removing the first item moves the others down by one, so the space goes from index 1 to 0.
    // An index past the end, such as 7, removes nothing.
    shown.Remove(0);
    EXPECT_EQ(shown.Item(0), space);
    shown.Remove(7);
    EXPECT_EQ(shown.Count(), 2u);
}

TEST(Controls, WheelTurnsOnlyWhileShownAndCanvasPaintsItsBackdrop)
{
    Sample s;
    EXPECT_FALSE(s.wheel->IsTurning());
    s.window->Show();
    EXPECT_TRUE(s.wheel->IsTurning());
    const int phase = s.wheel->Phase();
    // The phase advances only while events are delivered, so the test runs the loop until it
    // differs from the value read before; comparing at once would prove nothing.
    EXPECT_TRUE(corvane::test::RunEventLoopUntil([&] { return s.wheel->Phase() != phase; }));
    s.wheel->SetVisible(false);
    EXPECT_FALSE(s.wheel->IsTurning());

    int paints = 0;
    s.canvas->Paint = [&](Graphics& g) {
        ++paints;
        EXPECT_EQ(g.Width(), 64);
        g.ForeColor = {255, 0, 0};
        g.FillRect(60, 60, 4, 4);
    };
    // grab() paints the canvas immediately, without waiting for the event loop. The handler's
    // square covers pixels 60 to 63, outside the backdrop's block, so each of the two sampled
    // points belongs to one layer.
    const QImage shot = s.canvas->grab().toImage();
    EXPECT_GE(paints, 1);
    EXPECT_EQ(shot.pixelColor(30, 30), QColor(52, 120, 200)) << "the backdrop at its own size";
    EXPECT_EQ(shot.pixelColor(62, 62), QColor(255, 0, 0)) << "then the Paint handler";
}

TEST(Controls, ExceptionsFromHandlersReachTheApplication)
{
    // The application is declared first so that it is destroyed last and is there to receive
    // exceptions for as long as the window exists. Qt does not support exceptions passing through
    // its event delivery, so the controls have to catch them and hand them over.
    TestApplication app;
    Sample s;
    s.button->Action = [] { throw NilObjectException("from a button"); };
    s.canvas->Paint = [](Graphics&) { throw OutOfBoundsException("from a paint"); };
    s.list->Change = [] { throw std::runtime_error("from a list"); };
    s.window->Show();
    s.button->Press();
    (void)s.canvas->grab();
    s.list->SetListIndex(0);
    ASSERT_GE(app.UnhandledMessages.size(), 3u);
    EXPECT_EQ(app.UnhandledMessages[0], "from a button");
    // The canvas may be painted more than once, so this message has no fixed index and is searched
    // for. The button's and the list's are raised directly by the calls here, which fixes them as
    // first and last.
    EXPECT_NE(std::find(app.UnhandledMessages.begin(), app.UnhandledMessages.end(), "from a paint"),
              app.UnhandledMessages.end());
    EXPECT_EQ(app.UnhandledMessages.back(), "from a list");
    // The control still works afterwards.
    int presses = 0;
    s.button->Action = [&] { ++presses; };
    s.button->Press();
    EXPECT_EQ(presses, 1);
}

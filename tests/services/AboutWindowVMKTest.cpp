// The About window: its texts and layout with and without a program icon, the placeholders of its
// copyright line, the link to the company's web address and the icon's link.
#include "services/ui/AboutWindowVMK.h"

#include "frame/Pictures.h"
#include "platform/desktop/Picture.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/StaticText.h"

#include "tests/support/EventLoop.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Screenshots.h"
#include "tests/support/StubTools.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestAppVMK.h"

#include <QApplication>
#include <QEnterEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace corvane::test;
using platform::ui::Bounds;
using platform::ui::StaticText;

namespace {

const char* const kUrl = "http://www.quorvin.example";

// Supplies the application object from which the window takes its texts, icon and addresses. Tests
// change these fields before calling show() for anything that is laid out or written at opening.
class AboutWindow : public ::testing::Test {
protected:
    AboutWindow()
    {
        app.CompanyName = "Quorvin Software";
        app.CompanyUrl = kUrl;
        app.ProgramIcon = Corvane_128x128();
        app.FeedbackPictureUrl = kUrl;
        app.ProgramYear = "2011";
        app.VersionNumber = "10.2 Release 1";
    }

    // Windows a test left open are closed here, and their scheduled deletion is delivered while
    // the application object still exists. The guarded pointers are null for windows that are
    // already gone.
    void TearDown() override
    {
        for (auto& window : windows) {
            if (window && !window->IsClosed())
                window->Close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The window deletes itself after closing, so callers must not delete the returned pointer,
    // nor use it once the delete events have been delivered.
    AboutWindowVMK* show()
    {
        auto* window = new AboutWindowVMK();
        window->Show();
        windows.emplace_back(window);
        return window;
    }

    // Sends the event straight to the widget, so hovering works without moving the real mouse
    // pointer.
    static void enter(QWidget& widget)
    {
        QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&widget, &event);
    }

    static void leave(QWidget& widget)
    {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(&widget, &event);
    }

    // Members are built in this order and destroyed in reverse, so the temporary home exists
    // before the application object and outlasts it.
    TempHome home;
    TestAppVMK app{true};
    std::vector<QPointer<AboutWindowVMK>> windows;
};

} // namespace

TEST_F(AboutWindow, LayoutWithAndWithoutTheIcon)
{
    struct Case {
        const char* name;
        std::shared_ptr<platform::Picture> icon;
        int height;
        Bounds canvas;
    };
    // The window is 188 high without an icon and grows by the icon's height: 188 + 128 = 316 and
    // 188 + 21 = 209. The canvas is centred in the width of 416, so (416 - 128) / 2 = 144. Without
    // an icon it sits at 470, beyond the right edge and out of sight.
    const Case cases[] = {
        {"about-window", Corvane_128x128(), 316, {144, 10, 128, 128}},
        {"about-window-no-icon", nullptr, 188, {470, 10, 128, 128}},
        // An odd width difference: 383 / 2 drops its half pixel. The icon is not scaled.
        {"about-window-small-icon", std::make_shared<platform::Picture>(33, 21), 209, {191, 10, 33, 21}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.ProgramIcon = c.icon;
        // Every choice of the command makes a window laid out afresh.
        for (int round = 0; round < 2; ++round) {
            AboutWindowVMK& w = *show();
            EXPECT_EQ(w.Title(), "About Corvane");
            EXPECT_FALSE(w.Resizeable());
            EXPECT_EQ(w.Width(), 416);
            EXPECT_EQ(w.Height(), c.height);
            EXPECT_EQ(w.canProgramIcon->GetBounds(), c.canvas);
            EXPECT_EQ(w.canProgramIcon->Backdrop().get(), c.icon.get());

            // All four labels keep their distance to the bottom edge.
            const int dy = c.height - 188;
            // With the large icon dy is 128, so the name moves from 14 to 142. Its distance to the
            // bottom stays the same: 188 - 14 = 174 and 316 - 142 = 174.
            const std::pair<StaticText*, Bounds> labels[] = {
                {w.txtProgramName, {0, 14 + dy, 416, 22}},
                {w.txtVersion, {0, 49 + dy, 416, 20}},
                {w.txtCopyright, {0, 84 + dy, 416, 20}},
                {w.txtLink, {0, 119 + dy, 416, 21}},
            };
            for (const auto& [label, bounds] : labels) {
                EXPECT_EQ(label->GetBounds(), bounds) << label->Name();
                EXPECT_EQ(label->TextAlign(), platform::ui::kAlignCenter) << label->Name();
                EXPECT_EQ(label->Locks(), (platform::ui::LockFlags{.Bottom = true})) << label->Name();
            }
            EXPECT_EQ(w.txtProgramName->Text(), "Corvane");
            EXPECT_TRUE(w.txtProgramName->Bold());
            EXPECT_EQ(w.txtVersion->Text(), "v10.2 Release 1");
            EXPECT_EQ(w.txtCopyright->Text(), "Copyright \u00A9 2011 Quorvin Software");
            EXPECT_EQ(w.txtLink->Text(), "Quorvin Software");
            EXPECT_EQ(w.txtLink->TextColor(), (platform::Color{0, 0, 255}));
            EXPECT_FALSE(w.txtLink->Underline());
            if (round == 0)
                SaveScreenshot(w, c.name);
            w.Close();
            // Delivers the deletion now, so the next round starts without the previous window.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

TEST_F(AboutWindow, PlaceholdersAreReplacedOnceEachYearFirst)
{
    // The year brings a "#Company#" of its own: it is the first one, so the designed one stays.
    app.ProgramYear = "2011 #Company#";
    app.CompanyName = "Quorvin #Year#";
    AboutWindowVMK& w = *show();
    // Replacing the year first gives "2011 #Company# #Company#". The company then fills the first
    // of the two, and the "#Year#" it brings along stays, because the year's turn is over.
    EXPECT_EQ(w.txtCopyright->Text(), "Copyright \u00A9 2011 Quorvin #Year# #Company#");
    EXPECT_EQ(w.txtLink->Text(), "Quorvin #Year#");
}

TEST_F(AboutWindow, TheLinkAndTheIconOpenTheirAddresses)
{
    StubTools tools;
    const std::string record = home.Sub("opened.txt");
    tools.Add("xdg-open", "printf '%s\\n' \"$1\" >> '" + record + "'");
    AboutWindowVMK& w = *show();

    // The link: pointing finger and underline while the mouse is over it.
    StaticText& link = *w.txtLink;
    enter(link);
    EXPECT_TRUE(link.Underline());
    EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
    leave(link);
    EXPECT_FALSE(link.Underline());
    // Qt sets this attribute with a widget's own cursor and clears it when that cursor is removed,
    // so the label must go back to inheriting one, not merely get an arrow.
    EXPECT_FALSE(link.testAttribute(Qt::WA_SetCursor));
    // Changed after the window was shown, so the click has to read the current address. The "&"
    // and "$(id)" mean something to a shell; the record must hold them unchanged.
    app.CompanyUrl = "https://quorvin.example/about?x=1&y=$(id)";
    QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(200, 5));
    // Waiting for the first line before the icon is clicked fixes the order of the two lines in
    // the record.
    ASSERT_TRUE(RunEventLoopUntil([&] { return !ReadFile(record).empty(); }));

    // The icon: inert without an address, a link with one.
    platform::ui::Canvas& icon = *w.canProgramIcon;
    // The address is looked up anew on each visit of the mouse, so the same open window turns from
    // inert to clickable.
    app.FeedbackPictureUrl = "";
    enter(icon);
    EXPECT_FALSE(icon.testAttribute(Qt::WA_SetCursor));
    QTest::mouseClick(&icon, Qt::LeftButton, {}, QPoint(64, 64));
    leave(icon);
    app.FeedbackPictureUrl = "http://www.quorvin.example/icon";
    enter(icon);
    EXPECT_EQ(icon.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(&icon, Qt::LeftButton, {}, QPoint(64, 64));
    leave(icon);
    EXPECT_FALSE(icon.testAttribute(Qt::WA_SetCursor));

    // The first address and its line break take size() + 1 bytes, so anything longer means that
    // the second one has arrived. The further 300 ms give an unwanted third opening, such as one
    // from the inert click, time to show up.
    ASSERT_TRUE(RunEventLoopUntil([&] { return ReadFile(record).size() > app.CompanyUrl.size() + 1; }));
    RunEventLoopFor(300);
    EXPECT_EQ(ReadFile(record), app.CompanyUrl + "\n" + app.FeedbackPictureUrl + "\n");
    EXPECT_FALSE(w.IsClosed());
}

TEST_F(AboutWindow, ShownModallyUntilItsCloseBox)
{
    QPointer<AboutWindowVMK> window = new AboutWindowVMK();
    windows.push_back(window);
    bool modal = false;
    // Runs once the modal loop has started. The close is put off to a second timer, so the state
    // is recorded before anything changes it.
    QTimer::singleShot(0, [&] {
        modal = window && window->isVisible() && QApplication::activeModalWidget() == window.data();
        QTimer::singleShot(0, [&] {
            if (window)
                window->close(); // as the close box does
        });
    });
    window->ShowModal();
    EXPECT_TRUE(modal);
    // The window has to survive the end of its modal loop, because callers may still read it after
    // ShowModal returns; its deletion is left to TearDown.
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->IsClosed());
    EXPECT_FALSE(window->isVisible());
}

// The update-offer page: its lines for free, paid and forced offers, its layout, the release notes
// as plain text, "Remind Me Later" on to the main page, "Download Update" on to a new download page.
#include "services/ui/UpdateAvailiableWindowVMK.h"

#include "services/ui/DownloadUpdateWindowVMK.h"

#include "frame/Pictures.h"
#include "frame/Settings.h"
#include "frame/ui/MainWindowVMK.h"
#include "frame/ui/PushButtonCrossPlatform.h"
#include "platform/desktop/Picture.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/StaticText.h"
#include "platform/ui/TextArea.h"

#include "tests/support/EventLoop.h"
#include "tests/support/Screenshots.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestAppVMK.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

using namespace corvane::test;
using platform::ui::Bounds;
using platform::ui::LockFlags;

namespace {

// A bare page that the fixture's main-window hook shows in place of the real main page; a test
// recognises it by casting the frame's top page to this type.
class MainStandIn : public HelperWindowVMK {
public:
    MainStandIn() { Apply({.Width = 500, .Height = 300}); }
};

// Gives a test known application values and default settings. The expected texts depend on them:
// the version set here comes back in the line "You have version 10.2 Release 1".
class OfferPage : public ::testing::Test {
protected:
    OfferPage()
    {
        app.VersionNumber = "10.2 Release 1";
        app.CompanyEmail = "support@quorvin.example";
        app.ProgramIcon = Corvane_128x128();
        // The hook keeps no pointer to the page it creates, so a test has to look it up through
        // the frame.
        app.WhenOpenMainWindow = [] { (new MainStandIn())->Show(true); };
        // Replaces the shared settings with defaults, so that nothing installed by an earlier test
        // of the same process carries over.
        Settings::Install(Settings());
    }

    void TearDown() override
    {
        // A test may have closed the frame itself or never shown a page, so its existence is asked
        // before the instance is used.
        if (MainWindowVMK::Exists())
            MainWindowVMK::Instance().Close();
        // Qt deletes an object marked with deleteLater when its DeferredDelete event is delivered,
        // and no event loop runs between tests. Delivering these events here destroys the closed
        // pages while the application object below is still alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Declared first, so it is built before the scripted dialogs and destroyed after them.
    TestAppVMK app{true};
    ScriptedDialogs dialogs;
};

} // namespace

TEST_F(OfferPage, LinesOfFreePaidAndForcedOffers)
{
    struct Case {
        bool isFree;
        const char* version;
        const char* notes;
        bool forced;
        const char* newVersion;
        const char* freeOrPaid;
    };
    // The rows vary price and force separately: free and optional, paid and forced, free and
    // forced. The price line must follow the first flag alone, and the visibility of the remind
    // button the forced flag alone.
    const Case cases[] = {
        {true, "10.3", "Fixes.\nFaster start.\n\n- one\n- two", false, "Version 10.3", "This is a free update."},
        {false, "11.0", "New.", true, "Version 11.0", "This is a paid update."},
        {true, "10.3", "Fixes.", true, "Version 10.3", "This is a free update."},
        // Nothing is checked: an empty version and empty notes show as they are.
        {false, "", "", false, "Version ", "This is a paid update."},
    };
    for (const auto& c : cases) {
        QPointer<UpdateAvailiableWindowVMK> page =
            new UpdateAvailiableWindowVMK(c.isFree, c.version, c.notes, "http://dl.example/Setup.dmg", c.forced);
        page->Show(true);
        EXPECT_EQ(page->txtHeadline->Text(), "A new version of Corvane is available!");
        EXPECT_EQ(page->txtNewVersion->Text(), c.newVersion);
        EXPECT_EQ(page->txtCurrentVersion->Text(), "You have version 10.2 Release 1");
        EXPECT_EQ(page->txtFreeOrPaid->Text(), c.freeOrPaid);
        EXPECT_EQ(page->StaticText4->Text(), "Release notes:");
        EXPECT_EQ(page->txtDescription->Text(), c.notes);
        EXPECT_EQ(page->btnSkip->Visible(), !c.forced) << c.version;
        EXPECT_TRUE(page->btnDownload->Visible());
        page->Close();
    }
    // Showing and closing an offer must not lead to the main window by itself; that takes a press
    // on the remind button.
    EXPECT_EQ(app.OpenMainWindowCount, 0);
}

// The bounds read left, top, width, height. The text column starts at 96 and ends at 96 + 477 =
// 573, where the download button ends too (430 + 143), which leaves 29 of the frame's 602 on the
// right. The buttons end at 371 + 20 = 391, 20 above the lower edge of 411.
TEST_F(OfferPage, LayoutOfTheDesignTable)
{
    auto* page = new UpdateAvailiableWindowVMK(true, "10.3", "Line one\nLine two", "http://dl.example/Setup.dmg", false);
    page->Show(true);
    MainWindowVMK& frame = MainWindowVMK::Instance();
    EXPECT_EQ(frame.Width(), 602);
    EXPECT_EQ(frame.Height(), 411);
    EXPECT_FALSE(frame.MainToolbar().Visible()) << "the page brings no toolbar";
    EXPECT_EQ(page->Locks(), platform::ui::kLockNone) << "the page base lets go of the edges";

    const LockFlags leftTopRight = platform::ui::kLockLeftTopRight;
    struct Label {
        platform::ui::StaticText* label;
        Bounds at;
        bool bold;
    };
    const Label labels[] = {
        {page->txtHeadline, {96, 14, 477, 20}, true},     {page->txtNewVersion, {96, 41, 477, 20}, false},
        {page->txtCurrentVersion, {96, 68, 477, 20}, false}, {page->txtFreeOrPaid, {96, 96, 477, 20}, false},
        {page->StaticText4, {96, 138, 477, 20}, false},
    };
    for (const auto& l : labels) {
        EXPECT_EQ(l.label->GetBounds(), l.at) << l.label->Name();
        EXPECT_EQ(l.label->Bold(), l.bold) << l.label->Name();
        EXPECT_EQ(l.label->Locks(), leftTopRight) << l.label->Name();
        EXPECT_EQ(l.label->TextAlign(), platform::ui::kAlignLeft);
        EXPECT_FALSE(l.label->Multiline());
    }
    EXPECT_EQ(page->Canvas2->GetBounds(), (Bounds{20, 14, 64, 64}));
    // An assertion rather than an expectation, because the next two lines dereference the pointer.
    ASSERT_NE(page->Canvas2->Backdrop(), nullptr);
    EXPECT_EQ(page->Canvas2->Backdrop()->Width(), 64);
    EXPECT_EQ(page->Canvas2->Backdrop()->Height(), 64);
    EXPECT_EQ(page->txtDescription->GetBounds(), (Bounds{96, 158, 477, 195}));
    EXPECT_EQ(page->txtDescription->Locks(), platform::ui::kLockAll);
    EXPECT_FALSE(page->txtDescription->ReadOnly()) << "the user may type into the notes";

    // Both buttons are 20 high with their bottom edge where the design put it.
    EXPECT_EQ(page->btnSkip->GetBounds(), (Bounds{96, 371, 144, 20}));
    EXPECT_EQ(page->btnSkip->Caption(), "Remind Me Later");
    // The remind button holds to the left edge and the download button to the right, both to the
    // bottom, so a wider window only widens the gap between them, 190 at the design size (430 -
    // 240).
    EXPECT_EQ(page->btnSkip->Locks(), (LockFlags{.Left = true, .Bottom = true}));
    EXPECT_EQ(page->btnDownload->GetBounds(), (Bounds{430, 371, 143, 20}));
    EXPECT_EQ(page->btnDownload->Caption(), "Download Update");
    EXPECT_EQ(page->btnDownload->Locks(), (LockFlags{.Right = true, .Bottom = true}));
    for (auto* button : {page->btnSkip, page->btnDownload}) {
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->IsCancel());
    }
    SaveScreenshot(frame, "update-offer-page");
}

TEST_F(OfferPage, ReleaseNotesAreShownAsPlainText)
{
    // Each piece would change if it were read as HTML: the tags would vanish, the entity would
    // become a single ampersand and the image would be looked up.
    const std::string notes = "<b>Bold?</b> <img src=\"http://evil.example/x.png\"> &amp; <a href=\"x\">link</a>";
    auto* page = new UpdateAvailiableWindowVMK(true, "<i>10.3</i>", notes, "http://dl.example/Setup.dmg", false);
    page->Show(true);
    EXPECT_EQ(page->txtDescription->Text(), notes);
    EXPECT_EQ(page->txtDescription->toPlainText().toStdString(), notes) << "no markup is read";
    EXPECT_EQ(page->txtNewVersion->Text(), "Version <i>10.3</i>");
    // The string alone does not settle how a label is drawn: under Qt's automatic format, text
    // that looks like markup is rendered as markup.
    EXPECT_EQ(page->txtNewVersion->textFormat(), Qt::PlainText);
}

TEST_F(OfferPage, RemindMeLaterGoesOnToTheMainPageAndTheOfferStaysBeneath)
{
    QPointer<UpdateAvailiableWindowVMK> page =
        new UpdateAvailiableWindowVMK(false, "11.0", "New.", "http://dl.example/Paid.dmg", false);
    page->Show(true);
    page->btnSkip->Press();
    // The hook runs inside the press, so the count is right without running the event loop.
    EXPECT_EQ(app.OpenMainWindowCount, 1);
    MainWindowVMK& frame = MainWindowVMK::Instance();
    // The stack counts from the bottom: index 0 is the offer, index 1 the main page on top of it.
    // The offer is kept and parked to the side, not closed.
    ASSERT_EQ(frame.StackCount(), 2u);
    EXPECT_EQ(frame.Page(0), page.data());
    EXPECT_TRUE(frame.StackedKeep(0));
    EXPECT_EQ(page->Left(), MainWindowVMK::kParkedLeft);
    EXPECT_NE(dynamic_cast<MainStandIn*>(frame.TopPage()), nullptr);
}

TEST_F(OfferPage, EachDownloadPressPushesANewDownloadPage)
{
    struct Case {
        bool forced;
    };
    for (const Case c : {Case{false}, Case{true}}) {
        QPointer<UpdateAvailiableWindowVMK> page =
            new UpdateAvailiableWindowVMK(true, "10.3", "Fixes.", "http://dl.example/files/Setup.dmg", c.forced);
        page->Show(true);
        MainWindowVMK& frame = MainWindowVMK::Instance();
        // The count before the press is also the index of the page pushed next. With just the
        // offer on the stack it is 1, so afterwards the count must be 2 and entry 1 is the
        // download page.
        const size_t below = frame.StackCount();
        page->btnDownload->Press();
        // The cast gives null when another kind of page is on top, so the assertion below checks
        // the type as well as the presence.
        QPointer<DownloadUpdateWindowVMK> first = dynamic_cast<DownloadUpdateWindowVMK*>(frame.TopPage());
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(frame.StackCount(), below + 1);
        EXPECT_TRUE(frame.StackedKeep(below));
        EXPECT_EQ(first->btnBack->Visible(), !c.forced) << "a forced update has no way back";
        EXPECT_TRUE(first->PushButton1->Visible());
        // Back in the first quarter second: nothing is fetched, and the offer shows again.
        if (!c.forced) {
            first->btnBack->Press();
            EXPECT_EQ(frame.TopPage(), page.data());
            // Going back moves the offer from its parked position to the left edge again, and the
            // frame returns to the size of this page.
            EXPECT_EQ(page->Left(), 0);
            EXPECT_EQ(frame.Width(), 602);
            EXPECT_EQ(frame.Height(), 411);
            page->btnDownload->Press();
            auto* second = dynamic_cast<DownloadUpdateWindowVMK*>(frame.TopPage());
            ASSERT_NE(second, nullptr);
            EXPECT_NE(second, first.data());
            second->PushButton1->Press();
        } else {
            first->PushButton1->Press();
        }
        // Outlasts the quarter second a download page waits before it starts: 400 ms against 250,
        // so a start that the press failed to stop would show by now.
        RunEventLoopFor(400);
        EXPECT_TRUE(dialogs.Messages().empty()) << "a stopped page starts no download";
        EXPECT_EQ(app.OpenMainWindowCount, 0);
        // TearDown runs once, after both passes, so the frame is closed and the deferred deletions
        // delivered here as well; the second pass then starts without the pages of the first.
        MainWindowVMK::Instance().Close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

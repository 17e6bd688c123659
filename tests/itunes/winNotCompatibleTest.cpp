// The incompatible-version page in the frame window: its label and sizes, the one remote-log entry
// against the Python peer, its toolbar items, the web-site item and "Close Program".
#include "itunes/ui/winNotCompatible.h"
#include "itunes/ui/winNotCompatibleToolbar.h"

#include "frame/AppVMK.h"
#include "frame/Pictures.h"
#include "frame/Settings.h"
#include "frame/VMKPrefs.h"
#include "frame/ui/MainWindowVMK.h"
#include "platform/ui/StaticText.h"
#include "services/VenmarkLogger.h"

#include "tests/support/EventLoop.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Screenshots.h"
#include "tests/support/StubTools.h"
#include "tests/support/TestAppVMK.h"
#include "tests/support/XMLRPCPeer.h"

#include <QAction>
#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <algorithm>

using namespace platform::ui;
using corvane::test::ParamTexts;
using corvane::test::RunEventLoopFor;
using corvane::test::RunEventLoopUntil;
using Strings = std::vector<std::string>;

namespace {

// The label shows this address without its scheme, while the browser command must receive it
// whole; the tests check both forms.
const char* const kSupportPage = "http://www.quorvin.example/corvane";

class NotCompatiblePage : public ::testing::Test {
protected:
    // Prepares the surroundings before a page exists, because making a page already reads the
    // settings and may send a log entry.
    NotCompatiblePage()
    {
        stubs.Add("sw_vers", "echo 10.6.8");
        // Instead of opening a browser, the stub adds its arguments as one line to a file, so the
        // tests can count and compare the pages opened.
        stubs.Add("xdg-open", "echo \"$@\" >> '" + opened() + "'");
        // A static outlives the fixture, so it is reset to give each test the same start.
        VMKPrefs::IsComputerInformationCreated = false;
        app.CompanyUrl = "http://www.quorvin.example";
        app.CompanyKey = "TEST-COMPANY-KEY";
        app.ProgramID = "KORAM10.2.0.1";
        app.ServerUrl = peer.Url("/rpc");
        Settings s;
        s.SupportPageUrl = kSupportPage;
        Settings::Install(s);
    }
    void TearDown() override
    {
        // Asks first, because some tests never show a page and so have no frame to close.
        if (MainWindowVMK::Exists())
            MainWindowVMK::Instance().Close();
        // Carries out deferred deletions now, so that a closed frame is destroyed while the
        // application, the peer and the stubs still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(app.UnhandledMessages.empty()) << app.UnhandledMessages.front();
    }

    std::string opened() const { return stubs.Folder() + "/opened.txt"; }

    /// The "LogMessage" calls the peer received, each as its category and text.
    std::vector<Strings> entries()
    {
        std::vector<Strings> found;
        for (const auto& call : peer.Calls()) {
            if (call.value(QStringLiteral("method")).toString() == QStringLiteral("LogMessage")) {
                const Strings texts = ParamTexts(call);
                // Drops the first three parameters. What remains is the program ID, the category
                // and the text, as the expected lists below show. A call with fewer than three
                // would put the start beyond the end.
                found.push_back(Strings(texts.begin() + 3, texts.end()));
            }
        }
        return found;
    }

    corvane::test::StubTools stubs;
    corvane::test::TestAppVMK app{true};
    corvane::test::XMLRPCPeer peer;
};

// Splits at line feeds and keeps empty lines: "a\n" gives "a" and "", and an empty text gives one
// empty line. The list starts with one element so that back() is valid from the first character.
Strings lines(const std::string& text)
{
    Strings all{""};
    for (const char c : text) {
        if (c == '\n')
            all.emplace_back();
        else
            all.back() += c;
    }
    return all;
}

} // namespace

TEST_F(NotCompatiblePage, ThreeLinesOnAPageOfTheDesignSize)
{
    // The subject comes first, then the expected version, then the one in use. Swapping the last
    // two would still compile, and only the texts would show it.
    auto* page = new winNotCompatible("iTunes", "10.3", "10.5");
    page->Show(true);
    MainWindowVMK& frame = MainWindowVMK::Instance();
    EXPECT_EQ(frame.TopPage(), page);
    EXPECT_EQ(page->GetBounds(), (Bounds{0, 0, 757, 136}));
    // The frame takes both its size and its minimum from the page, so it cannot be made smaller
    // than the design.
    EXPECT_EQ(frame.Width(), 757);
    EXPECT_EQ(frame.Height(), 136);
    EXPECT_EQ(frame.MinWidth(), 757);
    EXPECT_EQ(frame.MinHeight(), 136);
    EXPECT_EQ(frame.Title(), "Corvane") << "the page has no title of its own";
    EXPECT_EQ(page->Locks(), kLockNone);

    StaticText* label = page->StaticText1();
    ASSERT_NE(label, nullptr);
    // 20 + 717 leaves 20 on the right of 757, and 14 + 102 leaves 20 below within 136.
    EXPECT_EQ(label->GetBounds(), (Bounds{20, 14, 717, 102}));
    EXPECT_EQ(label->Locks(), kLockAll);
    EXPECT_EQ(label->TextFont(), "System");
    EXPECT_EQ(label->TextSize(), 20);
    EXPECT_TRUE(label->Bold());
    EXPECT_FALSE(label->Italic());
    EXPECT_FALSE(label->Underline());
    EXPECT_EQ(label->TextAlign(), kAlignCenter);
    EXPECT_EQ(label->TextColor(), (platform::Color{0, 0, 0}));
    EXPECT_TRUE(label->Multiline());
    EXPECT_EQ(lines(label->Text()), (Strings{"This program is designed to work with version 10.3 of iTunes.",
                                             "You are using version 10.5 of iTunes.",
                                             "Please visit www.quorvin.example/corvane to download a compatible version."}));
    corvane::test::SaveScreenshot(frame, "winNotCompatible");
}

TEST_F(NotCompatiblePage, ALongVersionWrapsInsideTheLabelAndThePageKeepsItsSize)
{
    const std::string version = "10.5.0.54 (build 2011-07-19, 64-bit, with a very long suffix that goes on and on)";
    auto* page = new winNotCompatible("iTunes", "10.3", version);
    page->Show(true);
    // Wrapping on screen adds no line feeds to the text, so even a long version leaves exactly
    // three lines here.
    const Strings shown = lines(page->StaticText1()->Text());
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1], "You are using version " + version + " of iTunes.");
    EXPECT_EQ(page->GetBounds(), (Bounds{0, 0, 757, 136}));
    EXPECT_EQ(page->StaticText1()->GetBounds(), (Bounds{20, 14, 717, 102}));
    EXPECT_EQ(MainWindowVMK::Instance().Width(), 757);
    EXPECT_EQ(MainWindowVMK::Instance().Height(), 136);
    EXPECT_TRUE(page->StaticText1()->wordWrap());
    corvane::test::SaveScreenshot(MainWindowVMK::Instance(), "winNotCompatible-long-version");
}

TEST_F(NotCompatiblePage, TheMismatchIsReportedOnceWhenThePageIsMade)
{
    // Must be set before the page is made, since the constructor sends the report.
    app.ServerLoggerVMK = std::make_shared<VenmarkLogger>();
    auto* page = new winNotCompatible("iTunes", "10.3", "10.5");
    // The entry reaches the peer with a delay, so the test polls for it instead of reading once.
    ASSERT_TRUE(RunEventLoopUntil([&] { return entries().size() == 1; })) << "sent before the page is shown";
    EXPECT_EQ(entries()[0], (Strings{"KORAM10.2.0.1", "IncompatibleiTunesVersion",
                                     "Current Version: 10.5 Expected Version: 10.3"}));

    // Showing the page and using its items sends nothing more.
    page->Show(true);
    MainWindowVMK& frame = MainWindowVMK::Instance();
    // Item 2 is the web-site button, which leaves the page open and so could send a second report
    // if reporting were tied to use.
    frame.MainToolbar().Press(*frame.MainToolbar().Item(2));
    // That nothing arrives cannot be waited for as a condition, so a late entry is given one
    // second to show up.
    RunEventLoopFor(1000);
    EXPECT_EQ(entries().size(), 1u);
}

TEST_F(NotCompatiblePage, TheCategoryFollowsTheSubject)
{
    app.ServerLoggerVMK = std::make_shared<VenmarkLogger>();
    // A subject outside the three known names still sends an entry, with an empty category.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"iTunes", "IncompatibleiTunesVersion"},
        {"iPod", "IncompatibleiPodVersion"},
        {"iPhone", "IncompatibleiPhoneVersion"},
        {"itunes", ""}, // exact, case-sensitive comparison
        {"Safari", ""},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // Never shown, so the test keeps the page itself and deletes it at the end of each pass.
        std::unique_ptr<winNotCompatible> page(new winNotCompatible(cases[i].first, "4.2", "5.0.1"));
        // The peer keeps its earlier calls, so pass i waits for i + 1 entries and reads the one at
        // i. The fourth pass, for example, waits for 4 and checks index 3.
        ASSERT_TRUE(RunEventLoopUntil([&] { return entries().size() == i + 1; })) << cases[i].first;
        EXPECT_EQ(entries()[i], (Strings{"KORAM10.2.0.1", cases[i].second, "Current Version: 5.0.1 Expected Version: 4.2"}))
            << cases[i].first;
    }
}

TEST_F(NotCompatiblePage, EachToolbarHoldsTheSameThreeItems)
{
    auto* page = new winNotCompatible("iTunes", "10.3", "10.4");
    const auto first = page->Toolbar();
    const auto second = page->Toolbar();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second) << "a new toolbar at each call";
    // Rules out missing pictures first; otherwise the icon comparisons below would pass with null
    // on both sides.
    ASSERT_TRUE(close1() && home1());
    for (const auto& toolbar : {first, second}) {
        ASSERT_NE(dynamic_cast<winNotCompatibleToolbar*>(toolbar.get()), nullptr);
        ASSERT_EQ(toolbar->Count(), 3u);
        // These references stay valid because first and second keep their toolbars alive.
        const ToolItem& close = *toolbar->Item(0);
        const ToolItem& space = *toolbar->Item(1);
        const ToolItem& website = *toolbar->Item(2);
        EXPECT_EQ(close.Name, "tbrClose");
        EXPECT_EQ(close.Style, ToolItem::kPushButton);
        EXPECT_EQ(close.Caption, "Close Program");
        EXPECT_EQ(close.Icon, close1());
        EXPECT_EQ(space.Name, "ToolItem2");
        EXPECT_EQ(space.Style, ToolItem::kFlexibleSpace);
        EXPECT_EQ(space.Caption, "Untitled");
        EXPECT_EQ(space.Icon, nullptr);
        EXPECT_EQ(website.Name, "tbrWebsite");
        EXPECT_EQ(website.Style, ToolItem::kPushButton);
        EXPECT_EQ(website.Caption, "Visit quorvin.example");
        EXPECT_EQ(website.Icon, home1());
        for (const auto& item : toolbar->Items()) {
            EXPECT_TRUE(item->Enabled);
            EXPECT_EQ(item->HelpTag, "");
        }
    }

    // In the frame: the items are shown with their captions and icons.
    page->Show(true);
    MainWindowVMK& frame = MainWindowVMK::Instance();
    EXPECT_TRUE(frame.MainToolbar().Visible());
    EXPECT_TRUE(frame.Separator1().Visible());
    Strings names;
    for (const auto& item : frame.MainToolbar().Items())
        names.push_back(item->Name);
    EXPECT_EQ(names, (Strings{"tbrClose", "ToolItem2", "tbrWebsite"}));
    Strings shown;
    for (QAction* action : frame.MainToolbar().actions()) {
        // Actions without text are skipped. As "Untitled" is not in the expected list, this also
        // shows that the space's caption is not displayed.
        if (!action->text().isEmpty()) {
            shown.push_back(action->text().toStdString());
            EXPECT_FALSE(action->icon().isNull()) << shown.back();
        }
    }
    EXPECT_EQ(shown, (Strings{"Close Program", "Visit quorvin.example"}));
}

TEST_F(NotCompatiblePage, TheWebSiteItemOpensTheMakersPageEachTimeAndThePageStays)
{
    auto* page = new winNotCompatible("iTunes", "10.3", "10.4");
    page->Show(true);
    MainWindowVMK& frame = MainWindowVMK::Instance();
    const auto website = frame.MainToolbar().Item(2);
    frame.MainToolbar().Press(*website);
    frame.MainToolbar().Press(*website);
    // The command runs as a process of its own, so its lines arrive later; two line feeds mean
    // that both presses have been written.
    ASSERT_TRUE(RunEventLoopUntil([&] { return std::ranges::count(corvane::test::ReadFile(opened()), '\n') >= 2; }));
    EXPECT_EQ(corvane::test::ReadFile(opened()), std::string(kSupportPage) + "\n" + kSupportPage + "\n");
    EXPECT_EQ(frame.TopPage(), page);
    EXPECT_FALSE(frame.IsClosed());
    EXPECT_FALSE(app.HasQuit());

    // A name the page does not know does nothing.
    ToolItem stray("tbrOther", ToolItem::kPushButton, "Other");
    page->ToolbarAction(frame.MainToolbar(), stray);
    EXPECT_EQ(frame.TopPage(), page);
    EXPECT_FALSE(app.HasQuit());
}

TEST_F(NotCompatiblePage, CloseProgramClosesTheFrameAndQuitsWithExitCodeZero)
{
    auto* page = new winNotCompatible("iTunes", "10.3", "10.4");
    page->Show(true);
    // A QPointer, because closing leads to the frame's deletion. It can still be read after the
    // press, since that deletion is deferred and no events run in between.
    QPointer<MainWindowVMK> frame = &MainWindowVMK::Instance();
    frame->MainToolbar().Press(*frame->MainToolbar().Item(0));
    EXPECT_TRUE(frame->IsClosed());
    EXPECT_TRUE(app.HasQuit());
    EXPECT_EQ(app.ExitCode(), 0);
    EXPECT_EQ(app.CloseCount, 1) << "the application's own quit handling ran once";
    // The file is made only by the browser stub, so an empty text means that the stub never ran.
    EXPECT_EQ(corvane::test::ReadFile(opened()), "") << "no page opened";
}

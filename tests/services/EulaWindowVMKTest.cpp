// The licence-agreement page: its text, its layout, "Agree" on to the update check, "Disagree"
// out of the program, and the picture that links to the maker's web site.
#include "services/ui/EulaWindowVMK.h"

#include "services/ui/CheckForUpdateVMK.h"

#include "frame/AppHelper.h"
#include "frame/Pictures.h"
#include "frame/Settings.h"
#include "frame/VMKPrefs.h"
#include "frame/ui/MainWindowVMK.h"
#include "frame/ui/PushButtonCrossPlatform.h"
#include "platform/ByteString.h"
#include "platform/desktop/Picture.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/TextArea.h"

#include "tests/support/EventLoop.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Screenshots.h"
#include "tests/support/StubTools.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestAppVMK.h"
#include "tests/support/XMLRPCPeer.h"

#include <QEnterEvent>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace corvane::test;
using platform::ui::Bounds;
using Strings = std::vector<std::string>;

namespace {

// Opens the agreement page inside the main window frame and judges it by its widgets, the stored
// preference and what the test application recorded. The fixture fills in the application's
// fields, a test may change them, and show() then builds the page from them; only the picture's
// address is changed while the page is up. Preferences and the frame are shared by the whole
// process, so the fixture resets and closes them around every test.
const char* const kCompany = "Quorvin Software";
const char* const kUrl = "http://www.quorvin.example";

// Stands at the end of the start road in the Agree test. It sets nothing but a size, so reaching
// it simply puts a third page on the stack.
class MainStandIn : public HelperWindowVMK {
public:
    MainStandIn() { Apply({.Width = 500, .Height = 300}); }
};

class EulaPage : public ::testing::Test {
protected:
    EulaPage()
    {
        VMKPrefs::ResetForTesting();
        app.CompanyName = kCompany;
        app.CompanyUrl = kUrl;
        app.EulaPictureUrl = kUrl;
        app.ProgramIcon = Corvane_128x128();
        app.ProgramID = "KORAM10.2.0.1";
        app.VersionNumber = "10.2 Release 1";
    }

    void TearDown() override
    {
        // The frame outlives a single test, and a page left in it would count in the next test's
        // stack.
        if (MainWindowVMK::Exists())
            MainWindowVMK::Instance().Close();
        // Qt carries out deleteLater() only from an event loop, and none runs here. Sending the
        // pending deletions by hand destroys closed windows while the fixture's members still
        // exist, as those go after TearDown.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        VMKPrefs::ResetForTesting();
    }

    // The returned pointer is for looking and pressing, not for deleting. Text and icon must be
    // set on app before this call.
    EulaWindowVMK* show()
    {
        auto* page = new EulaWindowVMK();
        page->Show(true);
        return page;
    }

    // Declared before app, so it is built first and destroyed last: the application starts and
    // ends inside the temporary home.
    TempHome home;
    TestAppVMK app{true};
};

// Matches do not overlap, since the search resumes behind each hit: "aa" is found once in "aaa".
// The part must not be empty, because the position would then never advance.
size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// n separators give n + 1 parts, empty ones included, and text without a separator comes back
// whole. Splitting "a\n\nb\nc" at "\n\n" gives "a" and "b\nc", so single line ends survive for a
// second split. The separator must not be empty.
Strings split(const std::string& text, const std::string& separator)
{
    Strings parts;
    size_t from = 0;
    for (size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + separator.size())
        parts.push_back(text.substr(from, at - from));
    parts.push_back(text.substr(from));
    return parts;
}

// The lengths are compared first because sizes are unsigned: subtracting a longer end would wrap
// round to a huge position.
bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

TEST_F(EulaPage, TheStandardAgreementCarriesTheCompanyTheProgramAndTheAddress)
{
    struct Case {
        const char* company;
        const char* url;
        const char* shownUrl;
        const char* upper;
    };
    const Case cases[] = {
        {kCompany, kUrl, "quorvin.example", "QUORVIN SOFTWARE"},
        // An address without the web prefix stands unchanged; capitals of accented letters too.
        {"Quörvin Söftware", "https://quorvin.example/eula", "https://quorvin.example/eula", "QUÖRVIN SÖFTWARE"},
    };
    for (const auto& c : cases) {
        app.CompanyName = c.company;
        app.CompanyUrl = c.url;
        auto* page = show();
        const std::string text = page->txtEula->Text();
        const std::string company = c.company;

        // Ten sections have nine gaps of two line ends, 18 in all. One more falls inside the
        // permissions, three inside the prohibitions and one in each of the three headed sections:
        // 18 + 1 + 3 + 3 = 25.
        EXPECT_EQ(count(text, "\n"), 25u) << c.company;
        EXPECT_FALSE(endsWith(text, "\n"));
        EXPECT_EQ(text.find("\r"), std::string::npos);
        const Strings sections = split(text, "\n\n");
        ASSERT_EQ(sections.size(), 10u) << text;
        EXPECT_EQ(sections[0], "Non-Exclusive License");
        EXPECT_EQ(sections[1], std::string("Visit ") + c.shownUrl + " for more information.");
        EXPECT_EQ(sections[2], "Hereinafter the (Corvane) is referred to as Software.");
        EXPECT_EQ(sections[3], "You may:\n- use the Software.");

        const Strings notAllowed = split(sections[4], "\n");
        ASSERT_EQ(notAllowed.size(), 4u);
        EXPECT_EQ(notAllowed[0], "You may not:");
        for (size_t i = 1; i < 4; ++i)
            EXPECT_EQ(notAllowed[i].substr(0, 2), "- ");
        EXPECT_TRUE(endsWith(notAllowed[1], ";") && endsWith(notAllowed[2], ";") && endsWith(notAllowed[3], "."));

        const char* headings[] = {"TERMINATION", "FEEDBACK", "DISCLAIMER OF WARRANTY"};
        for (size_t i = 0; i < 3; ++i) {
            const Strings lines = split(sections[5 + i], "\n");
            ASSERT_EQ(lines.size(), 2u) << headings[i];
            EXPECT_EQ(lines[0], headings[i]);
        }
        const std::string disclaimerEnd =
            "You and not " + company + " assume the entire cost of any service and repair.";
        EXPECT_TRUE(endsWith(sections[7], disclaimerEnd)) << sections[7];
        EXPECT_EQ(sections[8].find(std::string(c.upper) + " IS NOT RESPONSIBLE FOR "), 0u) << sections[8];
        EXPECT_EQ(sections[8].find('\n'), std::string::npos);
        EXPECT_NE(sections[9].find("shall remain to " + company + ".  "), std::string::npos) << sections[9];
        EXPECT_EQ(sections[9].find('\n'), std::string::npos);

        // The company three times: as given in sections 8 and 10, in capitals in section 9.
        EXPECT_EQ(count(text, company), 2u);
        // The search is case-sensitive, so the capital form is not among the two counted above.
        EXPECT_EQ(count(text, c.upper), 1u);
        EXPECT_EQ(count(text, "Corvane"), 1u);
        EXPECT_EQ(count(text, c.shownUrl), 1u);
        // Closed here so that the next case opens a fresh page built from its own company and
        // address.
        page->Close();
    }
}

TEST_F(EulaPage, TheApplicationsOwnTextStandsAloneAndUnchanged)
{
    // Trimming, filling in placeholders or rendering as rich text would each alter some part of
    // this string, and the comparison is exact.
    app.EulaText = "Our terms.\n\n<b>Not markup</b> &amp; #Company#\n";
    auto* page = show();
    EXPECT_EQ(page->txtEula->Text(), app.EulaText);
}

TEST_F(EulaPage, LayoutAfterOpening)
{
    auto* page = show();
    MainWindowVMK& frame = MainWindowVMK::Instance();
    EXPECT_EQ(frame.Width(), 455);
    EXPECT_EQ(frame.Height(), 477);
    EXPECT_EQ(frame.MinWidth(), 455);
    EXPECT_EQ(frame.MinHeight(), 477);
    EXPECT_FALSE(frame.MainToolbar().Visible()) << "the page brings no toolbar";
    EXPECT_EQ(page->GetBounds(), (Bounds{0, 0, 455, 477}));

    // The coordinates hang together: 6 + 443 leaves 6 at the right of 455, and Agree ends at 369 +
    // 80 = 449, level with the text. The picture is centred, (455 - 128) / 2 rounded down to 163.
    EXPECT_EQ(page->txtEula->GetBounds(), (Bounds{6, 154, 443, 280}));
    EXPECT_TRUE(page->txtEula->ReadOnly());
    EXPECT_EQ(page->txtEula->font().pixelSize(), 12);
    EXPECT_EQ(page->txtEula->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Both buttons become 20 high and keep their bottom edge.
    EXPECT_EQ(page->btnCancel->GetBounds(), (Bounds{6, 449, 80, 20}));
    EXPECT_EQ(page->btnCancel->Caption(), "Disagree");
    EXPECT_EQ(page->btnOk->GetBounds(), (Bounds{369, 449, 80, 20}));
    EXPECT_EQ(page->btnOk->Caption(), "Agree");
    // Qt's default mark is what lets Return press a button in a dialog; Agree must not carry it.
    EXPECT_FALSE(page->btnOk->isDefault());
    EXPECT_EQ(page->canPicture->GetBounds(), (Bounds{163, 14, 128, 128}));
    ASSERT_NE(page->canPicture->Backdrop(), nullptr);
    EXPECT_EQ(page->canPicture->Backdrop()->Width(), 128);
    EXPECT_EQ(page->canPicture->Backdrop()->Height(), 128);
    SaveScreenshot(frame, "eula-page");

    // Read-only: typing changes nothing.
    const std::string text = page->txtEula->Text();
    page->txtEula->setFocus();
    QTest::keyClicks(page->txtEula, QStringLiteral("typed"));
    QTest::keyClick(page->txtEula, Qt::Key_Backspace);
    EXPECT_EQ(page->txtEula->Text(), text);
}

TEST_F(EulaPage, WithoutAProgramIconThePictureStaysEmpty)
{
    app.ProgramIcon = nullptr;
    auto* page = show();
    EXPECT_EQ(page->canPicture->Backdrop(), nullptr);
    // 21 is the length of the standard heading, so the built-in text appears even when there is no
    // icon.
    EXPECT_EQ(page->txtEula->Text().substr(0, 21), "Non-Exclusive License");
}

TEST_F(EulaPage, AgreeStoresTheAgreementAndGoesOnToTheUpdateCheck)
{
    StubTools stubs;
    stubs.Add("sw_vers", "echo 10.6.8");
    XMLRPCPeer peer;
    // Set before Agree is pressed, because the update check that follows turns to this address.
    app.ServerUrl = peer.Url("/rpc");
    app.WhenOpenMainWindow = [] { (new MainStandIn())->Show(true); };
    ASSERT_FALSE(VMKPrefs::IsEulaAccepted());

    QPointer<EulaWindowVMK> page = show();
    page->btnOk->Press();
    EXPECT_TRUE(VMKPrefs::IsEulaAccepted());
    // Stored in the preferences file, not only in memory.
    VMKPrefs::ResetForTesting();
    EXPECT_TRUE(VMKPrefs::IsEulaAccepted());

    MainWindowVMK& frame = MainWindowVMK::Instance();
    ASSERT_EQ(frame.StackCount(), 2u);
    EXPECT_EQ(frame.Page(0), page.data()) << "the agreement page stays beneath";
    EXPECT_TRUE(frame.StackedKeep(1));
    // A covered page is kept alive and moved to the parked position; the frame then takes the size
    // of the page on top, from 455 by 477 down to 356 by 98.
    EXPECT_EQ(page->Left(), MainWindowVMK::kParkedLeft);
    auto* check = dynamic_cast<CheckForUpdateVMK*>(frame.TopPage());
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(frame.Width(), 356);
    EXPECT_EQ(frame.Height(), 98);

    // The whole start road: the check finds nothing and start-up goes on to the main page.
    ASSERT_TRUE(RunEventLoopUntil([&] { return app.OpenMainWindowCount > 0; }));
    EXPECT_EQ(frame.StackCount(), 3u);
    EXPECT_EQ(app.OpenMainWindowCount, 1);
    EXPECT_EQ(app.CancelCloseCount, 0) << "nothing quits";
    EXPECT_TRUE(app.UnhandledMessages.empty());
}

TEST_F(EulaPage, DisagreeQuitsWithExitCodeZero)
{
    auto* page = show();
    page->btnCancel->Press();
    EXPECT_TRUE(app.HasQuit());
    EXPECT_EQ(app.ExitCode(), 0);
    EXPECT_EQ(app.CancelCloseCount, 1) << "through the application's own quit handling";
    EXPECT_EQ(app.CloseCount, 1);
    EXPECT_FALSE(VMKPrefs::IsEulaAccepted());
    EXPECT_EQ(app.OpenMainWindowCount, 0);
}

TEST_F(EulaPage, ThePictureLinksToTheWebOnlyWhileItHasAnAddress)
{
    StubTools tools;
    const std::string record = home.Sub("opened.txt");
    // Takes the place of the desktop's URL opener and appends its first argument as one line per
    // call, so the file shows both the address and the number of calls.
    tools.Add("xdg-open", "printf '%s\\n' \"$1\" >> '" + record + "'");
    auto* page = show();
    platform::ui::Canvas& picture = *page->canPicture;
    const auto enter = [&] {
        QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&picture, &event);
    };
    const auto leave = [&] {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(&picture, &event);
    };

    // No address: the picture is inert.
    app.EulaPictureUrl = "";
    // The page is already open, so the address has to be read when the pointer enters or clicks,
    // not when the page is built.
    enter();
    EXPECT_FALSE(picture.testAttribute(Qt::WA_SetCursor));
    QTest::mouseClick(&picture, Qt::LeftButton, {}, QPoint(64, 64));
    leave();
    EXPECT_FALSE(picture.testAttribute(Qt::WA_SetCursor));

    // With an address: the pointing finger, and a click hands exactly that address to the browser.
    app.EulaPictureUrl = "http://www.quorvin.example/?from=eula&x=1;y=$(id)";
    // The address holds &, ; and $(id), which a shell would act on; it arrives unchanged only if
    // it is passed on as one plain argument.
    enter();
    EXPECT_TRUE(picture.testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(picture.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(&picture, Qt::LeftButton, {}, QPoint(64, 64));
    leave();
    EXPECT_FALSE(picture.testAttribute(Qt::WA_SetCursor)) << "the standard pointer again";

    ASSERT_TRUE(RunEventLoopUntil([&] { return !ReadFile(record).empty(); }));
    // The opener is a separate process. After its first line, another 300 ms give a second call
    // time to show up, which would add a line.
    RunEventLoopFor(300);
    EXPECT_EQ(ReadFile(record), app.EulaPictureUrl + "\n") << "one browser call, none for the inert picture";
}

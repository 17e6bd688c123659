// The update-check page against the Python stand-in for the maker's server: when the request goes
// out, where each answer leads, failures and a server that never answers.
#include "services/ui/CheckForUpdateVMK.h"

#include "services/ui/UpdateAvailiableWindowVMK.h"

#include "frame/Pictures.h"
#include "frame/Settings.h"
#include "frame/VMKPrefs.h"
#include "frame/ui/MainWindowVMK.h"
#include "frame/ui/PushButtonCrossPlatform.h"
#include "platform/desktop/Picture.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ProgressBar.h"
#include "platform/ui/ProgressWheel.h"
#include "platform/ui/StaticText.h"
#include "platform/ui/TextArea.h"

#include "tests/support/EventLoop.h"
#include "tests/support/Screenshots.h"
#include "tests/support/StubTools.h"
#include "tests/support/TestAppVMK.h"
#include "tests/support/XMLRPCPeer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>

#include <gtest/gtest.h>

using namespace corvane::test;
using platform::ui::Bounds;
using Strings = std::vector<std::string>;

namespace {

struct Offer {
    bool isFree = false;
    std::string version, description, downloadUrl;
    bool forceUpdate = false;
    friend bool operator==(const Offer&, const Offer&) = default;
};

std::ostream& operator<<(std::ostream& out, const Offer& o)
{
    return out << (o.isFree ? "free " : "paid ") << o.version << " | " << o.description << " | " << o.downloadUrl
               << (o.forceUpdate ? " | forced" : "");
}

/// The page with its offer step recorded instead of carried out.
class RecordingCheckPage : public CheckForUpdateVMK {
public:
    explicit RecordingCheckPage(std::vector<Offer>& offers) : mOffers(offers) {}

protected:
    void ShowUpdateOffer(bool isFree, const std::string& version, const std::string& description,
                         const std::string& downloadUrl, bool forceUpdate) override
    {
        mOffers.push_back({isFree, version, description, downloadUrl, forceUpdate});
    }

private:
    std::vector<Offer>& mOffers;
};

/// What the application pushes when start-up goes on to the main page.
class MainStandIn : public HelperWindowVMK {
public:
    MainStandIn() { Apply({.Width = 500, .Height = 300}); }
};

/// The page's time limit in the test that reaches it: the requests reach the peer before it, also
/// when the machine holds the test up for seconds. The others keep the program's own, so that a
/// slow machine never turns an answer into a time-out.
constexpr int kLimitSeconds = 7;

class CheckForUpdatePage : public ::testing::Test {
protected:
    CheckForUpdatePage()
    {
        stubs.Add("sw_vers", "echo 10.6.8");
        VMKPrefs::ResetForTesting();
        app.CompanyKey = "TEST-COMPANY-KEY";
        app.ProgramID = "KORAM10.2.0.1";
        app.ProgramIcon = Corvane_128x128();
        app.ServerUrl = peer.Url("/rpc");
        app.WhenOpenMainWindow = [] { (new MainStandIn())->Show(true); };
        Settings::Install(Settings());
    }

    /// The page's limit shortened, the client's own stall limit the program's far longer one.
    static void shortenLimit()
    {
        Settings s;
        s.UpdateCheckLimitSeconds = kLimitSeconds;
        Settings::Install(s);
    }

    void TearDown() override
    {
        if (MainWindowVMK::Exists())
            MainWindowVMK::Instance().Close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Settings::Install(Settings());
    }

    /// Shows a recording page for the scenario and waits until the check has its outcome.
    RecordingCheckPage* check(const std::string& url, std::vector<Offer>& offers)
    {
        app.ServerUrl = url;
        auto* page = new RecordingCheckPage(offers);
        page->Show(true);
        EXPECT_TRUE(RunEventLoopUntil([&] { return page->IsSettled(); })) << url;
        return page;
    }

    StubTools stubs;
    TestAppVMK app{true};
    XMLRPCPeer peer;
};

} // namespace

TEST_F(CheckForUpdatePage, AsksOnceTwoSecondsAfterItIsMadeAndGoesOnWhenNothingIsOffered)
{
    // With the program's own time limit, so that a slow peer never turns the answer into a
    // time-out; that the limit is stopped by the answer is read from its timer.
    QElapsedTimer clock;
    clock.start();
    QPointer<CheckForUpdateVMK> page = new CheckForUpdateVMK();
    page->Show(true);

    MainWindowVMK& frame = MainWindowVMK::Instance();
    EXPECT_EQ(frame.Width(), 356);
    EXPECT_EQ(frame.Height(), 98);
    EXPECT_FALSE(frame.MainToolbar().Visible()) << "the page brings no toolbar";
    EXPECT_EQ(page->Canvas2->GetBounds(), (Bounds{20, 14, 64, 64}));
    ASSERT_NE(page->Canvas2->Backdrop(), nullptr);
    EXPECT_EQ(page->Canvas2->Backdrop()->Width(), 64);
    EXPECT_EQ(page->Canvas2->Backdrop()->Height(), 64);
    EXPECT_EQ(page->StaticText1->GetBounds(), (Bounds{117, 20, 219, 20}));
    EXPECT_EQ(page->StaticText1->Text(), "Checking For Updates");
    EXPECT_FALSE(page->StaticText1->Bold());
    EXPECT_EQ(page->ProgressBar1->GetBounds(), (Bounds{96, 52, 240, 20}));
    EXPECT_EQ(page->ProgressWheel1->GetBounds(), (Bounds{96, 22, 16, 16}));
    EXPECT_TRUE(page->ProgressWheel1->IsTurning());

    // The bar counts its own ticks (1500 is full), whatever the request does; how many ticks a
    // busy machine delivers in a given time is not for a test to say.
    ASSERT_TRUE(RunEventLoopUntil([&] { return page->ProgressBar1->Value() > 0; }));
    EXPECT_EQ(page->ProgressBar1->Maximum(), 1500);
    SaveScreenshot(frame, "check-for-update-page");
    // The peer sees a request only after it went out: one seen before two seconds went too early.
    ASSERT_TRUE(RunEventLoopUntil([&] { return !peer.Requests().empty(); }));
    EXPECT_GE(clock.elapsed(), 2000) << "a request went out before two seconds";

    ASSERT_TRUE(RunEventLoopUntil([&] { return app.OpenMainWindowCount > 0; }));
    EXPECT_EQ(peer.Methods(), (Strings{"CreateComputerInformation", "ReturnUpdateInformation"}));

    // The page stays beneath the main page.
    ASSERT_EQ(frame.StackCount(), 2u);
    EXPECT_EQ(frame.Page(0), page.data());
    EXPECT_TRUE(frame.StackedKeep(0));
    EXPECT_EQ(page->Left(), MainWindowVMK::kParkedLeft);
    EXPECT_NE(dynamic_cast<MainStandIn*>(frame.TopPage()), nullptr);

    // Neither the time limit nor a second request follows; the bar goes on filling behind.
    EXPECT_EQ(page->tmrUpdateCheckLimit.Mode(), platform::Timer::ModeOff) << "the time limit would end the check again";
    EXPECT_EQ(page->tmrCheckForUpdate.Mode(), platform::Timer::ModeOff);
    const int value = page->ProgressBar1->Value();
    ASSERT_TRUE(RunEventLoopUntil([&] { return page->ProgressBar1->Value() > value; }));
    RunEventLoopFor(2700);
    EXPECT_EQ(app.OpenMainWindowCount, 1);
    EXPECT_EQ(peer.Calls().size(), 2u);
    EXPECT_EQ(page->ProgressBar1->Value() % 250, 0);
    EXPECT_TRUE(app.UnhandledMessages.empty());
}

TEST_F(CheckForUpdatePage, AnOfferLeadsToTheOfferStepWithTheFreeOneFirst)
{
    struct Case {
        const char* update;
        std::vector<Offer> offers;
    };
    const Offer free{true, "10.3", "Fixes.", "http://dl.example/files/Setup.dmg", false};
    const Offer paid{false, "11.0", "New.", "http://dl.example/Paid.dmg", true};
    const Case cases[] = {
        {"free", {free}},
        {"forced", {{true, "10.3", "Fixes.", "http://dl.example/files/Setup.dmg", true}}},
        {"paid", {paid}},
        {"both", {free}},
        // A force flag without a version is no offer.
        {"forcedempty", {}},
    };
    int mainWindows = 0;
    for (const auto& c : cases) {
        std::vector<Offer> offers;
        check(peer.Url(std::string("/rpc?update=") + c.update), offers);
        EXPECT_EQ(offers, c.offers) << c.update;
        if (c.offers.empty())
            ++mainWindows;
        EXPECT_EQ(app.OpenMainWindowCount, mainWindows) << c.update;
    }
    EXPECT_TRUE(app.UnhandledMessages.empty());
}

TEST_F(CheckForUpdatePage, AnOfferPushesTheOfferPageAboveTheCheck)
{
    app.ServerUrl = peer.Url("/rpc?update=both");
    QPointer<CheckForUpdateVMK> page = new CheckForUpdateVMK();
    page->Show(true);
    MainWindowVMK& frame = MainWindowVMK::Instance();
    ASSERT_TRUE(RunEventLoopUntil([&] { return frame.StackCount() == 2; }));
    auto* offer = dynamic_cast<UpdateAvailiableWindowVMK*>(frame.TopPage());
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->txtFreeOrPaid->Text(), "This is a free update.");
    EXPECT_EQ(offer->txtNewVersion->Text(), "Version 10.3");
    EXPECT_EQ(offer->txtDescription->Text(), "Fixes.");
    EXPECT_TRUE(offer->btnSkip->Visible());
    EXPECT_TRUE(frame.StackedKeep(1));
    EXPECT_EQ(frame.Page(0), page.data());
    EXPECT_EQ(frame.Width(), UpdateAvailiableWindowVMK::kWidth);
    RunEventLoopFor(300);
    EXPECT_EQ(app.OpenMainWindowCount, 0);
}

TEST_F(CheckForUpdatePage, EveryFailureGoesOnToTheMainPageSilently)
{
    const std::string cases[] = {
        peer.Url("/rpc?update=fault"), // the server's fault answer
        peer.Url("/status/500"),       // an HTTP error for both calls
        "http://127.0.0.1:1/rpc",      // nobody listens
    };
    int count = 0;
    for (const auto& url : cases) {
        std::vector<Offer> offers;
        check(url, offers);
        EXPECT_TRUE(offers.empty()) << url;
        EXPECT_EQ(app.OpenMainWindowCount, ++count) << url;
    }
    EXPECT_TRUE(app.UnhandledMessages.empty());
}

TEST_F(CheckForUpdatePage, ACheckWithoutOutcomeEndsAtTheTimeLimitAndOnlyTheFirstOutcomeCounts)
{
    // The peer holds its answer until the test releases it after the limit: the silent server
    // then closes the description's connection, which a live request would report as lost, and
    // the offer goes out late. Neither may count.
    shortenLimit();
    struct Case {
        const char* gate;
        std::string path;
        size_t requests;
    };
    // The silent server holds the description; the request waiting behind it never goes out.
    const Case cases[] = {{"silent", "/silence?hold=silent", 1}, {"late", "/rpc?update=free&hold=late", 2}};
    int count = 0;
    for (const auto& c : cases) {
        const std::string url = peer.Url(c.path);
        VMKPrefs::IsComputerInformationCreated = false;
        const size_t before = peer.Requests().size();
        std::vector<Offer> offers;
        QElapsedTimer clock;
        clock.start();
        check(url, offers);
        EXPECT_GE(clock.elapsed(), 2000 + kLimitSeconds * 1000 - 100) << url;
        EXPECT_EQ(app.OpenMainWindowCount, ++count) << url;

        EXPECT_TRUE(RunEventLoopUntil([&] { return peer.Requests().size() - before >= c.requests; })) << url;
        peer.Release(c.gate);
        ASSERT_TRUE(peer.WaitForEnded(c.path, c.requests)) << url;
        RunEventLoopFor(500);
        EXPECT_EQ(app.OpenMainWindowCount, count) << url;
        EXPECT_TRUE(offers.empty()) << url;
        EXPECT_EQ(peer.Requests().size() - before, c.requests) << url;
    }
    EXPECT_TRUE(app.UnhandledMessages.empty());
}

TEST_F(CheckForUpdatePage, WithoutAProgramIconTheCanvasStaysEmpty)
{
    app.ProgramIcon = nullptr;
    auto* page = new CheckForUpdateVMK();
    page->Show(true);
    EXPECT_EQ(page->Canvas2->Backdrop(), nullptr);
    EXPECT_EQ(page->StaticText1->Text(), "Checking For Updates");
}

TEST_F(CheckForUpdatePage, AClosedPageAsksNothing)
{
    auto* page = new CheckForUpdateVMK();
    page->Show(true);
    page->Close();
    RunEventLoopFor(3000);
    EXPECT_TRUE(peer.Requests().empty());
    EXPECT_EQ(app.OpenMainWindowCount, 0);
}

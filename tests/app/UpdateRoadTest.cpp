// The road from the update check through the offer to the download with the program's own
// application object: a signed installer served by the Python download server is opened through a
// stub xdg-open and the program quits with code 0 through its one quit path, without the feedback
// offer; "Remind Me Later" goes on to the main page; a refused or missing installer leaves the
// program running on the download page.
#include "app/winMain.h"
#include "frame/Settings.h"
#include "frame/ui/PushButtonCrossPlatform.h"
#include "platform/ui/ProgressBar.h"
#include "platform/ui/StaticText.h"
#include "services/ui/CheckForUpdateVMK.h"
#include "services/ui/DownloadUpdateWindowVMK.h"
#include "services/ui/UpdateAvailiableWindowVMK.h"

#include "tests/app/ProgramFixture.h"
#include "tests/support/DownloadPeer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/Fixtures.h"

#include <QApplication>
#include <QFileInfo>
#include <QUrl>
#include <QWidget>

using corvane::test::ReadFile;
using corvane::test::WriteFile;

namespace {

class UpdateRoad : public corvane::test::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        mRecord = mHome.Sub("xdg-open.txt");
        mTools.Add("xdg-open", "printf '%s\\n' \"$1\" >> '" + mRecord + "'");
        WriteFile(mDownloads.Root() + "/Setup.dmg", std::string(300000, 'i'));
        mSigner.Sign(mDownloads.Root() + "/Setup.dmg");
        Settings s = Settings::Current();
        s.UpdateSignerPublicKey = mSigner.PublicKey();
        Settings::Install(s);
        MakeLibrary();
        const std::string url = mDownloads.Url("/files/Setup.dmg");
        SetServerPath("/rpc?update=free&dl=" + QUrl::toPercentEncoding(QString::fromStdString(url)).toStdString());
    }

    /// Starts with an offer of kind `update` for the download peer's `path` and presses
    /// "Download Update"; the download page, or nullptr.
    DownloadUpdateWindowVMK* downloadFromOffer(const std::string& update, const std::string& path)
    {
        SetServerPath("/rpc?update=" + update + "&dl=" +
                      QUrl::toPercentEncoding(QString::fromStdString(mDownloads.Url(path))).toStdString());
        StartPastTheLicence();
        auto* offer = WaitForTop<UpdateAvailiableWindowVMK>();
        if (offer == nullptr)
            return nullptr;
        // The peer's paid offer is a forced one too.
        const bool forced = update != "free";
        EXPECT_EQ(offer->btnSkip->Visible(), !forced);
        offer->btnDownload->Press();
        auto* page = Top<DownloadUpdateWindowVMK>();
        if (page != nullptr) {
            EXPECT_EQ(page->btnBack->Visible(), !forced);
        }
        return page;
    }
    /// A failed download: one failure message, the page stays, nothing opened, no quit.
    void expectFailureOn(DownloadUpdateWindowVMK* page)
    {
        ASSERT_TRUE(corvane::test::RunEventLoopUntil([this] { return !mDialogs->Messages().empty(); }));
        corvane::test::RunEventLoopFor(300);
        EXPECT_EQ(mDialogs->Messages(),
                  std::vector<std::string>{"Error downloading update.  Please try again or contact " +
                                           Settings::Current().CompanyEmail});
        EXPECT_EQ(Top<DownloadUpdateWindowVMK>(), page);
        EXPECT_FALSE(mApp->HasQuit());
        EXPECT_TRUE(mApp->FeedbackShowAtClose) << "a later quit still offers the feedback window";
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(mRecord))) << "nothing was opened";
    }

    std::string mRecord;
    corvane::test::DownloadPeer mDownloads;
    corvane::test::UpdateSigner mSigner;
};

TEST_F(UpdateRoad, TheSignedInstallerIsOpenedAndTheProgramQuitsWithoutTheFeedbackOffer)
{
    StartPastTheLicence();
    auto* offer = WaitForTop<UpdateAvailiableWindowVMK>();
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->txtHeadline->Text(), "A new version of Corvane is available!");
    EXPECT_EQ(offer->txtCurrentVersion->Text(), "You have version 10.2 Release 1");
    EXPECT_EQ(MainWindowVMK::Instance().StackCount(), 2u) << "the update check stays beneath";
    EXPECT_TRUE(mApp->FeedbackShowAtClose);

    offer->btnDownload->Press();
    ASSERT_NE(Top<DownloadUpdateWindowVMK>(), nullptr);
    ASSERT_TRUE(corvane::test::RunEventLoopUntil([this] { return mApp->HasQuit(); }));
    EXPECT_EQ(mApp->ExitCode(), 0);
    EXPECT_FALSE(mApp->FeedbackShowAtClose);
    EXPECT_EQ(mDialogs->Messages(),
              std::vector<std::string>{
                  "Corvane will now close and the installer for the new version will be automatically launched."});
    const std::string installer = DataFolder() + "/Updates/Setup.dmg";
    EXPECT_EQ(ReadFile(mRecord),
              QUrl::fromLocalFile(QString::fromStdString(installer)).toString(QUrl::FullyEncoded).toStdString() + "\n");
    EXPECT_EQ(ReadFile(installer), std::string(300000, 'i'));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(DataFolder() + "/Temp"))) << "the quit path ran";
    EXPECT_EQ(mDownloads.Paths(), (std::vector<std::string>{"/files/Setup.dmg", "/files/Setup.dmg.sig"}));
    // The quit opened no window of its own (the feedback window among them).
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_TRUE(!window->isVisible() || window == &MainWindowVMK::Instance()) << window->metaObject()->className();
    EXPECT_TRUE(mFeedbackShown.empty());
    // The server still heard of the quit.
    const auto calls = mPeer.Calls();
    ASSERT_FALSE(calls.empty());
    const auto last = corvane::test::ParamTexts(calls.back());
    ASSERT_EQ(last.size(), 6u);
    EXPECT_EQ(last[4], "ProgramCloseVMK");
}

TEST_F(UpdateRoad, AnInstallerChangedAfterSigningIsNeverOpened)
{
    WriteFile(mDownloads.Root() + "/Setup.dmg", std::string(300000, 'i') + "!");
    auto* page = downloadFromOffer("free", "/files/Setup.dmg");
    ASSERT_NE(page, nullptr);
    expectFailureOn(page);
    EXPECT_EQ(mDownloads.Paths(), (std::vector<std::string>{"/files/Setup.dmg", "/files/Setup.dmg.sig"}));
    // The way back leads to the offer, and "Remind Me Later" on to the main page.
    page->btnBack->Press();
    auto* offer = Top<UpdateAvailiableWindowVMK>();
    ASSERT_NE(offer, nullptr);
    offer->btnSkip->Press();
    EXPECT_NE(Top<winMain>(), nullptr);
}

TEST_F(UpdateRoad, AForcedPaidOfferWhoseInstallerIsMissingLeavesThePageWithoutAWayBack)
{
    auto* page = downloadFromOffer("paid", "/files/Missing.dmg");
    ASSERT_NE(page, nullptr);
    expectFailureOn(page);
    EXPECT_EQ(page->StaticText1->Text(), "Downloading Update");
    EXPECT_EQ(mDownloads.Paths(), std::vector<std::string>{"/files/Missing.dmg"});
}

TEST_F(UpdateRoad, CancelDuringASlowDownloadStopsItAndTheProgramGoesOnRunning)
{
    // The rest of the signed installer holds at the peer after its first piece until Cancel has
    // been pressed; had the download gone on, the program would open it and quit.
    WriteFile(mDownloads.Root() + "/Big.dmg", std::string(400000, 'b'));
    mSigner.Sign(mDownloads.Root() + "/Big.dmg");
    const std::string path = "/slow/Big.dmg?pieces=40&interval=0.01&hold=cancel";
    auto* page = downloadFromOffer("free", path);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(corvane::test::RunEventLoopUntil([page] { return page->ProgressBar1->Value() > 0; }));
    page->PushButton1->Press();
    EXPECT_EQ(page->StaticText1->Text(), "Update Stopped");
    mDownloads.Release("cancel");
    ASSERT_TRUE(mDownloads.WaitForEnded(path));
    corvane::test::RunEventLoopFor(300);
    EXPECT_TRUE(mDialogs->Messages().empty());
    EXPECT_FALSE(mApp->HasQuit());
    EXPECT_TRUE(mApp->FeedbackShowAtClose);
    EXPECT_LT(page->ProgressBar1->Value(), 400000);
    page->btnBack->Press();
    EXPECT_NE(Top<UpdateAvailiableWindowVMK>(), nullptr);
    EXPECT_EQ(mDownloads.Paths(), std::vector<std::string>{path});
}

TEST_F(UpdateRoad, RemindMeLaterGoesOnToTheMainPage)
{
    StartPastTheLicence();
    auto* offer = WaitForTop<UpdateAvailiableWindowVMK>();
    ASSERT_NE(offer, nullptr);
    offer->btnSkip->Press();
    ASSERT_NE(Top<winMain>(), nullptr);
    EXPECT_EQ(MainWindowVMK::Instance().StackCount(), 3u);
    EXPECT_FALSE(mApp->HasQuit());
    EXPECT_TRUE(mDownloads.Paths().empty());
}

} // namespace

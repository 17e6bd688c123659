// The update download page against a Python download server: a signed installer is opened
// (through a stub xdg-open) and the program quits; bad or missing signatures, failed answers,
// refused connections and a failed open leave the page with the failure message; Cancel and Back
// during a slow download; redirects, TLS, the file names and the bar over 2 GiB.
#include "services/ui/DownloadUpdateWindowVMK.h"

#include "services/ui/CheckForUpdateVMK.h"
#include "services/ui/UpdateAvailiableWindowVMK.h"

#include "frame/AppHelper.h"
#include "frame/Pictures.h"
#include "frame/Settings.h"
#include "frame/ui/MainWindowVMK.h"
#include "frame/ui/PushButtonCrossPlatform.h"
#include "platform/Crypto.h"
#include "platform/desktop/Picture.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ProgressBar.h"
#include "platform/ui/StaticText.h"

#include "tests/support/CuttingPeer.h"
#include "tests/support/DownloadPeer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Screenshots.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/StubTools.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestAppVMK.h"
#include "tests/support/XMLRPCPeer.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

using namespace corvane::test;
using platform::ui::Bounds;
using Strings = std::vector<std::string>;

namespace {

// One constant feeds both the application's CompanyEmail and the end of the expected failure text,
// so the tests also check that the page takes the contact address from the application.
const char* const kEmail = "support@quorvin.example";
const std::string kFailure = std::string("Error downloading update.  Please try again or contact ") + kEmail;
const std::string kClosing =
    "Corvane will now close and the installer for the new version will be automatically launched.";

// Port 0 lets the system pick a free port, and closing the server leaves nobody listening there,
// so a connection to it is refused at once instead of running into a time-out.
int closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    // Read before close(), because a QTcpServer that isn't listening reports port 0.
    const int port = server.serverPort();
    server.close();
    return port;
}

/// The kit's test application that also notes whether quitting would offer the feedback window.
class QuitRecordingApp : public TestAppVMK {
public:
    QuitRecordingApp() : TestAppVMK(true)
    {
        // Starts out true so that a false noted at quit can only mean that the page switched the
        // feedback window off first.
        FeedbackShowAtClose = true;
        CompanyEmail = kEmail;
        VersionNumber = "10.2 Release 1";
        ProgramIcon = Corvane_128x128();
    }
    std::vector<bool> FeedbackAtQuit;
    bool Event_CancelClose() override
    {
        // Noted on each call and before the base class decides, so the vector holds both how often
        // a quit was tried and what the flag was each time.
        FeedbackAtQuit.push_back(FeedbackShowAtClose);
        return TestAppVMK::Event_CancelClose();
    }
};

// The fixture puts a signed Setup.dmg on the download server, points the settings at the matching
// public key and replaces xdg-open with a recorder. A test presses its way to the page with
// download(), waits for a message or a quit, and then compares the messages, the saved files, the
// requests the peer saw and what was opened.
class DownloadPage : public ::testing::Test {
protected:
    DownloadPage()
    {
        record = home.Sub("xdg-open.txt");
        // The stub appends its argument as one line, so a second launch would show as a second
        // line. It ends with printf's status, which is how a successful open looks; the test of a
        // failed open replaces it with one that exits with 4.
        stubs.Add("xdg-open", "printf '%s\\n' \"$1\" >> '" + record + "'");
        stubs.Add("sw_vers", "echo 10.6.8");
        installSettings();
        WriteFile(peer.Root() + "/Setup.dmg", installerBytes());
        // Signing has to follow the writing, since the signature covers the bytes as they are at
        // this moment.
        signer().Sign(peer.Root() + "/Setup.dmg");
    }

    void TearDown() override
    {
        if (MainWindowVMK::Exists())
            MainWindowVMK::Instance().Close();
        // Pages deleted with deleteLater go only when their deferred deletions are delivered, and
        // no event loop runs here. Delivering them now removes the pages while the application and
        // the peer they use still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Installed settings outlive the fixture, so the defaults go back in; otherwise the test
        // key or a small download limit would leak into the next test.
        Settings::Install(Settings());
    }

    // One signer serves the whole test run: the key in the settings and the signatures on the
    // files must come from the same object, or no installer would verify.
    static const UpdateSigner& signer()
    {
        static const UpdateSigner s;
        return s;
    }
    static std::string installerBytes()
    {
        // The pattern is the same on every call, so a saved file can be compared with a fresh
        // copy. Byte 0 is 0 and byte 1 is 7919 % 251 = 138. It repeats every 251 bytes, out of
        // step with power-of-two buffer sizes, so a lost or doubled block shows. The largest
        // product, 199999 * 7919, still fits an int.
        std::string bytes;
        for (int i = 0; i < 200000; ++i)
            bytes.push_back(static_cast<char>((i * 7919) % 251));
        return bytes;
    }
    void installSettings(const std::string& extraCA = "", std::string key = signer().PublicKey())
    {
        // Built from the defaults and not from the current settings, so each call also undoes
        // other changes, such as a lowered download limit. An empty key stands for no signer being
        // configured.
        Settings s;
        s.UpdateSignerPublicKey = std::move(key);
        s.ExtraCACertificates = extraCA;
        Settings::Install(s);
    }

    std::string updates() const { return AppHelper::ApplicationData(*app).Child("Updates").NativePath(); }
    // A missing record reads as an empty string, so comparing with "" means that xdg-open was
    // never started.
    std::string opened() const { return platform::FolderItem(record).Exists() ? ReadFile(record) : ""; }

    /// An offer page with a download page for `url` pushed on top of it by its button.
    DownloadUpdateWindowVMK* download(const std::string& url, bool forced = false)
    {
        // The page is made with a bare new and kept only in a QPointer: the window takes care of
        // its lifetime, and the pointer turns null when the page is deleted.
        offer = new UpdateAvailiableWindowVMK(true, "10.3", "Fixes.", url, forced);
        offer->Show(true);
        offer->btnDownload->Press();
        // The button pushes the download page within Press(), so it is on top without the event
        // loop having run. The request itself waits for the loop, which lets a test press Cancel
        // before anything is sent.
        auto* page = dynamic_cast<DownloadUpdateWindowVMK*>(MainWindowVMK::Instance().TopPage());
        EXPECT_NE(page, nullptr);
        return page;
    }
    /// Waits until the page has shown a message or the program has quit.
    bool waitForOutcome(size_t messages = 1) { return waitForOutcome(dialogs, messages); }
    // A quit ends the wait as well, so a program that quits without the expected message fails on
    // the comparison that follows and not on a time-out. Tests that set up their own
    // ScriptedDialogs pass it here, because the innermost one receives the messages.
    bool waitForOutcome(const ScriptedDialogs& shown, size_t messages = 1)
    {
        return RunEventLoopUntil([&] { return shown.Messages().size() >= messages || app->HasQuit(); });
    }
    // Looks at the fixture's own dialogs, so it suits tests without a nested ScriptedDialogs. The
    // caption tells a failure from Cancel: a failure leaves "Downloading Update", while Cancel
    // changes it to "Update Stopped".
    void expectFailedAndStaying(DownloadUpdateWindowVMK* page, const std::string& what)
    {
        EXPECT_EQ(dialogs.Messages(), Strings{kFailure}) << what;
        EXPECT_FALSE(app->HasQuit()) << what;
        EXPECT_EQ(opened(), "") << what;
        EXPECT_EQ(MainWindowVMK::Instance().TopPage(), page) << what;
        EXPECT_EQ(page->StaticText1->Text(), "Downloading Update") << what;
    }

    // The order of the members matters. They are built from the top, so the home folder and the
    // stubs are there before the application, and destroyed from the bottom, so the application
    // goes before the dialogs, the peer and the folder.
    TempHome home;
    StubTools stubs;
    std::string record;
    ScriptedDialogs dialogs;
    DownloadPeer peer;
    // Held by pointer because one test replaces it between scenarios: an application that has quit
    // can't serve the next one.
    std::unique_ptr<QuitRecordingApp> app = std::make_unique<QuitRecordingApp>();
    QPointer<UpdateAvailiableWindowVMK> offer;
};

} // namespace

// The name is whatever follows the last slash of the whole address, query included: "?build=2"
// stays in the name, while a slash inside a query cuts off everything before it. Names that would
// mean a folder come back empty, and an empty name makes the page refuse the download.
TEST(DownloadUpdateWindow, FileNames)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http://dl.example/files/Setup.dmg", "Setup.dmg"},
        {"http://dl.example/get/Setup.dmg?build=2", "Setup.dmg?build=2"},
        {"http://dl.example/dl?file=x/Setup.dmg", "Setup.dmg"},
        {"Setup.dmg", "Setup.dmg"},
        {"http://dl.example/files/", ""},
        {"http://dl.example/files/.", ""},
        {"http://dl.example/files/..", ""},
        {"", ""},
    };
    for (const auto& [url, name] : cases)
        EXPECT_EQ(DownloadUpdateWindowVMK::FileNameFromUrl(url), name) << url;
    // The length of 12 is needed to carry the NUL into the string: ten characters up to "a", the
    // NUL and "b". Without it the string would end at "a" and the test would check an ordinary
    // name.
    EXPECT_EQ(DownloadUpdateWindowVMK::FileNameFromUrl(std::string("http://h/a\0b", 12)), "");
}

// The bar counts in int while lengths are 64 bits wide, so both numbers are halved together until
// both fit, which keeps the filled share the same.
TEST(DownloadUpdateWindow, BarRangeKeepsItsProportionOver2GiB)
{
    struct Case {
        int64_t received, total;
        int maximum, value;
    };
    // The received count can force the halving as well: 8,000,000,000 becomes 4,000,000,000 and
    // then 2,000,000,000, which fits, and the total of 100 follows to 50 and 25. A total of 0,
    // where no length is known, stays 0 however often it is halved.
    const Case cases[] = {
        {0, 0, 0, 0},
        {512, 0, 0, 512},
        {1000, 4000, 4000, 1000},
        {2147483647, 2147483647, 2147483647, 2147483647},
        // 2^31 no longer fits: both halve.
        {1073741824, 2147483648, 1073741824, 536870912},
        {1048576, 5000000000, 1250000000, 262144},
        {5000000000, 0, 0, 1250000000},
        // A server that sends more than it announced.
        {8000000000, 100, 25, 2000000000},
    };
    for (const auto& c : cases) {
        const auto [maximum, value] = DownloadUpdateWindowVMK::BarRange(c.received, c.total);
        EXPECT_EQ(maximum, c.maximum) << c.received << "/" << c.total;
        EXPECT_EQ(value, c.value) << c.received << "/" << c.total;
    }
}

// The signer's key stands both in Settings.ini and in the built-in defaults, and the two must
// change together. The page tests install a key of their own and wouldn't notice a difference.
TEST(DownloadUpdateWindow, TheShippedSettingsNameTheSignersKey)
{
    const Settings shipped = Settings::Load(platform::FolderItem(SourceDir() + "/resources/Settings.ini"));
    EXPECT_EQ(shipped.UpdateSignerPublicKey, Settings().UpdateSignerPublicKey);
    const auto key = platform::DecodeBase64(Settings().UpdateSignerPublicKey);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 32u);
}

TEST_F(DownloadPage, AnOfferThroughToASignedInstallerThatIsOpenedBeforeTheProgramQuits)
{
    struct Case {
        const char* update;
        const char* freeOrPaid;
        bool forced;
    };
    const Case cases[] = {{"free", "This is a free update.", false},
                          {"paid", "This is a paid update.", true},
                          {"forced", "This is a free update.", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.update);
        // Fresh for each scenario, so the closing message of one round isn't counted in the next.
        ScriptedDialogs shown;
        // A file of the same name from an earlier download is replaced.
        platform::FolderItem(updates()).CreateAsFolder();
        // The old content is shorter than and different from the installer, so the comparison
        // after the download shows that the file was replaced and not appended to or kept.
        WriteFile(updates() + "/Setup.dmg", "left from before");
        const std::string url = peer.Url("/files/Setup.dmg");
        XMLRPCPeer server;
        // The download address travels as one query value of the check's own address, so its
        // colon, slashes and any other reserved characters have to be percent-encoded.
        app->ServerUrl = server.Url("/rpc?update=" + std::string(c.update) + "&dl=" +
                                    QUrl::toPercentEncoding(QString::fromStdString(url)).toStdString());
        (new CheckForUpdateVMK())->Show(true);
        MainWindowVMK& frame = MainWindowVMK::Instance();
        ASSERT_TRUE(RunEventLoopUntil([&] { return dynamic_cast<UpdateAvailiableWindowVMK*>(frame.TopPage()); }));
        auto* offerPage = dynamic_cast<UpdateAvailiableWindowVMK*>(frame.TopPage());
        EXPECT_EQ(offerPage->txtFreeOrPaid->Text(), c.freeOrPaid);
        // Of the three offers just "free" is not forced, and only an offer that isn't forced may
        // be skipped. The same rule decides below whether the download page shows Back.
        EXPECT_EQ(offerPage->btnSkip->Visible(), std::string(c.update) == "free");

        // The peer lives through all scenarios and its list keeps growing; the count taken here
        // cuts out the requests of this round.
        const size_t before = peer.Paths().size();
        offerPage->btnDownload->Press();
        auto* page = dynamic_cast<DownloadUpdateWindowVMK*>(frame.TopPage());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->btnBack->Visible(), !c.forced);
        ASSERT_TRUE(waitForOutcome(shown));

        EXPECT_EQ(shown.Messages(), Strings{kClosing});
        EXPECT_TRUE(app->HasQuit());
        EXPECT_EQ(app->ExitCode(), 0);
        // Exactly one entry means a single attempt to quit, and false means that the page cleared
        // the flag before it asked.
        EXPECT_EQ(app->FeedbackAtQuit, std::vector<bool>{false}) << "no feedback window at this quit";
        // The opener is handed a fully encoded file address and not a plain path, so characters
        // such as spaces in the folder's path arrive encoded. The newline comes from the stub.
        const QUrl installer = QUrl::fromLocalFile(QString::fromStdString(updates() + "/Setup.dmg"));
        EXPECT_EQ(opened(), installer.toString(QUrl::FullyEncoded).toStdString() + "\n");
        EXPECT_TRUE(ReadFile(updates() + "/Setup.dmg") == installerBytes());
        // A completed answer sets the bar to 100 of 100 in place of the byte counts it showed on
        // the way.
        EXPECT_EQ(page->ProgressBar1->Maximum(), 100);
        EXPECT_EQ(page->ProgressBar1->Value(), 100);
        const Strings paths = peer.Paths();
        // The installer comes first and its signature second, each asked for once.
        EXPECT_EQ(Strings(paths.begin() + static_cast<long>(before), paths.end()),
                  (Strings{"/files/Setup.dmg", "/files/Setup.dmg.sig"}));

        // The next scenario gets a program that has not quit yet.
        MainWindowVMK::Instance().Close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The stub only appends, so without this the next round would find two lines.
        platform::FolderItem(record).Delete();
        // Emptied first on purpose: a plain assignment would build the new application while the
        // old one still exists.
        app.reset();
        app = std::make_unique<QuitRecordingApp>();
    }
    EXPECT_TRUE(app->UnhandledMessages.empty());
}

TEST_F(DownloadPage, AnInstallerWithoutAValidSignatureIsNeverOpened)
{
    const std::string root = peer.Root();
    // Signed by someone else.
    WriteFile(root + "/Other.dmg", installerBytes());
    // A proper signature from a different key pair, so only the check against the configured key
    // can refuse it.
    UpdateSigner stranger;
    stranger.Sign(root + "/Other.dmg");
    // Changed after signing.
    WriteFile(root + "/Changed.dmg", installerBytes());
    signer().Sign(root + "/Changed.dmg");
    // The signature was made for the 200,000 bytes without the "!", so one added byte must be
    // enough to refuse the file.
    WriteFile(root + "/Changed.dmg", installerBytes() + "!");
    // A signature file that is no signature.
    WriteFile(root + "/Garbage.dmg", installerBytes());
    WriteFile(root + "/Garbage.dmg.sig", "<html>not a signature</html>");
    WriteFile(root + "/Short.dmg", installerBytes());
    // Valid Base64, unlike the HTML above, but of just 32 filler bytes, so decoding alone doesn't
    // turn it away.
    WriteFile(root + "/Short.dmg.sig", platform::EncodeBase64(std::string(32, 'x')));
    // No signature at all.
    WriteFile(root + "/Unsigned.dmg", installerBytes());

    struct Case {
        const char* file;
        bool keyConfigured;
    };
    // The last case is the correctly signed Setup.dmg with no key configured: a missing key has to
    // refuse the installer, not skip the check.
    const Case cases[] = {{"Other.dmg", true},  {"Changed.dmg", true},  {"Garbage.dmg", true},
                          {"Short.dmg", true},  {"Unsigned.dmg", true}, {"Setup.dmg", false}};
    for (const auto& c : cases) {
        installSettings("", c.keyConfigured ? signer().PublicKey() : "");
        ScriptedDialogs scoped;
        auto* page = download(peer.Url(std::string("/files/") + c.file));
        ASSERT_TRUE(RunEventLoopUntil([&] { return !scoped.Messages().empty(); })) << c.file;
        EXPECT_EQ(scoped.Messages(), Strings{kFailure}) << c.file;
        EXPECT_FALSE(app->HasQuit()) << c.file;
        EXPECT_EQ(opened(), "") << c.file;
        EXPECT_EQ(MainWindowVMK::Instance().TopPage(), page);
        // The refused file stays where it was saved.
        EXPECT_TRUE(platform::FolderItem(updates() + "/" + c.file).Exists()) << c.file;
        page->btnBack->Press();
    }
}

// The bar fills because an answer arrived in full, whatever its status. Only the status makes it a
// failure, and that is decided before a signature is asked for.
TEST_F(DownloadPage, AnAnswerOtherThan200IsAFailureWithAFullBar)
{
    auto* page = download(peer.Url("/files/Missing.dmg"));
    ASSERT_TRUE(waitForOutcome());
    expectFailedAndStaying(page, "404");
    EXPECT_EQ(page->ProgressBar1->Maximum(), 100);
    EXPECT_EQ(page->ProgressBar1->Value(), 100);
    EXPECT_EQ(peer.Paths(), Strings{"/files/Missing.dmg"}) << "no signature is asked for";
    EXPECT_NE(ReadFile(updates() + "/Missing.dmg").find("Not here"), std::string::npos) << "the answer stays saved";
    // Gives a second message time to appear; the failure must be reported once.
    RunEventLoopFor(300);
    EXPECT_EQ(dialogs.Messages().size(), 1u);
}

// No answer ever comes, so nothing moves the bar from its starting 0 of 100, in contrast to the
// 404, which fills it.
TEST_F(DownloadPage, ARefusedConnectionIsAFailureAndTheBarKeepsItsValue)
{
    auto* page = download("http://127.0.0.1:" + std::to_string(closedPort()) + "/files/Setup.dmg");
    ASSERT_TRUE(waitForOutcome());
    expectFailedAndStaying(page, "refused");
    EXPECT_EQ(page->ProgressBar1->Maximum(), 100);
    EXPECT_EQ(page->ProgressBar1->Value(), 0);
    EXPECT_TRUE(platform::FolderItem(updates()).Directory()) << "\"Updates\" is made before the download";
}

// The peer announces 622 bytes and ends the connection after 200, once by closing it plainly, once
// by closing it under TLS and once by a reset. The page must take the missing 422 bytes as an
// error and not as the end of the file.
TEST_F(DownloadPage, ADownloadCutShortOrResetIsADownloadErrorAndNoSignatureIsAskedFor)
{
    TestCertificate certificate("IP:127.0.0.1");
    // Without trust in this certificate the TLS case would already fail at the handshake, and the
    // cut in the body would go untested.
    installSettings(certificate.CertificateFile());
    CuttingPeer plain;
    CuttingPeer secure(certificate.CertificateFile(), certificate.KeyFile());
    struct Case {
        CuttingPeer* peer;
        const char* end;
    };
    const Case cases[] = {{&plain, "close"}, {&secure, "close"}, {&plain, "reset"}};
    for (const auto& c : cases) {
        const std::string path = CuttingPeer::Path(c.end, 200, 622, "Setup.dmg");
        SCOPED_TRACE(c.peer->Url(path));
        ScriptedDialogs scoped;
        const size_t before = c.peer->Paths().size();
        auto* page = download(c.peer->Url(path));
        ASSERT_TRUE(RunEventLoopUntil([&] { return !scoped.Messages().empty(); }));
        EXPECT_EQ(scoped.Messages(), Strings{kFailure});
        EXPECT_FALSE(app->HasQuit());
        // A completed answer would have filled the bar and asked for the signature.
        EXPECT_EQ(page->ProgressBar1->Maximum(), 622);
        EXPECT_EQ(page->ProgressBar1->Value(), 200);
        const Strings paths = c.peer->Paths();
        EXPECT_EQ(Strings(paths.begin() + static_cast<long>(before), paths.end()), Strings{path});
        EXPECT_TRUE(ReadFile(updates() + "/Setup.dmg") == CuttingPeer::Body(200)) << "what came stays saved";
        RunEventLoopFor(300);
        EXPECT_EQ(scoped.Messages().size(), 1u);
        page->btnBack->Press();
    }
}

TEST_F(DownloadPage, AddressesThatAreNotFetched)
{
    const std::string cases[] = {
        peer.Url("/files/"),                                 // no file name
        "ftp://127.0.0.1/Setup.dmg",                         // neither http nor https
        "file:///etc/hostname",
        "127.0.0.1:" + std::to_string(closedPort()) + "/files/Setup.dmg", // no scheme at all
    };
    for (const auto& url : cases) {
        ScriptedDialogs scoped;
        auto* page = download(url);
        ASSERT_TRUE(RunEventLoopUntil([&] { return !scoped.Messages().empty(); })) << url;
        EXPECT_EQ(scoped.Messages(), Strings{kFailure}) << url;
        page->btnBack->Press();
    }
    // Leaves time for a request that goes out late, so that the empty list below means something.
    RunEventLoopFor(200);
    EXPECT_TRUE(peer.Paths().empty());
    // A client that accepted file addresses would have copied the local file to this name.
    EXPECT_FALSE(platform::FolderItem(updates() + "/hostname").Exists());
    EXPECT_FALSE(app->HasQuit());
}

TEST_F(DownloadPage, TheSavedFileIsNamedByTheLastPartOfTheAddress)
{
    // Both end in the failure message: the query form gets the installer again as its
    // "signature", the other a 404 page.
    const std::pair<std::string, std::string> cases[] = {
        {"/files/Setup.dmg?build=2", "Setup.dmg?build=2"},
        {"/dl?file=x/Setup.dmg", "Setup.dmg"},
    };
    // The signature's address is the whole address with ".sig" at its end. For the first case that
    // lands in the query, as "?build=2.sig", so the path still names the installer.
    for (const auto& [path, name] : cases) {
        ScriptedDialogs scoped;
        auto* page = download(peer.Url(path));
        ASSERT_TRUE(RunEventLoopUntil([&] { return !scoped.Messages().empty(); })) << path;
        EXPECT_TRUE(platform::FolderItem(updates() + "/" + name).Exists()) << path;
        EXPECT_EQ(opened(), "");
        page->btnBack->Press();
    }
    EXPECT_TRUE(ReadFile(updates() + "/Setup.dmg?build=2") == installerBytes());
}

TEST_F(DownloadPage, CancelStopsASlowDownloadForGoodAndBackThenReturnsToTheOffer)
{
    // The rest of the file holds at the peer after its first piece until Cancel has been pressed.
    WriteFile(peer.Root() + "/Big.dmg", std::string(400000, 'b'));
    // The gate named by "hold" is the one that Release("cancel") opens below, so the download
    // can't finish before the button is pressed, however slow the machine is.
    const std::string path = "/slow/Big.dmg?pieces=40&interval=0.01&hold=cancel";
    auto* page = download(peer.Url(path));
    ASSERT_TRUE(RunEventLoopUntil([&] { return page->ProgressBar1->Value() > 0; }));
    EXPECT_EQ(page->ProgressBar1->Maximum(), 400000);
    SaveScreenshot(MainWindowVMK::Instance(), "download-update-page");
    page->PushButton1->Press();
    const int value = page->ProgressBar1->Value();
    EXPECT_LT(value, 400000);
    EXPECT_EQ(page->StaticText1->Text(), "Update Stopped");
    // Released only after Cancel: if the page still listened, the rest of the file would now move
    // the bar or bring up a message.
    peer.Release("cancel");
    ASSERT_TRUE(peer.WaitForEnded(path));
    RunEventLoopFor(300);
    EXPECT_EQ(page->ProgressBar1->Value(), value) << "no progress after Cancel";
    EXPECT_TRUE(dialogs.Messages().empty());
    EXPECT_FALSE(app->HasQuit());
    EXPECT_EQ(peer.Paths(), Strings{path});

    page->btnBack->Press();
    MainWindowVMK& frame = MainWindowVMK::Instance();
    EXPECT_EQ(frame.TopPage(), offer.data());
    // The window has gone back from the download page's size to that of the offer page.
    EXPECT_EQ(frame.Width(), 602);
    EXPECT_EQ(frame.Height(), 411);
}

TEST_F(DownloadPage, BackDuringASlowDownloadReturnsToTheOfferAndANewPressStartsAgain)
{
    // Each download's rest holds at the peer after its first piece until the page has let it go.
    WriteFile(peer.Root() + "/Big.dmg", std::string(400000, 'b'));
    const std::string path = "/slow/Big.dmg?pieces=40&interval=0.01&hold=back";
    QPointer<DownloadUpdateWindowVMK> page = download(peer.Url(path));
    ASSERT_TRUE(RunEventLoopUntil([&] { return page->ProgressBar1->Value() > 0; }));
    page->btnBack->Press();
    MainWindowVMK& frame = MainWindowVMK::Instance();
    EXPECT_EQ(frame.TopPage(), offer.data());
    EXPECT_EQ(frame.StackCount(), 1u);
    // The page is deleted only once the event loop runs. Waiting for that before the release makes
    // the rest of the answer arrive when there is no page left to receive it.
    EXPECT_TRUE(RunEventLoopUntil([&] { return page.isNull(); })) << "the page is gone";
    peer.Release("back");
    ASSERT_TRUE(peer.WaitForEnded(path));
    RunEventLoopFor(300);
    EXPECT_TRUE(dialogs.Messages().empty());

    offer->btnDownload->Press();
    auto* second = dynamic_cast<DownloadUpdateWindowVMK*>(frame.TopPage());
    ASSERT_NE(second, nullptr);
    // Cancel has to wait until the second request has reached the peer; pressed during the delay
    // before sending, it would leave nothing to stop, and WaitForEnded would wait for a second
    // download that never began.
    ASSERT_TRUE(RunEventLoopUntil([&] { return peer.Paths().size() == 2; }));
    second->PushButton1->Press();
    peer.Release("back");
    ASSERT_TRUE(peer.WaitForEnded(path, 2));
    RunEventLoopFor(300);
    EXPECT_EQ(peer.Paths(), (Strings{path, path})) << "no signature is asked for";
}

// The request goes out from a delay and not from the button press. Cancel is pressed here before
// the event loop has run at all, so it surely comes first, and the 800 ms that follow are well
// past the delay.
TEST_F(DownloadPage, CancelInTheFirstQuarterSecondSendsNothing)
{
    auto* page = download(peer.Url("/files/Setup.dmg"), true);
    EXPECT_FALSE(page->btnBack->Visible());
    page->PushButton1->Press();
    EXPECT_EQ(page->StaticText1->Text(), "Update Stopped");
    RunEventLoopFor(800);
    EXPECT_TRUE(peer.Paths().empty());
    EXPECT_TRUE(dialogs.Messages().empty());
    EXPECT_FALSE(platform::FolderItem(updates() + "/Setup.dmg").Exists());
}

TEST_F(DownloadPage, LayoutOfTheDesignTable)
{
    auto* page = download(peer.Url("/files/Setup.dmg"));
    // Stops the download before it is sent, so nothing changes the page while its layout is
    // compared.
    page->PushButton1->Press();
    MainWindowVMK& frame = MainWindowVMK::Instance();
    EXPECT_EQ(frame.Width(), 356);
    EXPECT_EQ(frame.Height(), 135);
    EXPECT_FALSE(frame.MainToolbar().Visible());
    EXPECT_EQ(page->Canvas3->GetBounds(), (Bounds{20, 14, 64, 64}));
    ASSERT_NE(page->Canvas3->Backdrop(), nullptr);
    EXPECT_EQ(page->Canvas3->Backdrop()->Width(), 64);
    EXPECT_EQ(page->StaticText1->GetBounds(), (Bounds{96, 20, 240, 20}));
    EXPECT_FALSE(page->StaticText1->Bold());
    EXPECT_EQ(page->ProgressBar1->GetBounds(), (Bounds{96, 52, 240, 20}));
    EXPECT_EQ(page->PushButton1->GetBounds(), (Bounds{256, 102, 80, 20}));
    EXPECT_EQ(page->PushButton1->Caption(), "Cancel");
    EXPECT_EQ(page->btnBack->GetBounds(), (Bounds{20, 102, 80, 20}));
    EXPECT_EQ(page->btnBack->Caption(), "Back");
    for (auto* c : std::initializer_list<platform::ui::Control*>{page->Canvas3, page->StaticText1, page->ProgressBar1,
                                                                page->PushButton1, page->btnBack})
        EXPECT_EQ(c->Locks(), platform::ui::kLockLeftTop) << c->Name();
    EXPECT_FALSE(page->PushButton1->isDefault());
    EXPECT_FALSE(page->btnBack->IsCancel());
}

TEST_F(DownloadPage, A302IsFollowedWithinItsLimits)
{
    // /redirect?to=X answers 302 to X; the signature's address is the same address with ".sig"
    // appended, which lands at the end of the innermost target.
    auto chain = [&](int redirects) {
        // Built from the inside out, with the address so far encoded once more in each round. Two
        // rounds give "/redirect?to=%2Fredirect%3Fto%3D%252Ffiles%252FSetup.dmg", and each answer
        // takes one layer off.
        std::string url = "/files/Setup.dmg";
        for (int i = 0; i < redirects; ++i)
            url = "/redirect?to=" + QUrl::toPercentEncoding(QString::fromStdString(url)).toStdString();
        return peer.Url(url);
    };
    {
        ScriptedDialogs scoped;
        download(chain(DownloadUpdateWindowVMK::kMaximumRedirects + 1));
        ASSERT_TRUE(RunEventLoopUntil([&] { return !scoped.Messages().empty(); }));
        EXPECT_EQ(scoped.Messages(), Strings{kFailure});
        // With a limit of five, the first request and five followed redirects make six. The sixth
        // answer is a redirect again, and it ends the download with no signature asked for.
        EXPECT_EQ(peer.Paths().size(), 6u) << "the sixth redirect is not followed";
        EXPECT_EQ(opened(), "");
    }
    const std::string url = chain(DownloadUpdateWindowVMK::kMaximumRedirects);
    download(url);
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(dialogs.Messages(), Strings{kClosing});
    EXPECT_TRUE(app->HasQuit());
    // Saved under the name from the offered address; the redirects' own pages are replaced.
    const std::string saved = updates() + "/" + DownloadUpdateWindowVMK::FileNameFromUrl(url);
    EXPECT_TRUE(ReadFile(saved) == installerBytes()) << saved;
    EXPECT_EQ(peer.Paths().back(), "/files/Setup.dmg.sig");
}

TEST_F(DownloadPage, HttpsIsFetchedOverVerifiedTLSAndNeverRedirectedToPlainText)
{
    // The certificate is made out to the IP address because the peer's addresses use it as host,
    // and the host has to match for the connection to verify.
    TestCertificate certificate("IP:127.0.0.1");
    DownloadPeer secure(certificate.CertificateFile(), certificate.KeyFile());
    WriteFile(secure.Root() + "/Setup.dmg", installerBytes());
    signer().Sign(secure.Root() + "/Setup.dmg");

    // Without trust in the peer's certificate.
    {
        ScriptedDialogs scoped;
        auto* page = download(secure.Url("/files/Setup.dmg"));
        ASSERT_TRUE(RunEventLoopUntil([&] { return !scoped.Messages().empty(); }));
        EXPECT_EQ(scoped.Messages(), Strings{kFailure});
        // The certificate is refused during the handshake, before any request is written, so the
        // peer has no path to list.
        EXPECT_TRUE(secure.Paths().empty()) << "nothing is asked over an unverified connection";
        page->btnBack->Press();
    }
    // The same server with the same certificate is accepted from here on; the added trust is the
    // only thing that changes.
    installSettings(certificate.CertificateFile());
    // From https to plain http: refused.
    {
        ScriptedDialogs scoped;
        const std::string to = QUrl::toPercentEncoding(QString::fromStdString(peer.Url("/files/Setup.dmg"))).toStdString();
        auto* page = download(secure.Url("/redirect?to=" + to));
        ASSERT_TRUE(RunEventLoopUntil([&] { return !scoped.Messages().empty(); }));
        EXPECT_EQ(scoped.Messages(), Strings{kFailure});
        // The peer would have delivered a correctly signed installer, so the refusal is about
        // leaving TLS and not about the file.
        EXPECT_TRUE(peer.Paths().empty());
        page->btnBack->Press();
    }
    download(secure.Url("/files/Setup.dmg"));
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(dialogs.Messages(), Strings{kClosing});
    EXPECT_TRUE(app->HasQuit());
    EXPECT_EQ(app->ExitCode(), 0);
    EXPECT_TRUE(ReadFile(updates() + "/Setup.dmg") == installerBytes());
}

TEST_F(DownloadPage, ADownloadOverTheSizeLimitIsRefusedAndLeavesNoFile)
{
    // Setup.dmg is 200,000 bytes; the peer's endless answers would send 64 MiB.
    const auto limitTo = [](int64_t bytes) {
        // Starts from the current settings and not from the defaults, so the test signer's key
        // stays in place; without it the last download here would fail on its signature.
        Settings s = Settings::Current();
        s.UpdateDownloadLimitBytes = bytes;
        Settings::Install(s);
    };
    limitTo(150000);
    struct Case {
        const char* path;
        const char* file;
        bool announced;
    };
    // The limit has to hold in two ways. An announced length of 200,000 is refused from the header
    // alone. With no length, or with 1000 announced and far more sent, only counting the bytes as
    // they arrive can stop the download.
    const Case cases[] = {
        {"/files/Setup.dmg", "Setup.dmg", true},
        {"/endless/Big.dmg", "Big.dmg", false},
        {"/endless/Big.dmg?announce=1000", "Big.dmg?announce=1000", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A file of the same name from an earlier download goes as well.
        platform::FolderItem(updates()).CreateAsFolder();
        // Written under the name the page will use, query included, so the check below also covers
        // a file that was there before.
        WriteFile(updates() + "/" + c.file, "left from before");
        ScriptedDialogs scoped;
        const size_t before = peer.Paths().size();
        auto* page = download(peer.Url(c.path));
        ASSERT_TRUE(RunEventLoopUntil([&] { return !scoped.Messages().empty(); }));
        EXPECT_EQ(scoped.Messages(), Strings{kFailure});
        EXPECT_FALSE(app->HasQuit());
        EXPECT_EQ(MainWindowVMK::Instance().TopPage(), page);
        EXPECT_FALSE(platform::FolderItem(updates() + "/" + c.file).Exists());
        EXPECT_EQ(peer.Paths().size(), before + 1) << "no signature is asked for";
        if (c.announced) {
            EXPECT_EQ(page->ProgressBar1->Value(), 0) << "refused before any of the body came";
        } else {
            EXPECT_LE(page->ProgressBar1->Value(), 150000) << "the body stops at the limit";
        }
        page->btnBack->Press();
    }

    // A download of exactly the limit is whole.
    limitTo(200000);
    download(peer.Url("/files/Setup.dmg"));
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(dialogs.Messages(), Strings{kClosing});
    EXPECT_TRUE(app->HasQuit());
    EXPECT_TRUE(ReadFile(updates() + "/Setup.dmg") == installerBytes());
}

TEST(DownloadUpdateWindow, TheDownloadLimitIsASettingOf512MiBUnlessTheFileSaysOtherwise)
{
    const Settings shipped = Settings::Load(platform::FolderItem(SourceDir() + "/resources/Settings.ini"));
    EXPECT_EQ(shipped.UpdateDownloadLimitBytes, int64_t{512} * 1024 * 1024);
    EXPECT_EQ(Settings().UpdateDownloadLimitBytes, int64_t{512} * 1024 * 1024);
    TempHome home;
    // 6,000,000,000 doesn't fit 32 bits, so a setting read as an int would fail this comparison.
    WriteFile(home.Sub("Settings.ini"), "[Corvane]\nUpdateDownloadLimitBytes=6000000000\n");
    EXPECT_EQ(Settings::Load(platform::FolderItem(home.Sub("Settings.ini"))).UpdateDownloadLimitBytes, 6000000000);
}

TEST_F(DownloadPage, TheBarFollowsALengthOver2GiB)
{
    // A limit above the length the peer announces.
    Settings s = Settings::Current();
    // Needed because the default limit of 536,870,912 bytes would refuse the announced
    // 5,000,000,000 before the bar moved.
    s.UpdateDownloadLimitBytes = 6000000000;
    Settings::Install(s);
    auto* page = download(peer.Url("/huge"));
    // 5,000,000,000 announced, 1 MiB sent: both are divided by four.
    ASSERT_TRUE(RunEventLoopUntil([&] { return page->ProgressBar1->Value() == 262144; }))
        << page->ProgressBar1->Value();
    EXPECT_EQ(page->ProgressBar1->Maximum(), 1250000000);
    // Ends the download here, since the rest of the announced length isn't waited for.
    page->PushButton1->Press();
    EXPECT_TRUE(dialogs.Messages().empty());
}

TEST_F(DownloadPage, AFailedOpenShowsTheFailureAndDoesNotQuit)
{
    // Still records its argument but reports failure, so the test can tell an open that was tried
    // and failed from one that was never tried.
    stubs.Add("xdg-open", "printf '%s\\n' \"$1\" >> '" + record + "'; exit 4");
    auto* page = download(peer.Url("/files/Setup.dmg"));
    // Two messages are expected: the closing notice is shown before the installer is opened, so a
    // failed open can only add the failure after it.
    ASSERT_TRUE(waitForOutcome(2));
    EXPECT_EQ(dialogs.Messages(), (Strings{kClosing, kFailure}));
    EXPECT_FALSE(app->HasQuit());
    // The flag must be true again, or still, after a failed open, or a later ordinary quit would
    // leave out the feedback window.
    EXPECT_TRUE(app->FeedbackShowAtClose) << "the quit that did not happen changed nothing";
    EXPECT_NE(opened(), "");
    EXPECT_EQ(MainWindowVMK::Instance().TopPage(), page);
}

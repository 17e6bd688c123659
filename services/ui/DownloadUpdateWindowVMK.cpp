/*
 * Fetches an installer and then its signature file one after the other over a single socket, and
 * opens the installer once the signature verifies. After construction everything runs from events:
 * the timer starts the first request, and each completed answer either follows a redirect, moves
 * on to the signature, or leads to the check and finish(). mPhase ties the handlers together: it
 * is set before the step it stands for, and the socket handlers ignore events outside Installer
 * and Signature. That is how stopping, failing and finishing shut out late events. Failures found
 * along the way meet in fail(), which leaves the page open.
 */
#include "services/ui/DownloadUpdateWindowVMK.h"

#include "frame/AppHelper.h"
#include "frame/AppVMK.h"
#include "frame/Settings.h"
#include "frame/ui/PushButtonCrossPlatform.h"
#include "platform/Crypto.h"
#include "platform/Dialogs.h"
#include "platform/FileMapping.h"
#include "platform/desktop/Desktop.h"
#include "platform/ui/Build.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ProgressBar.h"
#include "platform/ui/StaticText.h"

#include <QUrl>

#include <algorithm>
#include <limits>

using namespace platform::ui;

namespace {

constexpr int kStartDelayMs = 250;
// Base64 of 64 bytes is 88 characters; anything much longer is no signature file.
constexpr uint64_t kMaximumSignatureFileBytes = 4096;

// Both messages are fragments: the support address is appended to the first, and the program's
// name is put before the second, hence the spaces at their joining ends.
const char* const kFailureMessage = "Error downloading update.  Please try again or contact ";
const char* const kClosingMessage = " will now close and the installer for the new version will be automatically launched.";

/// "http" or "https" for the addresses the page fetches, "" for every other.
std::string schemeOf(const std::string& url)
{
    const size_t end = url.find("://");
    if (end == std::string::npos)
        return {};
    std::string scheme = url.substr(0, end);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return scheme == "http" || scheme == "https" ? scheme : std::string();
}

/// The address without its fragment, which is never sent and must not swallow the ".sig".
std::string withoutFragment(const std::string& url) { return url.substr(0, url.find('#')); }

} // namespace

DownloadUpdateWindowVMK::DownloadUpdateWindowVMK(const std::string& downloadUrl, bool forceUpdate)
    : mDownloadUrl(downloadUrl)
{
    Apply({.Width = kWidth,
           .Height = kHeight,
           .Locks = kLockNone,
           .EraseBackground = true,
           .HasBackColor = false,
           .BackColor = {255, 255, 255}});

    // One socket serves both requests, so the handlers and limits set here hold for the installer
    // and the signature alike. The handlers tell the two apart by mPhase.
    DownloadSocket = std::make_unique<platform::HTTPSocket>();
    DownloadSocket->OnReceiveProgress = [this](int64_t received, int64_t total, const std::string&) {
        DownloadSocket_ReceiveProgress(received, total);
    };
    DownloadSocket->OnDownloadComplete = [this](const std::string& url, int32_t status,
                                                const platform::InternetHeaders& headers,
                                                const platform::FolderItem& file) {
        DownloadSocket_DownloadComplete(url, status, headers, file);
    };
    DownloadSocket->OnError = [this](int32_t code) { DownloadSocket_Error(code); };
    const Settings& settings = Settings::Current();
    DownloadSocket->StallSeconds = settings.RequestStallSeconds;
    // Without a bound a server that never stops sending would fill the disk.
    DownloadSocket->MaximumFileBytes = settings.UpdateDownloadLimitBytes;
    DownloadSocket->ExtraCACertificates = settings.ExtraCACertificates;

    Canvas3 = Build<Canvas>(*this, {.Name = "Canvas3",
                                    .At = {20, 14, 64, 64},
                                    .Locks = kLockLeftTop,
                                    .DoubleBuffer = false,
                                    .EraseBackground = true,
                                    .AcceptFocus = false,
                                    .TabIndex = 12,
                                    .Open = [this] { Canvas3_Open(); }});
    StaticText1 = Build<StaticText>(*this, {.Name = "StaticText1",
                                            .At = {96, 20, 240, 20},
                                            .Locks = kLockLeftTop,
                                            .Text = "Downloading Update",
                                            .Font = {.Name = "System"},
                                            .TextAlign = kAlignLeft,
                                            .TextColor = {0, 0, 0},
                                            .Multiline = false,
                                            .Selectable = false,
                                            .TabIndex = 13});
    ProgressBar1 = Build<ProgressBar>(*this, {.Name = "ProgressBar1",
                                              .At = {96, 52, 240, 20},
                                              .Locks = kLockLeftTop,
                                              .Maximum = 100,
                                              .Value = 0});
    PushButton1 = Build<PushButtonCrossPlatform>(*this, {.Name = "PushButton1",
                                                         .At = {256, 100, 80, 22},
                                                         .Locks = kLockLeftTop,
                                                         .Caption = "Cancel",
                                                         .Font = {.Name = "System"},
                                                         .Default = false,
                                                         .Cancel = false,
                                                         .TabIndex = 14,
                                                         .Action = [this] { PushButton1_Action(); }});
    btnBack = Build<PushButtonCrossPlatform>(*this, {.Name = "btnBack",
                                                     .At = {20, 100, 80, 22},
                                                     .Locks = kLockLeftTop,
                                                     .Caption = "Back",
                                                     .Font = {.Name = "System"},
                                                     .Default = false,
                                                     .Cancel = false,
                                                     .TabIndex = 15,
                                                     .Action = [this] { btnBack_Action(); }});
    Timer1.SetPeriod(kStartDelayMs);
    Timer1.OnAction = [this](platform::Timer&) { Timer1_Action(); };
    // The force flag is not kept: it only decides whether there is a way back.
    btnBack->SetVisible(!forceUpdate);
    // The quarter second counts from the moment the page is made.
    Timer1.SetMode(platform::Timer::ModeSingle);
}

DownloadUpdateWindowVMK::~DownloadUpdateWindowVMK() = default;

void DownloadUpdateWindowVMK::Close()
{
    Timer1.SetMode(platform::Timer::ModeOff);
    // Set before the socket is closed, so that an event the closing might still bring finds a
    // phase the handlers ignore and shows no failure message on a page that is going away.
    mPhase = Phase::Stopped;
    DownloadSocket->Close();
    HelperWindowVMK::Close();
}

std::string DownloadUpdateWindowVMK::FileNameFromUrl(const std::string& url)
{
    const size_t slash = url.rfind('/');
    std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos)
        return {};
    return name;
}

std::pair<int, int> DownloadUpdateWindowVMK::BarRange(int64_t received, int64_t total)
{
    // Negative counts are taken as 0, so the shifts below work on non-negative numbers.
    received = std::max<int64_t>(received, 0);
    total = std::max<int64_t>(total, 0);
    int shift = 0;
    // The larger count decides the shift, since received may exceed total, for example when total
    // is 0. For 3 GiB of 6 GiB, 6442450944 still exceeds the int range after one shift and becomes
    // 1610612736 after two; the result is {1610612736, 805306368}, still one half. The largest
    // int64_t fits after 32 shifts, so the loop ends.
    while ((std::max(received, total) >> shift) > std::numeric_limits<int>::max())
        ++shift;
    return {static_cast<int>(total >> shift), static_cast<int>(received >> shift)};
}

void DownloadUpdateWindowVMK::Canvas3_Open()
{
    Canvas3->SetBackdrop(App().ReturnProgramIcon(Canvas3->Width(), Canvas3->Height()));
}

void DownloadUpdateWindowVMK::Timer1_Action()
{
    // "Cancel" or "Back" in the first quarter second: no download is ever started.
    if (mPhase != Phase::Waiting)
        return;
    // The name comes from the offered address, not from one a redirect leads to, so the saved file
    // is called the same wherever the bytes come from.
    const std::string name = FileNameFromUrl(mDownloadUrl);
    if (name.empty()) {
        fail();
        return;
    }
    platform::FolderItem updates = AppHelper::ApplicationData(App()).Child("Updates");
    // A folder that cannot be made shows up as the socket's error when the file is opened.
    if (!updates.Exists())
        updates.CreateAsFolder();
    mInstaller = updates.Child(name);
    mSignature = updates.Child(name + ".sig");
    // The phase changes before the request starts, because the socket's handlers drop events that
    // arrive while it is still Waiting.
    mPhase = Phase::Installer;
    if (!fetch(mDownloadUrl, *mInstaller))
        fail();
}

// A false result means that nothing was started and no event will follow, so the caller must call
// fail() itself. Trouble after the start arrives through DownloadSocket_Error instead.
bool DownloadUpdateWindowVMK::fetch(const std::string& url, const platform::FolderItem& file)
{
    const std::string scheme = schemeOf(url);
    if (scheme.empty())
        return false;
    // Set anew for each request, since a redirect may lead from http to https and the socket would
    // otherwise keep the previous mode and port.
    DownloadSocket->Secure = scheme == "https";
    DownloadSocket->DefaultPort = DownloadSocket->Secure ? 443 : 80;
    mCurrentUrl = url;
    DownloadSocket->Get(url, file);
    return true;
}

bool DownloadUpdateWindowVMK::followRedirect(const std::string& location, const platform::FolderItem& file)
{
    // The counter rises before it is compared: the fifth redirect makes it 5 and is followed, the
    // sixth makes it 6 and is refused.
    if (location.empty() || ++mRedirects > kMaximumRedirects)
        return false;
    std::string target = location;
    if (schemeOf(location).empty()) {
        // A relative reference ("/files/Setup.dmg") counts from the address that answered.
        const QUrl resolved = QUrl(QString::fromStdString(mCurrentUrl))
                                  .resolved(QUrl(QString::fromStdString(location), QUrl::StrictMode));
        if (!resolved.isValid() || location.find("://") != std::string::npos)
            return false;
        target = resolved.toString(QUrl::FullyEncoded).toStdString();
    }
    // Never from TLS back to plain text.
    if (schemeOf(mCurrentUrl) == "https" && schemeOf(target) != "https")
        return false;
    // Refuses a target that is still neither http nor https after resolving, such as "mailto:"
    // followed by an address.
    return fetch(target, file);
}

void DownloadUpdateWindowVMK::DownloadSocket_ReceiveProgress(int64_t received, int64_t total)
{
    // The signature file is not the download the bar shows.
    if (mPhase != Phase::Installer)
        return;
    // The bar's range is set again at each event, because the total may change between answers and
    // the scaling depends on both counts.
    const auto [maximum, value] = BarRange(received, total);
    ProgressBar1->SetMaximum(maximum);
    ProgressBar1->SetValue(value);
}

void DownloadUpdateWindowVMK::DownloadSocket_DownloadComplete(const std::string&, int32_t status,
                                                              const platform::InternetHeaders& headers,
                                                              const platform::FolderItem& file)
{
    // An answer that arrives after "Cancel", a failure or the closing of the page must not start
    // the next step.
    if (mPhase != Phase::Installer && mPhase != Phase::Signature)
        return;
    if (mPhase == Phase::Installer) {
        // Full for every completed answer, before its status counts.
        ProgressBar1->SetMaximum(100);
        ProgressBar1->SetValue(100);
    }
    if (status == 302) {
        // The redirect's own body, now in the file, is replaced by the next answer or never used.
        if (!followRedirect(headers.Value("Location"), file))
            fail();
        return;
    }
    // Statuses other than 302 and 200 count as failures, 301 as well as 404. This must come before
    // the phase step below, or an error page would pass for the installer or its signature.
    if (status != 200) {
        fail();
        return;
    }
    if (mPhase == Phase::Installer) {
        // From here on progress events leave the bar alone, and the next answer with status 200
        // leads to the signature check instead of a further request.
        mPhase = Phase::Signature;
        // The signature file gets its own five redirects, whatever the installer used up.
        mRedirects = 0;
        if (!fetch(withoutFragment(mDownloadUrl) + ".sig", *mSignature))
            fail();
        return;
    }
    if (!isSignedByMaker()) {
        fail();
        return;
    }
    finish();
}

void DownloadUpdateWindowVMK::DownloadSocket_Error(int32_t code)
{
    if (mPhase != Phase::Installer && mPhase != Phase::Signature)
        return;
    // A download over the size limit leaves nothing behind: the part that came is of no use and
    // may be large.
    if (code == platform::SocketError::AnswerTooLarge) {
        // The phase tells which of the two files was being written; the size limit applies to
        // both.
        if (auto& file = mPhase == Phase::Installer ? mInstaller : mSignature)
            file->Delete();
    }
    fail();
}

void DownloadUpdateWindowVMK::PushButton1_Action()
{
    // The phase keeps later socket events from acting, and stopping the timer covers a press
    // before the download has begun. No code here returns to Waiting, so a new attempt needs a new
    // page.
    mPhase = Phase::Stopped;
    Timer1.SetMode(platform::Timer::ModeOff);
    DownloadSocket->Close();
    StaticText1->SetText("Update Stopped");
}

void DownloadUpdateWindowVMK::btnBack_Action()
{
    DownloadSocket->Close();
    // Stops the timer and sets the phase as well, so "Back" in the first quarter second also keeps
    // the download from starting.
    Close();
}

bool DownloadUpdateWindowVMK::isSignedByMaker() const
{
    // An Ed25519 public key is 32 bytes long. If the setting does not decode to exactly that, the
    // check fails and no installer is opened.
    const auto key = platform::DecodeBase64(Settings::Current().UpdateSignerPublicKey);
    if (!key || key->size() != 32 || !mInstaller || !mSignature)
        return false;
    // The length is tested before the file is read, so that an oversized answer is not loaded into
    // memory.
    if (!mSignature->Exists() || mSignature->Directory() || mSignature->Length() > kMaximumSignatureFileBytes)
        return false;
    const auto text = mSignature->ReadAll();
    // An unreadable file and text that is not base64 both end up as an empty optional, which the
    // next test refuses together with a wrong length.
    const auto signature = text ? platform::DecodeBase64(*text) : std::nullopt;
    if (!signature || signature->size() != 64)
        return false;
    // Mapped rather than read, so that a large installer is not copied into memory.
    platform::FileMapping installer(*mInstaller, false);
    if (!mInstaller->Exists() || mInstaller->Directory() || !installer.OpenFileMapping())
        return false;
    return platform::VerifyEd25519(*key, installer.Bytes(), *signature);
}

void DownloadUpdateWindowVMK::finish()
{
    // Set before the message box opens, so that a socket event arriving while it is shown changes
    // nothing.
    mPhase = Phase::Finishing;
    AppVMK& app = App();
    platform::MsgBox(AppHelper::Name(app) + kClosingMessage);
    // The program quits only after the installer has been opened; otherwise the user sees the
    // failure message and the program keeps running.
    if (!platform::LaunchFile(*mInstaller)) {
        fail();
        return;
    }
    // Must be set before Quit, so that it already holds when the program begins to close.
    app.FeedbackShowAtClose = false;
    app.Quit(0);
}

void DownloadUpdateWindowVMK::fail()
{
    // Set before the message box, so that a further socket event while it is open does not bring a
    // second message.
    mPhase = Phase::Failed;
    platform::MsgBox(kFailureMessage + App().CompanyEmail);
}

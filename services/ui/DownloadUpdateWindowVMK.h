#pragma once
// The page that fetches the installer of a new version. A quarter of a second after it is made it
// downloads the offered address into "Updates" in the data folder, with the progress in a bar.
// The saved installer is opened only when its detached signature (the address followed by ".sig",
// base64 of an Ed25519 signature) verifies against the signer's public key of the settings; then
// the program says that it will close, opens the installer and quits without offering the
// feedback window. Every failure shows one message naming the support address, and the page stays.
// "Cancel" stops the download; "Back" (hidden for a forced update) stops it and returns to the
// offer page.
//
// Only http and https addresses are fetched, https over verified TLS. An answer with status 302 is
// followed to its "Location" (at most five times, never from https to http). A download longer
// than the setting UpdateDownloadLimitBytes (announced, or as it arrives) fails and its file is
// removed.

#include "frame/ui/HelperWindowVMK.h"
#include "platform/FolderItem.h"
#include "platform/HTTPSocket.h"
#include "platform/Timer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class PushButtonCrossPlatform;
namespace platform::ui {
class Canvas;
class ProgressBar;
class StaticText;
} // namespace platform::ui

class DownloadUpdateWindowVMK : public HelperWindowVMK {
public:
    static constexpr int kWidth = 356;
    static constexpr int kHeight = 135;
    /// 302 answers followed for one file before the download counts as failed.
    static constexpr int kMaximumRedirects = 5;

    /// Builds the page and starts its timer: the download begins 250 ms from now. `forceUpdate`
    /// only hides "Back".
    DownloadUpdateWindowVMK(const std::string& downloadUrl, bool forceUpdate);
    ~DownloadUpdateWindowVMK() override;

    /// Stops the timer and the download before the page goes.
    void Close() override;

    /// The name under which an address is saved: the part after its last "/" (the whole address
    /// without one), a query included. "" when that is empty, "." or "..", or holds a zero byte.
    static std::string FileNameFromUrl(const std::string& url);
    /// A progress event's byte counts as the bar's maximum and value: unchanged while both fit
    /// the bar, else both divided by the same power of two, so that sizes over 2 GiB keep their
    /// proportion.
    static std::pair<int, int> BarRange(int64_t received, int64_t total);

    // Controls, in the order they are made.
    std::unique_ptr<platform::HTTPSocket> DownloadSocket;
    platform::ui::Canvas* Canvas3 = nullptr;
    platform::ui::StaticText* StaticText1 = nullptr;
    platform::ui::ProgressBar* ProgressBar1 = nullptr;
    PushButtonCrossPlatform* PushButton1 = nullptr;
    PushButtonCrossPlatform* btnBack = nullptr;
    platform::Timer Timer1;

    // Handlers.
    void DownloadSocket_ReceiveProgress(int64_t received, int64_t total);
    void DownloadSocket_DownloadComplete(const std::string& url, int32_t status,
                                         const platform::InternetHeaders& headers, const platform::FolderItem& file);
    void DownloadSocket_Error(int32_t code);
    void Canvas3_Open();
    /// "Cancel": stops the download for good; the page stays.
    void PushButton1_Action();
    /// "Back": stops the download and closes the page.
    void btnBack_Action();
    void Timer1_Action();

private:
    enum class Phase { Waiting, Installer, Signature, Finishing, Failed, Stopped };

    /// Starts one request into `file`; false when the address is neither http nor https.
    bool fetch(const std::string& url, const platform::FolderItem& file);
    /// Fetches the address that a 302 answer names into the same file; false when there is none
    /// or it may not be followed.
    bool followRedirect(const std::string& location, const platform::FolderItem& file);
    /// The saved installer, checked against its signature file and the signer's key.
    bool isSignedByMaker() const;
    /// The closing message, the installer opened, the quit.
    void finish();
    /// The failure message; the page stays as it is.
    void fail();

    std::string mDownloadUrl;
    Phase mPhase = Phase::Waiting;
    std::optional<platform::FolderItem> mInstaller;
    std::optional<platform::FolderItem> mSignature;
    /// The address of the request under way, which a relative "Location" refers to.
    std::string mCurrentUrl;
    int mRedirects = 0;
};

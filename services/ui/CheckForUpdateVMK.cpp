#include "services/ui/CheckForUpdateVMK.h"

#include "services/VenmarkAutomaticUpdate.h"
#include "services/ui/UpdateAvailiableWindowVMK.h"

#include "frame/AppVMK.h"
#include "frame/Settings.h"
#include "platform/ui/Build.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ProgressBar.h"
#include "platform/ui/ProgressWheel.h"
#include "platform/ui/StaticText.h"

#include <limits>

using namespace platform::ui;

namespace {

constexpr int kRequestDelayMs = 2000;
constexpr int kProgressTickMs = 250;
// The bar is full after six ticks, half a second before the request leaves: it shows that the
// page is alive, not how far the request has come.
constexpr int kProgressMaximum = 1500;
constexpr int kProgressStep = 250;

} // namespace

CheckForUpdateVMK::CheckForUpdateVMK()
{
    Apply({.Width = kWidth, .Height = kHeight});

    VKUpdate = std::make_unique<VenmarkAutomaticUpdate>();
    VKUpdate->IsCreateComputerInformationRequired = true;
    VKUpdate->OnReturnUpdateInformation = [this](bool isFree, bool isPaid, const std::string& freeVersion,
                                                 const std::string& freeDescription,
                                                 const std::string& freeDownloadUrl, bool freeForce,
                                                 const std::string& paidVersion, const std::string& paidDescription,
                                                 const std::string& paidDownloadUrl, bool paidForce) {
        VKUpdate_ReturnUpdateInformation(isFree, isPaid, freeVersion, freeDescription, freeDownloadUrl, freeForce,
                                         paidVersion, paidDescription, paidDownloadUrl, paidForce);
    };
    VKUpdate->OnError = [this](const std::string& methodName, int32_t code, const std::string& text) {
        VKUpdate_Error(methodName, code, text);
    };

    Canvas2 = Build<Canvas>(*this, {.Name = "Canvas2",
                                    .At = {20, 14, 64, 64},
                                    .Locks = kLockLeftTop,
                                    .DoubleBuffer = false,
                                    .Open = [this] { Canvas2_Open(); }});
    StaticText1 = Build<StaticText>(*this, {.Name = "StaticText1",
                                            .At = {117, 20, 219, 20},
                                            .Locks = kLockLeftTop,
                                            .Text = "Checking For Updates",
                                            .Font = {.Name = "System"},
                                            .TextAlign = kAlignLeft,
                                            .TextColor = {0, 0, 0},
                                            .Multiline = false,
                                            .Selectable = false});
    ProgressBar1 = Build<ProgressBar>(*this, {.Name = "ProgressBar1",
                                              .At = {96, 52, 240, 20},
                                              .Locks = kLockLeftTop,
                                              .Maximum = 100,
                                              .Value = 0});
    tmrCheckForUpdate.SetPeriod(kRequestDelayMs);
    tmrCheckForUpdate.OnAction = [this](platform::Timer&) { tmrCheckForUpdate_Action(); };
    ProgressWheel1 = Build<ProgressWheel>(*this, {.Name = "ProgressWheel1",
                                                  .At = {96, 22, 16, 16},
                                                  .Locks = kLockLeftTop});
    tmrProgressBar.SetPeriod(kProgressTickMs);
    tmrProgressBar.OnAction = [this](platform::Timer&) { tmrProgressBar_Action(); };
    tmrUpdateCheckLimit.OnAction = [this](platform::Timer&) { tmrUpdateCheckLimit_Action(); };

    // Both timers count from the moment the page is made, not from when it is shown.
    tmrCheckForUpdate.SetMode(platform::Timer::ModeSingle);
    tmrProgressBar.SetMode(platform::Timer::ModeMultiple);
}

CheckForUpdateVMK::~CheckForUpdateVMK() = default;

void CheckForUpdateVMK::Close()
{
    tmrCheckForUpdate.SetMode(platform::Timer::ModeOff);
    tmrProgressBar.SetMode(platform::Timer::ModeOff);
    tmrUpdateCheckLimit.SetMode(platform::Timer::ModeOff);
    mSettled = true;
    VKUpdate->Close();
    HelperWindowVMK::Close();
}

void CheckForUpdateVMK::Canvas2_Open()
{
    Canvas2->SetBackdrop(App().ReturnProgramIcon(Canvas2->Width(), Canvas2->Height()));
}

void CheckForUpdateVMK::tmrProgressBar_Action()
{
    ProgressBar1->SetMaximum(kProgressMaximum);
    // The value keeps growing for as long as the page lives; it stops at the largest number
    // instead of running over after some weeks.
    const int value = ProgressBar1->Value();
    ProgressBar1->SetValue(value <= std::numeric_limits<int>::max() - kProgressStep ? value + kProgressStep
                                                                                     : std::numeric_limits<int>::max());
}

void CheckForUpdateVMK::tmrCheckForUpdate_Action()
{
    if (mSettled)
        return;
    // The client gives up on a connection only once it makes no progress, and the computer
    // description may go first, so a server that trickles or stalls could hold start-up for
    // minutes; the page's own limit bounds the wait.
    const int limitSeconds = Settings::Current().UpdateCheckLimitSeconds;
    if (limitSeconds > 0) {
        tmrUpdateCheckLimit.SetPeriod(limitSeconds * 1000);
        tmrUpdateCheckLimit.SetMode(platform::Timer::ModeSingle);
    }
    VKUpdate->ReturnUpdateInformation();
}

void CheckForUpdateVMK::VKUpdate_ReturnUpdateInformation(
    bool isFreeUpdateAvailable, bool isPaidUpdateAvailable, const std::string& freeVersion,
    const std::string& freeDescription, const std::string& freeDownloadUrl, bool freeForceUpdate,
    const std::string& paidVersion, const std::string& paidDescription, const std::string& paidDownloadUrl,
    bool paidForceUpdate)
{
    if (!settle())
        return;
    // A free offer wins when both are offered. Nothing is compared with the running version.
    if (isFreeUpdateAvailable)
        ShowUpdateOffer(true, freeVersion, freeDescription, freeDownloadUrl, freeForceUpdate);
    else if (isPaidUpdateAvailable)
        ShowUpdateOffer(false, paidVersion, paidDescription, paidDownloadUrl, paidForceUpdate);
    else
        App().OpenMainWindow();
}

void CheckForUpdateVMK::VKUpdate_Error(const std::string&, int32_t, const std::string&)
{
    // Start-up goes on as if nothing were offered; the user is told nothing.
    if (settle())
        App().OpenMainWindow();
}

void CheckForUpdateVMK::tmrUpdateCheckLimit_Action()
{
    if (settle())
        App().OpenMainWindow();
}

void CheckForUpdateVMK::ShowUpdateOffer(bool isFree, const std::string& version, const std::string& description,
                                        const std::string& downloadUrl, bool forceUpdate)
{
    (new UpdateAvailiableWindowVMK(isFree, version, description, downloadUrl, forceUpdate))->Show(true);
}

bool CheckForUpdateVMK::settle()
{
    if (mSettled)
        return false;
    mSettled = true;
    tmrUpdateCheckLimit.SetMode(platform::Timer::ModeOff);
    // Nothing of the request may arrive after its outcome: a late answer or failure is dropped
    // with its connection.
    VKUpdate->Close();
    return true;
}

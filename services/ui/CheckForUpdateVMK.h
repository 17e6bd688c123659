#pragma once
// The page between the licence agreement and the main page at every start: the program icon,
// "Checking For Updates", a turning wheel and a filling bar. Two seconds after it is made it asks
// the maker's server for update information; an offer leads on to the offer page, no offer and any
// failure to the main page (App().OpenMainWindow), without a message. The page never leaves the
// frame's stack by itself.
//
// The check ends at the latest UpdateCheckLimitSeconds (setting) after the request went out, as on
// a failure; whichever outcome comes first is the only one that counts.

#include "frame/ui/HelperWindowVMK.h"
#include "platform/Timer.h"

#include <cstdint>
#include <memory>
#include <string>

class VenmarkAutomaticUpdate;
namespace platform::ui {
class Canvas;
class ProgressBar;
class ProgressWheel;
class StaticText;
} // namespace platform::ui

class CheckForUpdateVMK : public HelperWindowVMK {
public:
    static constexpr int kWidth = 356;
    static constexpr int kHeight = 98;

    /// Builds the page and starts its two timers: the request goes out 2000 ms from now.
    CheckForUpdateVMK();
    ~CheckForUpdateVMK() override;

    /// Stops the timers and abandons a request under way before the page goes.
    void Close() override;

    // Controls, in the order they are made.
    std::unique_ptr<VenmarkAutomaticUpdate> VKUpdate;
    platform::ui::Canvas* Canvas2 = nullptr;
    platform::ui::StaticText* StaticText1 = nullptr;
    platform::ui::ProgressBar* ProgressBar1 = nullptr;
    platform::Timer tmrCheckForUpdate;
    platform::ui::ProgressWheel* ProgressWheel1 = nullptr;
    platform::Timer tmrProgressBar;
    /// Ends a check that has neither answer nor failure in time.
    platform::Timer tmrUpdateCheckLimit;

    /// True once the check has its outcome (answer, failure or time limit).
    bool IsSettled() const noexcept { return mSettled; }

    // Handlers.
    void VKUpdate_ReturnUpdateInformation(bool isFreeUpdateAvailable, bool isPaidUpdateAvailable,
                                          const std::string& freeVersion, const std::string& freeDescription,
                                          const std::string& freeDownloadUrl, bool freeForceUpdate,
                                          const std::string& paidVersion, const std::string& paidDescription,
                                          const std::string& paidDownloadUrl, bool paidForceUpdate);
    void VKUpdate_Error(const std::string& methodName, int32_t code, const std::string& text);
    void Canvas2_Open();
    void tmrCheckForUpdate_Action();
    void tmrProgressBar_Action();
    void tmrUpdateCheckLimit_Action();

protected:
    /// The one place where an offered update leads on: `isFree` says whether it is the free offer,
    /// followed by that offer's version, release notes, installer address and force flag. Pushes
    /// the offer page on top of this one.
    virtual void ShowUpdateOffer(bool isFree, const std::string& version, const std::string& description,
                                 const std::string& downloadUrl, bool forceUpdate);

private:
    /// Takes the first outcome of the check and stops everything that could bring another; false
    /// when the check had its outcome already.
    bool settle();

    bool mSettled = false;
};

/*
 * Builds the mismatch page from three texts: the constructor lays out the label, keeps the texts
 * in fields and logs the mismatch, and StaticText1_Open turns the same fields into the label's
 * message. The support address comes from the current settings, shortened for the label and whole
 * for the browser.
 */
#include "itunes/ui/winNotCompatible.h"

#include "frame/AppVMK.h"
#include "frame/Settings.h"
#include "itunes/ui/winNotCompatibleToolbar.h"
#include "platform/desktop/Desktop.h"
#include "platform/ui/Build.h"
#include "platform/ui/StaticText.h"
#include "services/VenmarkLogger.h"

#include <string_view>

using namespace platform::ui;

namespace {

/// The maker's page as the label shows it: the address without its scheme.
std::string shownAddress(const std::string& url)
{
    // The two schemes cannot both match, so their order is free. The test is case-sensitive, and
    // an address with neither comes back unchanged.
    for (const std::string_view scheme : {"https://", "http://"}) {
        if (url.starts_with(scheme))
            return url.substr(scheme.size());
    }
    return url;
}

} // namespace

winNotCompatible::winNotCompatible(std::string subject, std::string expected, std::string yours)
{
    Apply({.Width = 757,
           .Height = 136,
           .Locks = kLockNone,
           .EraseBackground = false,
           .HasBackColor = false,
           .BackColor = {255, 255, 255}});
    // The Open handler reads the three fields, so it must not run before the assignments below
    // have filled them.
    Build<StaticText>(*this, {.Name = "StaticText1",
                              .At = {20, 14, 717, 102},
                              .Locks = kLockAll,
                              .Text = "Untitled",
                              .Font = {.Name = "System", .Size = 20, .Bold = true},
                              .TextAlign = kAlignCenter,
                              .TextColor = {0, 0, 0},
                              .Multiline = true,
                              .Selectable = false,
                              .TabIndex = 0,
                              .Open = [this] { StaticText1_Open(); }});

    mSubject = std::move(subject);
    mExpectedVersion = std::move(expected);
    mYourVersion = std::move(yours);
    // Uses the fields, since the parameters have been moved from by now.
    const std::string text = "Current Version: " + mYourVersion + " Expected Version: " + mExpectedVersion;
    // Without a logger the report is left out and the page is built all the same.
    if (const auto& logger = App().ServerLoggerVMK)
        logger->LogMessage(CategoryFor(mSubject), text);
}

std::string winNotCompatible::CategoryFor(const std::string& subject)
{
    // The match is exact: "itunes" would give the empty category, and the entry would still be
    // logged under it.
    if (subject == "iTunes")
        return RemoteLogCategory::IncompatibleiTunesVersion;
    if (subject == "iPod")
        return RemoteLogCategory::IncompatibleiPodVersion;
    if (subject == "iPhone")
        return RemoteLogCategory::IncompatibleiPhoneVersion;
    return {};
}

std::shared_ptr<platform::ui::Toolbar> winNotCompatible::Toolbar()
{
    return std::make_shared<winNotCompatibleToolbar>();
}

void winNotCompatible::ToolbarAction(platform::ui::Toolbar&, ToolItem& item)
{
    // Items are told apart by name, and one with another name does nothing.
    if (item.Name == "tbrClose") {
        // Closing the frame window is the program's one way to quit.
        if (Window* frame = TrueWindow())
            frame->Close();
    } else if (item.Name == "tbrWebsite") {
        platform::ShowURL(Settings::Current().SupportPageUrl);
    }
}

StaticText* winNotCompatible::StaticText1() const { return Find<StaticText>("StaticText1"); }

void winNotCompatible::StaticText1_Open()
{
    StaticText* label = StaticText1();
    if (!label)
        return;
    // With "iTunes", "12.1" expected and "12.6" found, the first line names 12.1 as the designed
    // version and the second 12.6 as the one in use. The line breaks count on the label being
    // Multiline.
    label->SetText("This program is designed to work with version " + mExpectedVersion + " of " + mSubject + ".\n" +
                   "You are using version " + mYourVersion + " of " + mSubject + ".\n" + "Please visit " +
                   shownAddress(Settings::Current().SupportPageUrl) + " to download a compatible version.");
}

#pragma once
// The page shown instead of the main page when the iTunes version in the user's library is newer
// than the one the program supports. It says which version the program needs and which one it
// found, reports the mismatch once to the maker's remote log, and offers two toolbar items: one
// that ends the program and one that opens the maker's web site. There is no way back from it.

#include "frame/ui/HelperWindowVMK.h"

#include <memory>
#include <string>

namespace platform::ui {
class StaticText;
}

class winNotCompatible : public HelperWindowVMK {
public:
    /// `subject` is the component whose version does not fit ("iTunes"), `expected` the version
    /// the program is made for, `yours` the one found. Sends the remote-log entry at once, before
    /// the page is shown; its outcome is never looked at.
    winNotCompatible(std::string subject, std::string expected, std::string yours);

    /// A new toolbar at each call.
    std::shared_ptr<platform::ui::Toolbar> Toolbar() override;
    /// "tbrClose" closes the frame window (which quits); "tbrWebsite" opens the maker's page.
    void ToolbarAction(platform::ui::Toolbar& toolbar, platform::ui::ToolItem& item) override;

    platform::ui::StaticText* StaticText1() const;
    /// Fills the label with the three lines, from the fields the constructor set.
    void StaticText1_Open();

    /// The remote-log category for a subject; empty for a subject the program does not know.
    static std::string CategoryFor(const std::string& subject);

private:
    std::string mSubject;
    std::string mExpectedVersion;
    std::string mYourVersion;
};

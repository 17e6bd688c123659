#pragma once
// The page that offers a new version at start-up: the program icon, the offered and the running
// version, whether the update is free or paid, and the release notes. "Download Update" pushes the
// download page on top (this page stays beneath, so the download page's "Back" shows it again);
// "Remind Me Later" goes on to the main page, and is hidden when the update is forced.

#include "frame/ui/HelperWindowVMK.h"

#include <string>

class PushButtonCrossPlatform;
namespace platform::ui {
class Canvas;
class StaticText;
class TextArea;
} // namespace platform::ui

class UpdateAvailiableWindowVMK : public HelperWindowVMK {
public:
    static constexpr int kWidth = 602;
    static constexpr int kHeight = 411;

    /// `isFree` chooses between the free and the paid offer; the version and the release notes
    /// are shown unchanged, the address and the force flag go on to the download page.
    UpdateAvailiableWindowVMK(bool isFree, const std::string& version, const std::string& description,
                              const std::string& downloadUrl, bool forceUpdate);

    // Controls, in the order they are made.
    platform::ui::Canvas* Canvas2 = nullptr;
    platform::ui::StaticText* txtNewVersion = nullptr;
    PushButtonCrossPlatform* btnDownload = nullptr;
    PushButtonCrossPlatform* btnSkip = nullptr;
    /// Plain text; the user may type into it and nothing reads it back.
    platform::ui::TextArea* txtDescription = nullptr;
    platform::ui::StaticText* StaticText4 = nullptr;
    platform::ui::StaticText* txtFreeOrPaid = nullptr;
    platform::ui::StaticText* txtHeadline = nullptr;
    platform::ui::StaticText* txtCurrentVersion = nullptr;

    // Handlers.
    void Canvas2_Open();
    /// Pushes a new download page for the offered address on every press.
    void btnDownload_Action();
    void btnSkip_Action();

private:
    std::string mDownloadUrl;
    bool mForceUpdate = false;
};

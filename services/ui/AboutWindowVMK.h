#pragma once
// The About box: the program's name, "v" and its version, the year and the company, and the
// company's name as a link to its web address; with a program icon, the icon centred above them.
// The Help menu makes a new window for every choice and shows it modally; the close box ends it.

#include "platform/ui/Window.h"

namespace platform::ui {
class Canvas;
class StaticText;
} // namespace platform::ui

class AboutWindowVMK : public platform::ui::Window {
public:
    static constexpr int kWidth = 416;
    static constexpr int kHeight = 188;
    /// The copyright line as designed; its placeholders are filled in when the window opens.
    static constexpr const char* kCopyrightDesignText = "Copyright \u00A9 #Year# #Company#";

    AboutWindowVMK();

    // Controls.
    platform::ui::StaticText* txtProgramName = nullptr;
    platform::ui::StaticText* txtVersion = nullptr;
    platform::ui::StaticText* txtCopyright = nullptr;
    platform::ui::StaticText* txtLink = nullptr;
    platform::ui::Canvas* canProgramIcon = nullptr;

    // Handlers.
    void txtProgramName_Open();
    void txtLink_MouseEnter();
    void txtLink_MouseExit();
    /// Hands CompanyUrl to the web browser as it is, empty or not; never claims the mouse.
    bool txtLink_MouseDown(int x, int y);
    void txtVersion_Open();
    bool canProgramIcon_MouseDown(int x, int y);
    void canProgramIcon_MouseEnter();
    void canProgramIcon_MouseExit();
    /// Title, icon placement and the placeholders (each replaced at its first occurrence only).
    void Event_Open() override;

private:
    /// Puts the icon, at its own size, centred at the top and grows the window by its height; the
    /// labels, locked to the bottom edge, move down with it.
    void PositionPictureAndWindow();
    /// Centres the window over the active window, else on the main screen.
    void placeOnScreen();
};

#pragma once
// The feedback window: the user types an e-mail address and a comment, and "Submit" sends both to
// the maker's server as one "FeedbackVMK" remote-log entry on the window's own logger. When the
// server answers, "Feedback" is stored (so quitting no longer offers the window) and the window
// closes. "Ask Later" and the close box leave without sending or storing anything.
//
// An entry still under way when the window closes is abandoned: its answer never arrives, so a
// closed window is never touched and feedback is not recorded.
//
// The opener makes a new window, sets Message and calls ShowModal; the opening steps run when the
// window first shows, so they see the Message set before.

#include "platform/ui/Window.h"

#include <memory>
#include <string>

class PushButtonCrossPlatform;
class VenmarkLogger;
namespace platform::ui {
class Canvas;
class ProgressWheel;
class StaticText;
class TextArea;
class TextField;
} // namespace platform::ui

class FeedbackWindowVMK : public platform::ui::Window {
public:
    static constexpr int kWidth = 429;
    static constexpr int kHeight = 360;
    static constexpr const char* kDefaultHeadline = "Please Give Us Your Feedback!";

    FeedbackWindowVMK();
    ~FeedbackWindowVMK() override;

    /// Replaces the design-time headline when not empty (set before showing the window).
    std::string Message;

    // Controls, in the order the window makes them.
    platform::ui::TextField* txtEmail = nullptr;
    PushButtonCrossPlatform* btnSubmit = nullptr;
    platform::ui::StaticText* txtMessage = nullptr;
    platform::ui::Canvas* canPicture = nullptr;
    platform::ui::ProgressWheel* ProgressWheel1 = nullptr;
    platform::ui::TextArea* txtComment = nullptr;
    platform::ui::StaticText* StaticText1 = nullptr;
    platform::ui::StaticText* StaticText2 = nullptr;
    /// The window's own remote logger; lives as long as the window.
    std::unique_ptr<VenmarkLogger> Client1;
    PushButtonCrossPlatform* btnLater = nullptr;

    // Handlers.
    void btnSubmit_Action();
    bool canPicture_MouseDown(int x, int y);
    void canPicture_MouseEnter();
    void canPicture_MouseExit();
    void txtComment_TextChange();
    void Client1_LogMessage();
    void btnLater_Action();
    /// Title, picture, headline and layout.
    void Event_Open() override;
    /// Abandons an entry still under way.
    void Event_Close() override;

private:
    /// Centres the picture above the headline and fits the window to the headline's height. The
    /// window grows by the whole height the headline needs whenever the label is too small for it
    /// (not by the difference), and the label always takes exactly the needed height.
    void PositionPictureAndText();
};

#pragma once
// The log window: the lines of log writers that have LogToWindow on, with "Clear", "Save" and
// "Automatic Scroll". There is one window at a time, made and shown on first use; closing it
// discards its text, and the next line makes a new, empty window.

#include "platform/ui/Window.h"

#include <string>

namespace platform::ui {
class CheckBox;
class PushButton;
class TextArea;
} // namespace platform::ui

class winLog : public platform::ui::Window {
public:
    static constexpr int kWidth = 686;
    static constexpr int kHeight = 528;
    /// Distance of the window's top from the top of the screen when it opens.
    static constexpr int kTopWhenOpened = 60;

    /// The log window: made and shown when there is none (also after the user closed it).
    static winLog& Instance();
    static bool Exists() noexcept;
    /// Plugs the window into the log writer, so that every line of a writer with LogToWindow on
    /// is appended here (making the window when needed).
    static void InstallLogHook();

    // Controls, in the order the window makes them.
    platform::ui::TextArea* txtLog = nullptr;
    platform::ui::PushButton* btnClear = nullptr;
    platform::ui::PushButton* btnSave = nullptr;
    platform::ui::CheckBox* chkScroll = nullptr;

    /// Empties the window; the log file is not touched.
    void btnClear_Action();
    /// Asks for a file (suggesting "Log <date time> <program>.txt") and writes the window's text
    /// into it; "Unable To Save" when the write fails.
    void btnSave_Action();
    /// Stands the window against the right edge of the main screen, 60 pixels from the top.
    void Event_Open() override;
    /// Adds `text` and a line end; with "Automatic Scroll" checked the newest line comes into view.
    void Append(const std::string& text);

    /// The name that Save suggests for a given SQL date-time ("2011-06-10 14:23:05").
    static std::string SuggestedFileName(const std::string& sqlDateTime);

private:
    winLog();
};

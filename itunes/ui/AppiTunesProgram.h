#pragma once
// The iTunes object's view of a program with an application object and windows: the application's
// program log and name, the modal messages of the dialog presenter and the desktop's file opening.
// The application object is looked up at every call, so the log made after the iTunes object (at
// start-up) is the one written to.

#include "itunes/iTunesProgram.h"

class AppiTunesProgram final : public iTunesProgram {
public:
    void Log(std::string_view line) noexcept override;
    std::string Name() override;
    bool AskLeave(const std::string& action, const std::string& message, const std::string& explanation) override;
    void ShowMessage(const std::string& text) override;
    bool LaunchFile(const platform::FolderItem& file) override;

    /// Makes a new one the iTunes object's program (start-up of the program; tests).
    static void Install();
};

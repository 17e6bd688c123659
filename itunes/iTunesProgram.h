#pragma once
// What the iTunes object needs of the program around it: the program log, the program's name, the
// user's leave for an action, the message box and opening a file on the desktop. The windowless
// library reaches the application object, the dialogs and the desktop only through this; a program
// with windows installs its own at start-up (itunes/ui/AppiTunesProgram.h). Without one (the tools
// and benchmarks) nothing is logged, the name is empty, every leave is refused, a message goes to
// standard error and no file is opened.
//
// Called on the iTunes object's thread; a question or message may run a modal loop.

#include "platform/FolderItem.h"

#include <memory>
#include <string>
#include <string_view>

class iTunesProgram {
public:
    virtual ~iTunesProgram() = default;

    /// One line of the program log. Never throws: a line that cannot be written is dropped.
    virtual void Log(std::string_view line) noexcept;
    /// The program's name, as its messages name it.
    virtual std::string Name();
    /// Asks modally for leave to act: `action` is the caption of the action button beside Cancel.
    /// True when the action button was pressed.
    virtual bool AskLeave(const std::string& action, const std::string& message, const std::string& explanation);
    /// A modal message with an OK button.
    virtual void ShowMessage(const std::string& text);
    /// Opens a file as a double-click would; false when it could not be handed over.
    virtual bool LaunchFile(const platform::FolderItem& file);

    /// Makes `program` the one the iTunes object uses; none goes back to the windowless default.
    static void Install(std::shared_ptr<iTunesProgram> program);
    /// The installed program, or the windowless default.
    static iTunesProgram& Current();
};

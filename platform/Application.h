#pragma once
// The framework's application object, windowless part: identity of the executable, version fields
// and the quit request. The widget layer (platform/ui) runs the event loop and draws the menus.

#include "platform/FolderItem.h"

#include <functional>
#include <optional>
#include <string>

namespace platform {

class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    /// The running application object, or null before one is made.
    static Application* Current() noexcept;

    /// The program file itself. Tests point it into their own application folder.
    FolderItem ExecutableFile() const;
    void SetExecutableFile(FolderItem file) { mExecutable = std::move(file); }
    /// "Resources" beside the executable's folder (the executable's parent's parent); none when the
    /// executable has no grandparent.
    std::optional<FolderItem> ResourcesFolder() const;

    /// Sleeps the current cooperative thread; outside any thread the caller blocks while the other
    /// threads run (platform/Thread.h).
    void SleepCurrentThread(int milliseconds) const;
    /// Gives the other cooperative threads a turn (platform/Thread.h).
    void YieldToNextThread() const;

    // Version fields of the program.
    int MajorVersion = 10;
    int MinorVersion = 2;
    int BugVersion = 0;
    /// 0 development, 1 alpha, 2 beta, 3 final.
    int StageCode = 3;
    int NonReleaseVersion = 1;
    std::string LongVersion = "10.2 Release 1";

private:
    std::optional<FolderItem> mExecutable;
};

} // namespace platform

#pragma once
// The framework's application object, windowless part: identity of the executable, version fields,
// the event loop with its quit request, menu handlers bound by item name and the entry point for
// exceptions that escape an event handler. The widget layer (platform/ui) draws windows and menus.

#include "platform/Exceptions.h"
#include "platform/FolderItem.h"

#include <exception>
#include <functional>
#include <map>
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

    // Events of the application, raised by the framework on the event loop.
    /// Raised once, as the first thing the running event loop does.
    virtual void Event_Open() {}
    /// Raised by Quit while the event loop still runs; answering true cancels the quit.
    virtual bool Event_CancelClose() { return false; }
    /// Raised by Quit after Event_CancelClose, just before the event loop is left.
    virtual void Event_Close() {}
    /// The system asked to quit while a quit asked for otherwise still runs (IsSystemQuitRequest is
    /// true from here on): whatever that quit waits for from the user should end now.
    virtual void Event_SystemQuitRequestWhileQuitting() {}
    /// An exception that reached an event dispatch point uncaught. True: handled, the program goes
    /// on. False (the default): the message goes to standard error and the program quits with 1.
    virtual bool Event_UnhandledException(RuntimeException& error);

    /// Runs the event loop of the process's Qt application: raises Event_Open, then delivers events
    /// until Quit; answers the exit code given to Quit. While it runs, the system's request to quit
    /// (SIGTERM, as a session's end sends it) is QuitAtSystemRequest. From the start of a quit until
    /// the process has ended (after Run returns too, through the destructors and exit) further
    /// requests are ignored: some systems repeat theirs, and the exit code stays the quit's own.
    /// Programs started from the process get SIGTERM's default action.
    int Run();
    /// The framework's quit: runs Event_CancelClose and Event_Close while the event loop still
    /// delivers events (so they may show modal windows), then leaves every event loop with
    /// `exitCode`. A quit requested while one is in progress is ignored. Outside Run (tests) the
    /// quit is only recorded: Qt's loops would otherwise refuse to run again in this process.
    void Quit(int exitCode = 0);
    /// The system asks the program to quit (a session ends, the system shuts down): the same Quit(0),
    /// remembered as the system's, since nobody may be there to answer a question any more. During
    /// another quit it raises Event_SystemQuitRequestWhileQuitting instead, and that quit goes on.
    void QuitAtSystemRequest();
    bool IsQuitting() const noexcept { return mQuitting; }
    /// True once a quit has run to its end (the event loop is being left).
    bool HasQuit() const noexcept { return mQuitDone; }
    /// True from the start of a quit that was not cancelled until the process leaves the event
    /// loop: nothing new should appear then. Outside Run, where a quit is only recorded, true only
    /// while the quit runs.
    bool QuitHasBegun() const noexcept { return mQuitting || (mQuitDone && mRunning); }
    /// True when the quit under way (or done) was asked for by the system.
    bool IsSystemQuitRequest() const noexcept { return mSystemQuitRequest; }
    int ExitCode() const noexcept { return mExitCode; }

    /// Hands an exception that escaped an event handler to Event_UnhandledException. Never throws:
    /// a failure inside the handling itself is written to standard error and dropped. An exception
    /// that is no RuntimeException reaches the handler as one with its message and the stack of its
    /// throw (ThrowSite.h); a RuntimeException without a stack of its own gets that stack too.
    void HandleException(std::exception_ptr error) noexcept;

    /// Binds a menu command to a handler by the item's name (a later binding replaces an earlier
    /// one). The handler answers true when it took the command.
    void AddMenuHandler(const std::string& itemName, std::function<bool()> handler);
    /// Runs the application's handler for a menu item; false when there is none or it declined.
    bool HandleMenuCommand(const std::string& itemName);

private:
    std::optional<FolderItem> mExecutable;
    std::map<std::string, std::function<bool()>> mMenuHandlers;
    std::function<void(std::exception_ptr)> mPreviousHandler;
    bool mRunning = false;
    bool mQuitting = false;
    bool mQuitDone = false;
    bool mSystemQuitRequest = false;
    bool mInExceptionHandler = false;
    int mExitCode = 0;
};

} // namespace platform

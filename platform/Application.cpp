#include "platform/Application.h"

#include "platform/Dispatch.h"
#include "platform/Thread.h"
#include "platform/ThrowSite.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

Application* gCurrent = nullptr;

// The quit request arrives as a signal; its handler only writes a byte, which the event loop reads.
// Both ends are close-on-exec, so that no program started from here holds them, and non-blocking,
// so that a burst of signals never stalls the handler on a full pipe (one byte is enough).
int gQuitPipe[2] = {-1, -1};

void onQuitSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(gQuitPipe[1], &byte, 1);
    errno = saved;
}

bool makeQuitPipe()
{
#if defined(__linux__)
    return ::pipe2(gQuitPipe, O_CLOEXEC | O_NONBLOCK) == 0;
#else
    if (::pipe(gQuitPipe) != 0)
        return false;
    for (const int fd : gQuitPipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    return true;
#endif
}

void drainQuitPipe()
{
    char bytes[64];
    while (::read(gQuitPipe[0], bytes, sizeof bytes) > 0) {
    }
}

// Turns SIGTERM into the application's quit at the system's request for as long as the notifier
// lives. The handler stays installed afterwards: a request that comes once the loop is left only
// writes to the pipe, and the process ends with its quit's own exit code. Programs started from
// here get SIGTERM's default back at exec, as they would not if it were ignored.
std::unique_ptr<QSocketNotifier> watchQuitSignal(Application& app)
{
    if (gQuitPipe[0] < 0 && !makeQuitPipe())
        return nullptr;
    // Requests that came after an earlier loop had quit belonged to that quit.
    drainQuitPipe();
    auto notifier = std::make_unique<QSocketNotifier>(gQuitPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [&app] {
        // Several signals are one request.
        drainQuitPipe();
        GuardedDispatch([&app] { app.QuitAtSystemRequest(); });
    });
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    return notifier;
}

} // namespace

Application::Application()
{
    gCurrent = this;
    // Exceptions that escape an event handler anywhere in the platform come here.
    mPreviousHandler = SetUnhandledExceptionHandler([this](std::exception_ptr error) { HandleException(error); });
}

Application::~Application()
{
    if (gCurrent == this) {
        gCurrent = nullptr;
        SetUnhandledExceptionHandler(std::move(mPreviousHandler));
    }
}

Application* Application::Current() noexcept { return gCurrent; }

FolderItem Application::ExecutableFile() const
{
    if (mExecutable)
        return *mExecutable;
    return FolderItem(QCoreApplication::applicationFilePath().toStdString());
}

std::optional<FolderItem> Application::ResourcesFolder() const
{
    auto bin = ExecutableFile().Parent();
    if (!bin)
        return std::nullopt;
    auto contents = bin->Parent();
    if (!contents)
        return std::nullopt;
    return contents->Child("Resources");
}

bool Application::Event_UnhandledException(RuntimeException& error)
{
    std::fprintf(stderr, "Unhandled %s: %s\n", error.ClassName(), error.Message.c_str());
    return false;
}

int Application::Run()
{
    if (mQuitDone)
        return mExitCode;
    QTimer::singleShot(0, QCoreApplication::instance(), [this] { GuardedDispatch([this] { Event_Open(); }); });
    const auto quitRequests = watchQuitSignal(*this);
    mRunning = true;
    const int code = QCoreApplication::exec();
    mRunning = false;
    return mQuitDone ? mExitCode : code;
}

void Application::Quit(int exitCode)
{
    if (mQuitting || mQuitDone)
        return;
    mQuitting = true;
    bool cancelled = false;
    try {
        cancelled = Event_CancelClose();
        if (!cancelled)
            Event_Close();
    } catch (...) {
        HandleException(std::current_exception());
    }
    mQuitting = false;
    if (cancelled) {
        mSystemQuitRequest = false;
        return;
    }
    mQuitDone = true;
    mExitCode = exitCode;
    // Leaves nested loops too (a modal window open at this moment closes with the program).
    if (mRunning)
        QCoreApplication::exit(exitCode);
}

void Application::QuitAtSystemRequest()
{
    if (mQuitting && !mSystemQuitRequest) {
        // A quit of the user's is under way and may be waiting for an answer nobody will give now.
        mSystemQuitRequest = true;
        Event_SystemQuitRequestWhileQuitting();
        return;
    }
    if (QuitHasBegun())
        return;
    mSystemQuitRequest = true;
    Quit(0);
}

void Application::HandleException(std::exception_ptr error) noexcept
{
    if (!error)
        return;
    if (mInExceptionHandler) {
        // A failure while handling a failure: reporting it again could recurse without end.
        std::fprintf(stderr, "An exception occurred while an earlier one was being handled; dropped.\n");
        return;
    }
    mInExceptionHandler = true;
    try {
        bool handled = false;
        try {
            std::rethrow_exception(error);
        } catch (RuntimeException& e) {
            if (e.Stack.empty())
                e.Stack = ThrowSiteStack(e);
            handled = Event_UnhandledException(e);
        } catch (std::exception& e) {
            RuntimeException wrapped(e.what());
            // Made here, the wrapper's own stack shows only this handling; the throw's shows the fault.
            if (auto stack = ThrowSiteStack(e); !stack.empty())
                wrapped.Stack = std::move(stack);
            handled = Event_UnhandledException(wrapped);
        } catch (...) {
            RuntimeException wrapped("An exception of unknown type");
            handled = Event_UnhandledException(wrapped);
        }
        mInExceptionHandler = false;
        if (!handled && !mQuitDone) {
            mQuitDone = true;
            mExitCode = 1;
            if (mRunning)
                QCoreApplication::exit(1);
        }
    } catch (...) {
        mInExceptionHandler = false;
        std::fprintf(stderr, "The handling of an unhandled exception failed itself; dropped.\n");
    }
}

void Application::AddMenuHandler(const std::string& itemName, std::function<bool()> handler)
{
    mMenuHandlers[itemName] = std::move(handler);
}

bool Application::HandleMenuCommand(const std::string& itemName)
{
    const auto it = mMenuHandlers.find(itemName);
    if (it == mMenuHandlers.end() || !it->second)
        return false;
    const auto handler = it->second; // the handler may rebind itself
    return handler();
}

void Application::SleepCurrentThread(int milliseconds) const { platform::SleepCurrentThread(milliseconds); }

void Application::YieldToNextThread() const { platform::YieldToNextThread(); }

} // namespace platform

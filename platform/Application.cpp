#include "platform/Application.h"

#include "platform/Dispatch.h"
#include "platform/Thread.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace platform {

namespace {
Application* gCurrent = nullptr;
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
    if (cancelled)
        return;
    mQuitDone = true;
    mExitCode = exitCode;
    // Leaves nested loops too (a modal window open at this moment closes with the program).
    if (mRunning)
        QCoreApplication::exit(exitCode);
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
            handled = Event_UnhandledException(e);
        } catch (std::exception& e) {
            RuntimeException wrapped(e.what());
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

#include "platform/Application.h"

#include "platform/Thread.h"

#include <QCoreApplication>

namespace platform {

namespace {
Application* gCurrent = nullptr;
} // namespace

Application::Application() { gCurrent = this; }

Application::~Application()
{
    if (gCurrent == this)
        gCurrent = nullptr;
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

void Application::SleepCurrentThread(int milliseconds) const { platform::SleepCurrentThread(milliseconds); }

void Application::YieldToNextThread() const { platform::YieldToNextThread(); }

} // namespace platform

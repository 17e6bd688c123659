#include "frame/LogToFileAndWindow.h"

#include "platform/Date.h"
#include "platform/TextOutputStream.h"

namespace {

LogToFileAndWindow::WindowHook& windowHook()
{
    static LogToFileAndWindow::WindowHook hook;
    return hook;
}

} // namespace

LogToFileAndWindow::LogToFileAndWindow(platform::FolderItem file) : mLogLocation(std::move(file)) {}

void LogToFileAndWindow::Log(std::string_view text) noexcept
{
    // Logging is the last resort of every error path, so nothing here may escape: not a full disk,
    // not a removed folder, not a failing window.
    try {
        std::string line = LogWithDateAndTime ? platform::Date::Now().SQLDateTime() + " " : std::string();
        line += text;
        if (LogToFile && mLogLocation) {
            if (auto stream = platform::TextOutputStream::Append(*mLogLocation)) {
                stream->WriteLine(line);
                stream->Close();
            }
        }
        if (LogToWindow && windowHook())
            windowHook()(line);
    } catch (...) {
    }
}

void LogToFileAndWindow::LogDateAndTime() noexcept
{
    try {
        Log(platform::Date::Now().SQLDateTime());
    } catch (...) {
    }
}

void LogToFileAndWindow::SetWindowHook(WindowHook hook) { windowHook() = std::move(hook); }

/*
 * Writes log lines to a file, a window hook or both, as the flags ask. Log builds the line once
 * and gives the same text to both, file first; LogDateAndTime goes through Log, so the flags apply
 * to it too. File and flags belong to each writer, but the hook is shared by all. Log does not
 * call OneLine, so foreign text has to be escaped before it is passed in.
 */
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
            // A null stream skips only the file; an exception here skips the window too.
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
    // Now() runs outside Log's own guard, and an exception leaving a noexcept function would end
    // the program.
    try {
        Log(platform::Date::Now().SQLDateTime());
    } catch (...) {
    }
}

std::string LogToFileAndWindow::OneLine(std::string_view outsideText)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(outsideText.size());
    // Unsigned, since a signed char would make bytes from 0x80 up negative and so less than 0x20.
    const auto* bytes = reinterpret_cast<const unsigned char*>(outsideText.data());
    const size_t n = outsideText.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = bytes[i];
        switch (c) {
        case '\\': out += "\\\\"; continue;
        case '\r': out += "\\r"; continue;
        case '\n': out += "\\n"; continue;
        case '\t': out += "\\t"; continue;
        default: break;
        }
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
            continue;
        }
        // U+0080 to U+009F (C2 80..9F) and U+2028, U+2029 (E2 80 A8..A9): editors and viewers
        // break lines at some of them.
        if (c == 0xC2 && i + 1 < n && bytes[i + 1] >= 0x80 && bytes[i + 1] <= 0x9F) {
            out += "\\u00";
            out += kHex[bytes[i + 1] >> 4];
            out += kHex[bytes[i + 1] & 0xF];
            ++i;
            continue;
        }
        if (c == 0xE2 && i + 2 < n && bytes[i + 1] == 0x80 && (bytes[i + 2] == 0xA8 || bytes[i + 2] == 0xA9)) {
            out += bytes[i + 2] == 0xA8 ? "\\u2028" : "\\u2029";
            // With the loop's own step this passes all three bytes.
            i += 2;
            continue;
        }
        out += static_cast<char>(c);
    }
    return out;
}

void LogToFileAndWindow::SetWindowHook(WindowHook hook) { windowHook() = std::move(hook); }

#pragma once
// The program log writer: one line per call, appended to its file and optionally handed to the log
// window. The file is opened, appended to and closed on every call, so no stream stays open
// between lines and a line is complete on disk when Log returns.

#include "platform/FolderItem.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class LogToFileAndWindow {
public:
    /// Receives every line of a writer with LogToWindow on (the log window's Append).
    using WindowHook = std::function<void(const std::string& line)>;

    /// A writer without a file; every flag off.
    LogToFileAndWindow() = default;
    /// A writer for `file`, every flag off; the file is made by the first line written to it.
    explicit LogToFileAndWindow(platform::FolderItem file);
    virtual ~LogToFileAndWindow() = default;

    /// Append each line to the file.
    bool LogToFile = false;
    /// Also hand each line to the window hook.
    bool LogToWindow = false;
    /// Put the local SQL date-time and one blank in front of each line.
    bool LogWithDateAndTime = false;

    /// Writes `text` byte for byte as one line (ended by "\n"; line ends inside the text make more
    /// lines, of which only the first carries the date). Never throws: a line that cannot be
    /// written is dropped.
    virtual void Log(std::string_view text) noexcept;
    /// Logs the current SQL date-time as the text (so a dated writer shows it twice).
    virtual void LogDateAndTime() noexcept;

    /// Text from outside the program (library values, server answers, file names) made safe to
    /// log as part of one line: CR, LF, tab, the other control characters (C0, DEL, C1) and the
    /// Unicode line and paragraph separators are written as escapes ("\r", "\n", "\t", "\x1B",
    /// "\u0085", "\u2028") and a backslash is doubled, so that such text can never start a line of
    /// its own. Other bytes, also those of invalid UTF-8, stay as they are. Log itself writes every
    /// text byte for byte, since some entries (a readable call stack) are several lines by design.
    static std::string OneLine(std::string_view outsideText);

    /// Installs the hook that feeds the log window (the GUI layer does); an empty hook removes it.
    /// Without a hook, LogToWindow has no effect.
    static void SetWindowHook(WindowHook hook);

private:
    std::optional<platform::FolderItem> mLogLocation;
};

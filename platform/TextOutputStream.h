#pragma once
// Writes text to a file, line by line. Lines end in "\n".

#include "platform/FolderItem.h"

#include <cstdio>
#include <memory>
#include <string_view>

namespace platform {

class TextOutputStream {
public:
    /// Opens a file for appending, creating it when missing; none when that fails.
    static std::unique_ptr<TextOutputStream> Append(const FolderItem& file);
    /// Creates or truncates a file; none when that fails.
    static std::unique_ptr<TextOutputStream> Create(const FolderItem& file);
    ~TextOutputStream();
    TextOutputStream(const TextOutputStream&) = delete;
    TextOutputStream& operator=(const TextOutputStream&) = delete;

    bool Write(std::string_view text);
    bool WriteLine(std::string_view text);
    /// False when something written could not reach the file.
    bool Close();

private:
    explicit TextOutputStream(std::FILE* f) : mFile(f) {}
    std::FILE* mFile = nullptr;
    bool mFailed = false;
};

} // namespace platform

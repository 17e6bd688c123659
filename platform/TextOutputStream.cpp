#include "platform/TextOutputStream.h"

namespace platform {

std::unique_ptr<TextOutputStream> TextOutputStream::Append(const FolderItem& file)
{
    std::FILE* f = std::fopen(file.NativePath().c_str(), "ab");
    return f ? std::unique_ptr<TextOutputStream>(new TextOutputStream(f)) : nullptr;
}

std::unique_ptr<TextOutputStream> TextOutputStream::Create(const FolderItem& file)
{
    std::FILE* f = std::fopen(file.NativePath().c_str(), "wb");
    return f ? std::unique_ptr<TextOutputStream>(new TextOutputStream(f)) : nullptr;
}

TextOutputStream::~TextOutputStream() { Close(); }

bool TextOutputStream::Write(std::string_view text)
{
    if (!mFile)
        return false;
    if (std::fwrite(text.data(), 1, text.size(), mFile) != text.size())
        mFailed = true;
    return !mFailed;
}

bool TextOutputStream::WriteLine(std::string_view text) { return Write(text) && Write("\n"); }

bool TextOutputStream::Close()
{
    if (!mFile)
        return !mFailed;
    if (std::fclose(mFile) != 0)
        mFailed = true;
    mFile = nullptr;
    return !mFailed;
}

} // namespace platform

/*
 * Buffers text through a C stdio stream and remembers failure: once a write or the close fails,
 * later results stay false. The factories return an object only around an open stream, which the
 * destructor closes if Close was not called.
 */
#include "platform/TextOutputStream.h"

#include "platform/NewItems.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// fopen's "ab" and "wb", never through a link to nothing (platform/NewItems.h).
std::FILE* openStream(const FolderItem& file, int flags, const char* mode)
{
    const int fd = OpenToWrite(file.NativePath(), O_WRONLY | O_CLOEXEC | flags);
    if (fd < 0)
        return nullptr;
    std::FILE* f = ::fdopen(fd, mode);
    // Without a stream nothing else owns the descriptor; otherwise fclose closes it too.
    if (!f)
        ::close(fd);
    return f;
}

} // namespace

std::unique_ptr<TextOutputStream> TextOutputStream::Append(const FolderItem& file)
{
    std::FILE* f = openStream(file, O_APPEND, "ab");
    return f ? std::unique_ptr<TextOutputStream>(new TextOutputStream(f)) : nullptr;
}

std::unique_ptr<TextOutputStream> TextOutputStream::Create(const FolderItem& file)
{
    std::FILE* f = openStream(file, O_TRUNC, "wb");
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
    // fclose flushes buffered text, so a full disk may show only here. The destructor drops this
    // result; call Close to see it.
    if (std::fclose(mFile) != 0)
        mFailed = true;
    mFile = nullptr;
    return !mFailed;
}

} // namespace platform

/*
 * Streams a file through an MD5 digest and answers its hex text, or an empty string when the file
 * cannot be opened or read.
 */
#include "frame/FileHash.h"

#include "platform/Crypto.h"
#include "platform/Yield.h"

#include <cstdio>
#include <memory>

namespace FileHash {

namespace {

constexpr size_t kChunkSize = 4000;

struct FileCloser {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

} // namespace

std::string MD5(const std::optional<platform::FolderItem>& file)
{
    if (!file || file->Directory())
        return {};
    // The deleter closes the file on every return; unique_ptr skips it when fopen gave null.
    const std::unique_ptr<std::FILE, FileCloser> in(std::fopen(file->NativePath().c_str(), "rb"));
    if (!in)
        return {};
    platform::MD5Digest digest;
    char buffer[kChunkSize];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) {
        // Only the n bytes just read count: 10,000 bytes go in as 4000, 4000 and 2000.
        digest.Process(std::string_view(buffer, n));
        platform::yieldPoint();
    }
    // A read error must not pass for the digest of a shorter file.
    if (std::ferror(in.get()))
        return {};
    return platform::EncodeHex(digest.Value());
}

} // namespace FileHash

/*
 * Moves bytes between a caller and either a stdio file or a shared memory block; a set mBlock
 * selects the block. The typed reads and writes pack their bytes in LittleEndian order and go
 * through Read and Write. Both of these work at mPosition, which is the real position of the
 * stream: the file is sought to it before each transfer. A failed file write leaves mFailed set
 * for good, and Flush and Close report it later.
 */
#include "platform/BinaryStream.h"

#include "platform/NewItems.h"
#include "platform/RootsOwn.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {


std::unique_ptr<BinaryStream> BinaryStream::Open(const FolderItem& file, bool readWrite)
{
    // Opening a folder read-only would succeed on POSIX systems, so it is turned away before the
    // open.
    if (file.Directory())
        return nullptr;
    // fopen's "rb" and "r+b"; the system's root writes through no link (platform/RootsOwn.h).
    const int flags = readWrite ? O_RDWR | (IsSystemRoot() ? O_NOFOLLOW : 0) : O_RDONLY;
    const int fd = ::open(file.NativePath().c_str(), flags | O_CLOEXEC);
    std::FILE* f = fd >= 0 ? ::fdopen(fd, readWrite ? "r+b" : "rb") : nullptr;
    // Once fdopen succeeds the FILE owns the descriptor; only when it fails must the descriptor be
    // closed here.
    if (!f) {
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    }
    // The default constructor is private, so std::make_unique could not reach it.
    std::unique_ptr<BinaryStream> s(new BinaryStream());
    s->mFile = f;
    s->mWritable = readWrite;
    return s;
}

std::unique_ptr<BinaryStream> BinaryStream::Create(const FolderItem& file)
{
    // fopen's "w+b", never through a link to nothing (platform/NewItems.h).
    const int fd = OpenToWrite(file.NativePath(), O_RDWR | O_TRUNC | O_CLOEXEC);
    // fdopen's "w" does not truncate; O_TRUNC in the open above empties the file.
    std::FILE* f = fd >= 0 ? ::fdopen(fd, "w+b") : nullptr;
    if (!f) {
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    }
    std::unique_ptr<BinaryStream> s(new BinaryStream());
    s->mFile = f;
    s->mWritable = true;
    return s;
}

BinaryStream::BinaryStream(std::shared_ptr<MemoryBlock> block) : mBlock(std::move(block)), mWritable(true)
{
    // A null block is replaced by a new one, as the other methods take an unset mBlock to mean a
    // file stream.
    if (!mBlock)
        mBlock = std::make_shared<MemoryBlock>();
}

BinaryStream::~BinaryStream() { Close(); }

uint64_t BinaryStream::Length() const
{
    if (mBlock)
        return mBlock->Size();
    if (!mFile)
        return 0;
    // Written bytes may still sit in the stdio buffer, where fstat does not count them.
    std::fflush(mFile);
    struct stat st {};
    if (fstat(fileno(mFile), &st) != 0)
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

std::string BinaryStream::Read(size_t count)
{
    std::string out;
    const uint64_t length = Length();
    if (mPosition >= length) {
        mEOF = true;
        return out;
    }
    const uint64_t available = length - mPosition;
    // With length 10, position 7 and count 8, 3 bytes are read, the position becomes 10 and mEOF
    // is set. Clipping first also keeps a huge count from allocating more than the data holds.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(available, count));
    out.resize(n);
    if (mBlock) {
        std::memcpy(out.data(), mBlock->Data() + mPosition, n);
    } else if (mFile) {
        // Besides finding the place, the seek is what C requires between a write and a following
        // read on the same FILE.
        if (fseeko(mFile, static_cast<off_t>(mPosition), SEEK_SET) != 0) {
            mEOF = true;
            return {};
        }
        out.resize(std::fread(out.data(), 1, n, mFile));
    }
    mPosition += out.size();
    if (out.size() < count)
        mEOF = true;
    return out;
}

uint64_t BinaryStream::readUnsigned(size_t width)
{
    // A value cut off by the end gives 0, yet the position has moved past the bytes that were
    // there.
    const std::string bytes = Read(width);
    if (bytes.size() < width)
        return 0;
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) {
        // The most significant byte is taken first. For the bytes 34 12 and width 2, little endian
        // visits index 1 then 0 and gives 0x1234; big endian gives 0x3412.
        const size_t at = LittleEndian ? width - 1 - i : i;
        v = (v << 8) | static_cast<uint8_t>(bytes[at]);
    }
    return v;
}

uint8_t BinaryStream::ReadUInt8() { return static_cast<uint8_t>(readUnsigned(1)); }
int16_t BinaryStream::ReadInt16() { return static_cast<int16_t>(readUnsigned(2)); }
uint16_t BinaryStream::ReadUInt16() { return static_cast<uint16_t>(readUnsigned(2)); }
int32_t BinaryStream::ReadInt32() { return static_cast<int32_t>(readUnsigned(4)); }
uint32_t BinaryStream::ReadUInt32() { return static_cast<uint32_t>(readUnsigned(4)); }
int64_t BinaryStream::ReadInt64() { return static_cast<int64_t>(readUnsigned(8)); }
double BinaryStream::ReadDouble() { return std::bit_cast<double>(readUnsigned(8)); }

bool BinaryStream::Write(std::string_view bytes)
{
    // Refusing a write on a read-only stream does not set mFailed, so a later Close can still
    // succeed.
    if (!mWritable)
        return false;
    if (mBlock) {
        if (mPosition + bytes.size() > mBlock->Size())
            mBlock->SetSize(static_cast<size_t>(mPosition + bytes.size()));
        if (!bytes.empty())
            std::memcpy(mBlock->Data() + mPosition, bytes.data(), bytes.size());
        mPosition += bytes.size();
        return true;
    }
    if (!mFile || fseeko(mFile, static_cast<off_t>(mPosition), SEEK_SET) != 0) {
        mFailed = true;
        return false;
    }
    const size_t n = std::fwrite(bytes.data(), 1, bytes.size(), mFile);
    // After a short write the position moves only by the bytes stdio accepted.
    mPosition += n;
    if (n != bytes.size())
        mFailed = true;
    return n == bytes.size();
}

bool BinaryStream::writeUnsigned(size_t width, uint64_t value)
{
    char buf[8];
    for (size_t i = 0; i < width; ++i) {
        // The lowest byte of the value comes first in the loop: 0x1234 in width 2 is stored as 34
        // 12 in little endian, 12 34 otherwise.
        const size_t at = LittleEndian ? i : width - 1 - i;
        buf[at] = static_cast<char>(value >> (8 * i));
    }
    return Write(std::string_view(buf, width));
}

bool BinaryStream::WriteUInt8(uint8_t v) { return writeUnsigned(1, v); }
bool BinaryStream::WriteInt16(int16_t v) { return writeUnsigned(2, static_cast<uint16_t>(v)); }
bool BinaryStream::WriteUInt16(uint16_t v) { return writeUnsigned(2, v); }
bool BinaryStream::WriteInt32(int32_t v) { return writeUnsigned(4, static_cast<uint32_t>(v)); }
bool BinaryStream::WriteUInt32(uint32_t v) { return writeUnsigned(4, v); }
bool BinaryStream::WriteDouble(double v) { return writeUnsigned(8, std::bit_cast<uint64_t>(v)); }

bool BinaryStream::Flush()
{
    if (mFile && std::fflush(mFile) != 0)
        mFailed = true;
    return !mFailed;
}

bool BinaryStream::Close()
{
    bool ok = !mFailed;
    if (mFile) {
        if (std::fclose(mFile) != 0)
            ok = false;
        // Cleared so that the destructor's Close, or a second call, does not close the same FILE
        // again.
        mFile = nullptr;
    }
    return ok;
}

} // namespace platform

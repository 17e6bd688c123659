#pragma once
// Sequential and random access to the bytes of a file or of a MemoryBlock. Reads past the end give
// short data (typed reads give 0 for missing bytes) and set EndOfFile; nothing throws. Blocking I/O on
// the calling thread.

#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class BinaryStream {
public:
    /// Opens an existing file; none when it cannot be opened. `LastErrorCode` of the item tells why.
    static std::unique_ptr<BinaryStream> Open(const FolderItem& file, bool readWrite = false);
    /// Creates (or truncates) a file for writing; none when it cannot be created.
    static std::unique_ptr<BinaryStream> Create(const FolderItem& file);
    /// A stream over a block; writes past the end grow the block.
    explicit BinaryStream(std::shared_ptr<MemoryBlock> block);
    ~BinaryStream();
    BinaryStream(const BinaryStream&) = delete;
    BinaryStream& operator=(const BinaryStream&) = delete;

    bool LittleEndian = true;

    uint64_t Position() const noexcept { return mPosition; }
    void SetPosition(uint64_t position) noexcept { mPosition = position; mEOF = false; }
    uint64_t Length() const;
    bool EndOfFile() const noexcept { return mEOF || mPosition >= Length(); }

    /// Up to `count` bytes from the position; fewer at the end of the data.
    std::string Read(size_t count);
    uint8_t ReadUInt8();
    int16_t ReadInt16();
    uint16_t ReadUInt16();
    int32_t ReadInt32();
    uint32_t ReadUInt32();
    int64_t ReadInt64();
    double ReadDouble();

    /// False when the bytes could not all be written.
    bool Write(std::string_view bytes);
    bool WriteUInt8(uint8_t v);
    bool WriteInt16(int16_t v);
    bool WriteUInt16(uint16_t v);
    bool WriteInt32(int32_t v);
    bool WriteUInt32(uint32_t v);
    bool WriteDouble(double v);

    /// Writes buffered data to the file; false on a write error.
    bool Flush();
    /// Closes the file; false when buffered data could not be written.
    bool Close();

private:
    BinaryStream() = default;
    uint64_t readUnsigned(size_t width);
    bool writeUnsigned(size_t width, uint64_t value);

    std::FILE* mFile = nullptr;
    std::shared_ptr<MemoryBlock> mBlock;
    uint64_t mPosition = 0;
    bool mEOF = false;
    bool mWritable = false;
    bool mFailed = false;
};

} // namespace platform

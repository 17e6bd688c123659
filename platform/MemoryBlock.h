#pragma once
// A growable byte block with typed access at byte offsets. Multi-byte values follow the block's
// LittleEndian setting (true by default, as on Intel hosts). Every access is bounds-checked and
// fails with OutOfBoundsException instead of reading or writing outside the block.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class MemoryBlock {
public:
    MemoryBlock() = default;
    explicit MemoryBlock(size_t size) : mBytes(size, 0) {}
    explicit MemoryBlock(std::string_view bytes) : mBytes(bytes.begin(), bytes.end()) {}
    explicit MemoryBlock(std::vector<uint8_t> bytes) : mBytes(std::move(bytes)) {}

    size_t Size() const noexcept { return mBytes.size(); }
    /// Grows with zero bytes or cuts off at the end.
    void SetSize(size_t size) { mBytes.resize(size, 0); }

    bool LittleEndian = true;

    uint8_t Byte(size_t offset) const;
    void SetByte(size_t offset, uint8_t value);
    int16_t Int16Value(size_t offset) const;
    void SetInt16Value(size_t offset, int16_t value);
    uint16_t UInt16Value(size_t offset) const;
    void SetUInt16Value(size_t offset, uint16_t value);
    int32_t Int32Value(size_t offset) const;
    void SetInt32Value(size_t offset, int32_t value);
    uint32_t UInt32Value(size_t offset) const;
    void SetUInt32Value(size_t offset, uint32_t value);
    double DoubleValue(size_t offset) const;
    void SetDoubleValue(size_t offset, double value);
    float SingleValue(size_t offset) const;
    void SetSingleValue(size_t offset, float value);

    /// `length` bytes from `offset` as a byte string.
    std::string StringValue(size_t offset, size_t length) const;
    void SetStringValue(size_t offset, std::string_view bytes);

    /// Copies `length` bytes of `source` from `sourceOffset` to `destOffset` in this block.
    void CopyBytes(const MemoryBlock& source, size_t sourceOffset, size_t length, size_t destOffset);

    /// The whole block as a byte string.
    std::string ToString() const { return std::string(mBytes.begin(), mBytes.end()); }

    const uint8_t* Data() const noexcept { return mBytes.data(); }
    uint8_t* Data() noexcept { return mBytes.data(); }
    const std::vector<uint8_t>& Bytes() const noexcept { return mBytes; }

    /// Byte blocks compare as bytes: same length and same content.
    friend bool operator==(const MemoryBlock& a, const MemoryBlock& b) noexcept { return a.mBytes == b.mBytes; }

private:
    void check(size_t offset, size_t length) const;
    uint64_t readUnsigned(size_t offset, size_t width) const;
    void writeUnsigned(size_t offset, size_t width, uint64_t value);

    std::vector<uint8_t> mBytes;
};

} // namespace platform

/*
 * Reads and writes numbers and byte strings at offsets in a block of bytes. The integer accessors
 * go through readUnsigned and writeUnsigned, which alone apply LittleEndian, and the
 * floating-point ones pass their bit patterns through the same pair. Each access is checked before
 * a byte is touched, and nothing here grows the block.
 */
#include "platform/MemoryBlock.h"

#include "platform/Exceptions.h"

#include <bit>
#include <cstring>

namespace platform {

void MemoryBlock::check(size_t offset, size_t length) const
{
    // Testing the offset first keeps the subtraction from wrapping; offset + length could
    // overflow. An empty range at the very end is allowed.
    if (offset > mBytes.size() || length > mBytes.size() - offset)
        throw OutOfBoundsException("MemoryBlock access outside the block");
}

uint64_t MemoryBlock::readUnsigned(size_t offset, size_t width) const
{
    check(offset, width);
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) {
        // Visits the most significant byte first in either order: bytes 12 34 read as 0x3412 when
        // LittleEndian is set, else as 0x1234.
        const size_t at = LittleEndian ? offset + width - 1 - i : offset + i;
        v = (v << 8) | mBytes[at];
    }
    return v;
}

void MemoryBlock::writeUnsigned(size_t offset, size_t width, uint64_t value)
{
    check(offset, width);
    for (size_t i = 0; i < width; ++i) {
        // Goes from the least significant byte up, the reverse of readUnsigned; bits of the value
        // above the width are dropped.
        const size_t at = LittleEndian ? offset + i : offset + width - 1 - i;
        mBytes[at] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint8_t MemoryBlock::Byte(size_t offset) const { return static_cast<uint8_t>(readUnsigned(offset, 1)); }
void MemoryBlock::SetByte(size_t offset, uint8_t value) { writeUnsigned(offset, 1, value); }
// The value arrives zero-extended, and the cast to the signed type of the same width restores the
// sign: 0xFFFE becomes -2.
int16_t MemoryBlock::Int16Value(size_t offset) const { return static_cast<int16_t>(readUnsigned(offset, 2)); }
void MemoryBlock::SetInt16Value(size_t offset, int16_t value) { writeUnsigned(offset, 2, static_cast<uint16_t>(value)); }
uint16_t MemoryBlock::UInt16Value(size_t offset) const { return static_cast<uint16_t>(readUnsigned(offset, 2)); }
void MemoryBlock::SetUInt16Value(size_t offset, uint16_t value) { writeUnsigned(offset, 2, value); }
int32_t MemoryBlock::Int32Value(size_t offset) const { return static_cast<int32_t>(readUnsigned(offset, 4)); }
void MemoryBlock::SetInt32Value(size_t offset, int32_t value) { writeUnsigned(offset, 4, static_cast<uint32_t>(value)); }
uint32_t MemoryBlock::UInt32Value(size_t offset) const { return static_cast<uint32_t>(readUnsigned(offset, 4)); }
void MemoryBlock::SetUInt32Value(size_t offset, uint32_t value) { writeUnsigned(offset, 4, value); }

// Reinterprets the bits without converting the number, so LittleEndian applies to floating-point
// values too.
double MemoryBlock::DoubleValue(size_t offset) const { return std::bit_cast<double>(readUnsigned(offset, 8)); }
void MemoryBlock::SetDoubleValue(size_t offset, double value) { writeUnsigned(offset, 8, std::bit_cast<uint64_t>(value)); }
float MemoryBlock::SingleValue(size_t offset) const
{
    return std::bit_cast<float>(static_cast<uint32_t>(readUnsigned(offset, 4)));
}
void MemoryBlock::SetSingleValue(size_t offset, float value) { writeUnsigned(offset, 4, std::bit_cast<uint32_t>(value)); }

std::string MemoryBlock::StringValue(size_t offset, size_t length) const
{
    check(offset, length);
    return std::string(reinterpret_cast<const char*>(mBytes.data()) + offset, length);
}

void MemoryBlock::SetStringValue(size_t offset, std::string_view bytes)
{
    // Exactly the given bytes are stored, with no terminator or length.
    check(offset, bytes.size());
    if (!bytes.empty())
        std::memcpy(mBytes.data() + offset, bytes.data(), bytes.size());
}

void MemoryBlock::CopyBytes(const MemoryBlock& source, size_t sourceOffset, size_t length, size_t destOffset)
{
    // Both ranges are checked before anything moves, so a failure leaves the destination
    // unchanged. The source may be this same block, with overlapping ranges, hence memmove.
    source.check(sourceOffset, length);
    check(destOffset, length);
    if (length)
        std::memmove(mBytes.data() + destOffset, source.mBytes.data() + sourceOffset, length);
}

} // namespace platform

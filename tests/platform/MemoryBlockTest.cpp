/*
 * Writes typed values into small blocks and checks the raw bytes and the values read back, then
 * the bounds checks and equality, with fresh blocks in each test.
 */
#include "platform/Exceptions.h"
#include "platform/MemoryBlock.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(MemoryBlock, TypedValuesFollowTheByteOrderSetting)
{
    MemoryBlock m(10);
    m.LittleEndian = false;
    m.SetUInt16Value(0, 91);
    m.SetInt32Value(2, -2);
    EXPECT_EQ(m.ToString().substr(0, 6), std::string("\x00\x5B\xFF\xFF\xFF\xFE", 6));
    EXPECT_EQ(m.Int16Value(0), 91);
    EXPECT_EQ(m.Int32Value(2), -2);
    m.LittleEndian = true;
    // The setting applies when a value is read, not to the stored bytes: 00 5B now reads as
    // 0x5B00.
    EXPECT_EQ(m.UInt16Value(0), 0x5B00);

    MemoryBlock d(8);
    d.LittleEndian = false;
    d.SetDoubleValue(0, 1.0);
    EXPECT_EQ(d.ToString(), std::string("\x3F\xF0\x00\x00\x00\x00\x00\x00", 8));
    EXPECT_EQ(d.DoubleValue(0), 1.0);
}

TEST(MemoryBlock, AccessOutsideTheBlockThrowsInsteadOfTouchingMemory)
{
    MemoryBlock m(4);
    EXPECT_THROW(m.Int32Value(1), OutOfBoundsException);
    EXPECT_THROW(m.SetInt16Value(3, 1), OutOfBoundsException);
    EXPECT_THROW(m.StringValue(2, 3), OutOfBoundsException);
    EXPECT_THROW(m.Byte(SIZE_MAX), OutOfBoundsException);
    // SIZE_MAX + 2 wraps round to 1, which a plain comparison of the sum with the size would let
    // through.
    EXPECT_THROW(m.StringValue(SIZE_MAX, 2), OutOfBoundsException);
    // An empty read at the very end stays inside: 4 + 0 is not past 4.
    EXPECT_NO_THROW(m.StringValue(4, 0));
    MemoryBlock src("abcd");
    EXPECT_THROW(m.CopyBytes(src, 2, 3, 0), OutOfBoundsException);
    m.CopyBytes(src, 1, 3, 1);
    EXPECT_EQ(m.StringValue(1, 3), "bcd");
}

TEST(MemoryBlock, BlocksCompareAsBytes)
{
    EXPECT_EQ(MemoryBlock(std::string("a\0b", 3)), MemoryBlock(std::string("a\0b", 3)));
    EXPECT_FALSE(MemoryBlock(std::string("a\0b", 3)) == MemoryBlock(std::string("a\0c", 3)));
    EXPECT_FALSE(MemoryBlock("ab") == MemoryBlock(std::string("ab\0", 3)));
}

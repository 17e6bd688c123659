/*
 * Checks the value type that serves as dictionary key and element: which kind each constructor
 * yields, how conversions cut or clamp, and when two values count as equal. The dictionary test
 * builds on those equality rules, finding entries by key while it watches their order by index.
 * Each test makes its own objects, so none depends on another having run.
 */
#include "platform/Dictionary.h"
#include "platform/Exceptions.h"
#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"
#include "platform/Pair.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Variant, KindsAndConversions)
{
    EXPECT_EQ(Variant().type(), Variant::Type::Nil);
    EXPECT_EQ(Variant::NilObject().type(), Variant::Type::Object);
    EXPECT_TRUE(Variant::NilObject().IsNull());
    EXPECT_EQ(Variant(int32_t{5}).type(), Variant::Type::Int32);
    EXPECT_EQ(Variant(int64_t{5}).type(), Variant::Type::Int64);
    EXPECT_EQ(Variant(2.5f).type(), Variant::Type::Single);
    EXPECT_EQ(Variant(true).type(), Variant::Type::Boolean);
    EXPECT_EQ(Variant("x").TaggedStringValue()->Encoding, kEncodingUTF8);
    EXPECT_FALSE(Variant(TaggedString{"x", std::nullopt}).TaggedStringValue()->Encoding.has_value());

    EXPECT_EQ(Variant(2.9).Int32Value(), 2);
    // 1e12 and 2^40 both exceed the 32-bit range and clamp to the largest value; keeping just the
    // low 32 bits of 2^40 would give 0.
    EXPECT_EQ(Variant(1e12).Int32Value(), INT32_MAX);
    EXPECT_EQ(Variant(int64_t{1} << 40).Int32Value(), INT32_MAX);
    EXPECT_EQ(Variant("12.5kg").DoubleValue(), 12.5);
    EXPECT_EQ(Variant(0.5).StringValue(), "0.5");
    EXPECT_EQ(Variant(true).StringValue(), "True");

    auto dict = std::make_shared<Dictionary>();
    Variant v(dict);
    EXPECT_EQ(v.AsDictionary(), dict);
    EXPECT_EQ(v.AsMemoryBlock(), nullptr);
    EXPECT_FALSE(v.IsNull());
}

TEST(Variant, KeyEqualityIsExact)
{
    EXPECT_EQ(Variant("Eula"), Variant(TaggedString{"Eula", std::nullopt})) << "the encoding label does not count";
    EXPECT_FALSE(Variant("Eula") == Variant("eula"));
    EXPECT_EQ(Variant(int32_t{1}), Variant(1.0));
    // Values that compare equal need equal hashes, or a hashed lookup with 1.0 would miss an entry
    // stored under the integer 1.
    EXPECT_EQ(Variant(int32_t{1}).Hash(), Variant(1.0).Hash());
    EXPECT_FALSE(Variant(int32_t{1}) == Variant("1"));
    EXPECT_FALSE(Variant(true) == Variant(int32_t{1}));
    auto a = std::make_shared<MemoryBlock>("ab");
    auto b = std::make_shared<MemoryBlock>("ab");
    EXPECT_EQ(Variant(a), Variant(a));
    EXPECT_FALSE(Variant(a) == Variant(b)) << "objects compare by identity";
}

TEST(Dictionary, KeepsInsertionOrderAndExactKeys)
{
    Dictionary d;
    d.SetValue("b", 1);
    d.SetValue("a", 2);
    d.SetValue("B", 3);
    // Setting an existing key replaces the value in place: the count stays 3 and "b" keeps index
    // 0.
    d.SetValue("b", 4);
    ASSERT_EQ(d.Count(), 3u);
    EXPECT_EQ(d.Key(0).StringValue(), "b");
    EXPECT_EQ(d.Key(1).StringValue(), "a");
    EXPECT_EQ(d.Key(2).StringValue(), "B");
    EXPECT_EQ(d.Value("b").Int32Value(), 4);
    EXPECT_THROW(d.Value("A"), KeyNotFoundException);
    EXPECT_EQ(d.Lookup("A", 9).Int32Value(), 9);
    // Removal closes the gap, so "a" moves from index 1 to 0, and "B", which moves too, must still
    // be found by key.
    d.Remove("b");
    EXPECT_EQ(d.Key(0).StringValue(), "a");
    EXPECT_EQ(d.Value("B").Int32Value(), 3);
    EXPECT_THROW(d.Remove("b"), KeyNotFoundException);
    EXPECT_THROW(d.Key(5), OutOfBoundsException);
}

TEST(Pair, HoldsTwoValues)
{
    Pair p("left", 2.0);
    EXPECT_EQ(p.Left.StringValue(), "left");
    EXPECT_EQ(p.Right.DoubleValue(), 2.0);
}

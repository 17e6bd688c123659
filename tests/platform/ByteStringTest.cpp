/*
 * Pins down the string helpers on literal inputs, chiefly their one-based positions and what they
 * return for empty, absent or out-of-range arguments.
 */
#include "platform/ByteString.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(ByteString, InStrCountsFromOneAndAnswersZeroWhenAbsent)
{
    EXPECT_EQ(InStr("abcabc", "b"), 2u);
    EXPECT_EQ(InStr(3, "abcabc", "b"), 5u);
    EXPECT_EQ(InStr(2, "abcabc", "b"), 2u);
    EXPECT_EQ(InStr("abc", "B"), 0u) << "comparison is case-sensitive";
    EXPECT_EQ(InStr("abc", ""), 0u);
    // A start beyond the text finds nothing, while a start of 0 searches from the first character.
    EXPECT_EQ(InStr(99, "abc", "a"), 0u);
    EXPECT_EQ(InStr(0, "abc", "a"), 1u);
}

TEST(ByteString, MidLeftRightClipToTheText)
{
    EXPECT_EQ(Mid("abcdef", 2, 3), "bcd");
    EXPECT_EQ(Mid("abcdef", 5), "ef");
    EXPECT_EQ(Mid("abcdef", 5, 100), "ef");
    EXPECT_EQ(Mid("abcdef", 7), "");
    EXPECT_EQ(Left("abc", 5), "abc");
    EXPECT_EQ(Right("abc", 2), "bc");
    EXPECT_EQ(Right("abc", 9), "abc");
}

TEST(ByteString, FieldsSplitAtEverySeparator)
{
    EXPECT_EQ(Split("a..b", "."), (std::vector<std::string>{"a", "", "b"}));
    // An empty text still counts as one empty field, so Split and CountFields agree here.
    EXPECT_EQ(Split("", "."), (std::vector<std::string>{""}));
    EXPECT_EQ(CountFields("10.6.8", "."), 3u);
    EXPECT_EQ(CountFields("", "."), 1u);
    EXPECT_EQ(NthField("10.6.8", ".", 2), "6");
    EXPECT_EQ(NthField("10.6.8", ".", 4), "");
    EXPECT_EQ(Join({"a", "b"}, ", "), "a, b");
}

TEST(ByteString, ReplaceFirstAndAll)
{
    EXPECT_EQ(Replace("http://www.x.example/http://www.", "http://www.", ""), "x.example/http://www.");
    EXPECT_EQ(ReplaceAll("a:b:c", ":", "."), "a.b.c");
    // The scan goes left to right and resumes after each match: the first two letters become "b",
    // and the single "a" left over cannot match.
    EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(Trim(" \t10.6.8\n"), "10.6.8");
    EXPECT_EQ(Trim(" \n "), "");
}

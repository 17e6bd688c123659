/*
 * Runs the number conversions over tables of inputs and expected results: doubles to integers,
 * numbers to text and back, and formatting by a pattern. The tests share no variables. One of them
 * changes the locale, which belongs to the whole process, and sets it to "C" at its end.
 */
#include "platform/Numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

using namespace platform;

TEST(Numbers, DoubleToIntegerTruncatesSaturatesAndMapsNaNToZero)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double in; int32_t i32; int64_t i64; uint64_t u64; };
    // Truncation comes before the range check: 2147483647.9 becomes 2147483647 and fits, and -2.9
    // becomes -2, which is below the unsigned range and gives 0. 1e19 lies between INT64_MAX and
    // UINT64_MAX, so it saturates as a signed number only.
    const Case cases[] = {
        {2.9, 2, 2, 2},
        {-2.9, -2, -2, 0},
        {0.0, 0, 0, 0},
        {nan, 0, 0, 0},
        {inf, INT32_MAX, INT64_MAX, UINT64_MAX},
        {-inf, INT32_MIN, INT64_MIN, 0},
        {2147483647.9, INT32_MAX, 2147483647, 2147483647},
        {2147483648.0, INT32_MAX, 2147483648LL, 2147483648ULL},
        {-2147483649.0, INT32_MIN, -2147483649LL, 0},
        {1e19, INT32_MAX, INT64_MAX, 10000000000000000000ULL},
        {1e30, INT32_MAX, INT64_MAX, UINT64_MAX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToInt32(c.in), c.i32) << c.in;
        EXPECT_EQ(ToInt64(c.in), c.i64) << c.in;
        EXPECT_EQ(ToUInt64(c.in), c.u64) << c.in;
    }
}

TEST(Numbers, StrIsShortestRoundTripWithoutTrailingPointZero)
{
    EXPECT_EQ(Str(3.0), "3");
    EXPECT_EQ(Str(-0.5), "-0.5");
    EXPECT_EQ(Str(0.1), "0.1");
    EXPECT_EQ(Str(1e21), "1e+21");
    EXPECT_EQ(Str(int64_t{-42}), "-42");
    // The comparison is exact, with no tolerance. The last two values are the smallest and the
    // largest positive finite doubles.
    for (double d : {0.1, 1.0 / 3.0, 123456.789, 5e-324, 1.7976931348623157e308})
        EXPECT_EQ(Val(Str(d)), d);
}

TEST(Numbers, ValReadsTheLeadingNumberOnly)
{
    struct Case { const char* in; double out; };
    // An exponent counts only with digits after it, so "1e+" reads as 1. A second point ends the
    // number: "10.3.1" gives 10.3.
    const Case cases[] = {
        {"12abc", 12}, {"  3.5", 3.5}, {"-7", -7}, {"+2", 2}, {"", 0}, {"abc", 0}, {".5", 0.5},
        {"1e3", 1000}, {"1e", 1}, {"1e+", 1}, {"10.3.1", 10.3}, {"-", 0}, {"1e999", INFINITY}, {"1e-999", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Val(c.in), c.out) << c.in;
}

TEST(Numbers, ConversionsIgnoreTheProcessLocale)
{
    // A German locale would write and read a decimal comma through printf/strtod.
    ASSERT_TRUE(std::setlocale(LC_ALL, "de_DE.UTF-8")) << "the locale de_DE.UTF-8 is missing: tools/bootstrap installs it";
    EXPECT_EQ(Str(1.5), "1.5");
    EXPECT_EQ(Val("1.5"), 1.5);
    // 2.25 is exact in binary, so this is a true tie, and it goes to the even digit.
    EXPECT_EQ(FormatFixed(2.25, 1), "2.2");
    EXPECT_EQ(Format(1234.5, "#,##0.00"), "1,234.50");
    std::setlocale(LC_ALL, "C");
}

TEST(Numbers, ParseInt64AcceptsWholeDecimalTextOnly)
{
    int64_t v = 0;
    EXPECT_TRUE(ParseInt64("123", v));
    EXPECT_EQ(v, 123);
    EXPECT_TRUE(ParseInt64("-9223372036854775808", v));
    EXPECT_EQ(v, INT64_MIN);
    // 9223372036854775808 is INT64_MAX + 1: it fails here although the same digits with a minus
    // sign fit.
    for (const char* bad : {"", "12a", " 1", "9223372036854775808", "+", "1.0"})
        EXPECT_FALSE(ParseInt64(bad, v)) << bad;
}

TEST(Numbers, FormatLaysOutTheNumberByThePattern)
{
    struct Case { double value; const char* pattern; const char* text; };
    // A "#" drops a zero that "0" would print, so 0.5 gives ".5". A percent sign multiplies by 100
    // before rounding: 0.256 becomes 25.6, then "26%". A second section takes negative values
    // without their minus sign, a third takes zero, and a backslash makes the next character
    // literal.
    const Case cases[] = {
        {3.14159, "0.00", "3.14"},
        {2.5, "0.00", "2.50"},
        {-2.5, "0.00", "-2.50"},
        {0.5, "#.##", ".5"},
        {0.5, "0.##", "0.5"},
        {3, "#.##", "3"},
        {1234567.891, "#,##0.00", "1,234,567.89"},
        {12, "000", "012"},
        {0.256, "0%", "26%"},
        {-7, "+0", "-7"},
        {7, "+0", "+7"},
        {7, "-0", "7"},
        {-7, "0;(0)", "(7)"},
        {0, "0.0;(0.0);\\z\\e\\r\\o", "zero"},
        {-0.001, "0.00", "0.00"}, // rounds to zero: no minus sign
        {2.675, "0.00", "2.67"},  // the binary value lies below 2.675
        {1e20, "#", "100000000000000000000"},
        {5, "\\#0 items", "#5 items"},
        {std::nan(""), "0.00", "NaN"},
        {-std::numeric_limits<double>::infinity(), "0.00", "-INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.value, c.pattern), c.text) << c.value << " with " << c.pattern;
}

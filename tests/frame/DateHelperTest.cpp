/*
 * Pins the text form in which a date goes into a file name, and the reading of that form back into
 * a date. The first test fixes the written shape, the second runs a table of texts through the
 * reader, and the third joins both directions.
 */
#include "frame/DateHelper.h"

#include <gtest/gtest.h>

using platform::Date;

TEST(DateHelper, FilePathFormKeepsLeadingZeros)
{
    EXPECT_EQ(DateHelper::DateTimeFilePath(Date(2011, 6, 5, 9, 4, 5)), "2011-06-05 09.04.05");
    EXPECT_EQ(DateHelper::DateTimeFilePath(Date(2011, 6, 5, 14, 3, 9)), "2011-06-05 14.03.09");
    // A year below 1000 is filled up to four digits, so the text keeps its width of 19 characters.
    EXPECT_EQ(DateHelper::DateTimeFilePath(Date(999, 12, 31, 23, 59, 59)), "0999-12-31 23.59.59");
}

TEST(DateHelper, StringToDateReadsBothFormsAndRefusesTheRest)
{
    const std::optional<Date> june5 = Date(2011, 6, 5, 9, 4, 5);
    struct Case { const char* text; std::optional<Date> date; };
    // An empty optional means the text was refused. Reading is looser than writing: 2011-6-5
    // passes without leading zeros, yet February 30 and hour 24 are refused and do not roll over.
    const Case cases[] = {
        {"2011-06-05 09.04.05", june5},
        {"2011-06-05 09:04:05", june5},
        {"  2011-06-05 09.04.05\t\n", june5},
        {"2011-6-5 9.4.5", june5},
        {"2012-02-29 23.59.59", Date(2012, 2, 29, 23, 59, 59)},
        {"2011-06-05T09.04.05", std::nullopt},
        {"2011-06-05  09.04.05", std::nullopt},
        {"2011-06 09.04.05", std::nullopt},
        {"2011-06-05 09.04", std::nullopt},
        {"2011-06-05 09.04.05.00", std::nullopt},
        {"2011-06-05 09.04.05 x", std::nullopt},
        {"", std::nullopt},
        {"iTunesPrefs.xml", std::nullopt},
        {".DS_Store", std::nullopt},
        {"2011-06-xx 09.04.05", std::nullopt},
        {"2011-06-05 09.04.+5", std::nullopt},
        {"2011-06-05 09.04.5s", std::nullopt},
        {"2011-13-05 09.04.05", std::nullopt},
        {"2011-02-30 09.04.05", std::nullopt},
        {"2011-06-05 24.00.00", std::nullopt},
        {"2011-06-05 09.60.05", std::nullopt},
        {"0-06-05 09.04.05", std::nullopt},
        {"99999999999-06-05 09.04.05", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateHelper::StringToDate(c.text), c.date) << '"' << c.text << '"';
}

TEST(DateHelper, FilePathFormReadsBack)
{
    const Date d(1999, 12, 31, 0, 0, 1);
    EXPECT_EQ(DateHelper::StringToDate(DateHelper::DateTimeFilePath(d)), d);
}

/*
 * Pins down how a Date is written as SQL text, read back from it and converted to and from
 * seconds. Parsing has to report failure through its result and leave the object alone, while the
 * constructor rejects an impossible month by throwing. Round trips are compared through Date's own
 * equality.
 */
#include "platform/Date.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Date, SQLDateTimeZeroPadsEveryField)
{
    EXPECT_EQ(Date(2011, 6, 5, 9, 4, 5).SQLDateTime(), "2011-06-05 09:04:05");
    EXPECT_EQ(Date(987, 12, 31, 23, 59, 59).SQLDateTime(), "0987-12-31 23:59:59");
    EXPECT_EQ(Date(2011, 6, 5).SQLDate(), "2011-06-05");
}

TEST(Date, SetSQLDateTimeAcceptsOnlyRealDates)
{
    Date d;
    EXPECT_TRUE(d.SetSQLDateTime("2011-06-10 14:23:05"));
    EXPECT_EQ(d, Date(2011, 6, 10, 14, 23, 5));
    EXPECT_TRUE(d.SetSQLDateTime("2012-02-29"));
    EXPECT_EQ(d, Date(2012, 2, 29));
    // d still holds 2012-02-29 here, so a partly applied parse would show.
    for (const char* bad : {"2011-02-30 00:00:00", "2011-06-10 24:00:00", "2011-6-10 14:23:05", "", "abcd-ef-gh",
                            "2011-06-10T14:23:05", "2011-06-10 14:23:5x"}) {
        EXPECT_FALSE(d.SetSQLDateTime(bad)) << bad;
        EXPECT_EQ(d, Date(2012, 2, 29)) << "unchanged after " << bad;
    }
    EXPECT_THROW(Date(2011, 13, 1), OutOfBoundsException);
}

TEST(Date, UnixAndTotalSecondsRoundTrip)
{
    const Date d(2011, 6, 5, 14, 3, 9);
    EXPECT_EQ(Date::FromUnixTime(d.ToUnixTime()), d);
    EXPECT_EQ(Date::FromTotalSeconds(d.TotalSeconds()), d);
    EXPECT_EQ(Date().TotalSeconds(), 0);
    EXPECT_LT(Date(2011, 1, 1), Date(2011, 1, 2));
}

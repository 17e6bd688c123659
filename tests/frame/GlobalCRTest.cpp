/*
 * Pins the shared line ending to a single line feed, held in one string object.
 */
#include "frame/GlobalCR.h"

#include <gtest/gtest.h>

TEST(GlobalCR, IsOneLineFeedOnEveryRead)
{
    const std::string& first = GlobalCR::cr();
    EXPECT_EQ(first, "\n");
    EXPECT_EQ(&GlobalCR::cr(), &first) << "made once and shared";
}

/*
 * Checks that numeric and named HTML entities become UTF-8 text and that the input is left
 * unchanged.
 */
#include "frame/DecodeHTMLEntities.h"

#include <gtest/gtest.h>

using platform::ElfData;

TEST(DecodeHTMLEntities, DecodesTheEntitiesThatLibraryTextsUse)
{
    const ElfData text("Simon &#38; Garfunkel &#60;Live&#62; &amp; Caf&#233; &#x6771;");
    const ElfData decoded = DecodeHTMLEntities::DecodeHTMLEntities(text);
    // Decimal 233 becomes the two UTF-8 bytes C3 A9, hexadecimal 6771 the three bytes E6 9D B1.
    EXPECT_EQ(decoded.ToString(), "Simon & Garfunkel <Live> & Caf\xC3\xA9 \xE6\x9D\xB1");
    EXPECT_EQ(text.ToString(), "Simon &#38; Garfunkel &#60;Live&#62; &amp; Caf&#233; &#x6771;");
    EXPECT_EQ(DecodeHTMLEntities::DecodeHTMLEntities(std::string_view("AT&T &#38;")), "AT&T &");
    EXPECT_EQ(DecodeHTMLEntities::DecodeHTMLEntities(std::string_view("")), "");
}

TEST(DecodeHTMLEntities, PassesTextWithoutAmpersandThrough)
{
    const ElfData text("Plain Title");
    // Addresses are compared, not contents: the same buffer must come back, uncopied.
    EXPECT_EQ(DecodeHTMLEntities::DecodeHTMLEntities(text).View().data(), text.View().data());
}

/*
 * Runs texts through ReplaceAll with the XMLEntity switch on and off and compares the results byte
 * for byte. The switch is off in a new object and has to be set before the call.
 */
#include "platform/MSR.h"

#include <gtest/gtest.h>

using platform::ElfData;
using platform::MSR;

TEST(MSR, XmlEntityTableDecodesNamedAndNumericEntities)
{
    MSR r;
    r.XMLEntity = true;
    // Text is decoded in one pass: "&#38;amp;" becomes "&amp;" and is not decoded again. Zero, the
    // surrogate D800 and 1114112, one above the highest code point 10FFFF, stay as written.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        { "Rock &#38; Roll", "Rock & Roll" },
        { "&#60;Intro&#62;", "<Intro>" },
        { "&amp;&lt;&gt;&quot;&apos;", "&<>\"'" },
        { "&#x26;&#X3C;&#x3e;", "&<>" },
        { "Caf&#233;", "Caf\xC3\xA9" },
        { "&#x6771;&#20140;", "\xE6\x9D\xB1\xE4\xBA\xAC" },
        { "&#x1F3B5;", "\xF0\x9F\x8E\xB5" },
        { "&#38;amp;", "&amp;" },
        // Not entities, or naming no character that XML may hold: left as written.
        { "AT&T", "AT&T" },
        { "a & b", "a & b" },
        { "&unknown;", "&unknown;" },
        { "&#;", "&#;" },
        { "&#x;", "&#x;" },
        { "&#0;", "&#0;" },
        { "&#xD800;", "&#xD800;" },
        { "&#1114112;", "&#1114112;" },
        { "&#12a;", "&#12a;" },
        { "&#0000000000038;", "&#0000000000038;" },
        { "&amp", "&amp" },
        { "&", "&" },
        { "&&#38;", "&&" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(r.ReplaceAll(std::string_view(c.in)), c.out) << c.in;
}

TEST(MSR, LeavesTextAloneWithoutTheTableOrAnAmpersand)
{
    MSR off;
    EXPECT_EQ(off.ReplaceAll(std::string_view("a &#38; b")), "a &#38; b");

    MSR on;
    on.XMLEntity = true;
    const ElfData plain("no entities here");
    const ElfData same = on.ReplaceAll(plain);
    // The addresses are compared, not the texts: without an ampersand the result must share the
    // buffer of its argument.
    EXPECT_EQ(same.View().data(), plain.View().data()) << "no copy without an ampersand";
    const ElfData source("x &#38; y");
    const ElfData decoded = on.ReplaceAll(source);
    EXPECT_EQ(decoded.ToString(), "x & y");
    EXPECT_EQ(source.ToString(), "x &#38; y") << "the argument is not changed";
}

/*
 * Covers ElfData, a byte view whose positions count from 1 and whose searches answer 0 for not
 * found. Cuts share the bytes of the view they come from, and walking fields is repeated cutting
 * at a separator. Files can also be opened for a single pass, in which bytes are read in steps and
 * given back behind the reader; the later tests compare such a file with the same bytes in memory,
 * then shorten it or make its reads fail. FastString, tested last, collects bytes and hands them
 * over as an ElfData.
 */
#include "platform/ElfData.h"

#include "tests/support/FailingReads.h"
#include "tests/support/Fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using platform::ElfData;
using platform::ElfDataFields;
using platform::FastString;

TEST(ElfData, SearchesCountFromOneAndStayInsideTheirRange)
{
    const ElfData d("<key>a</key><key>b</key>");
    EXPECT_EQ(d.InStr(1, ElfData::kEnd, "<key>"), 1);
    EXPECT_EQ(d.InStr(2, ElfData::kEnd, "<key>"), 13);
    EXPECT_EQ(d.InStr(14, ElfData::kEnd, "<key>"), 0);
    // The second opening tag covers bytes 13 to 17, so the inclusive finish 16 cuts off its last
    // byte and 17 just lets it in.
    EXPECT_EQ(d.InStr(2, 16, "<key>"), 0) << "an occurrence must end by the finish";
    EXPECT_EQ(d.InStr(2, 17, "<key>"), 13);
    EXPECT_EQ(d.InStr(-5, ElfData::kEnd, "a"), 6) << "starts before 1 count as 1";
    // A start beyond the 24 bytes finds nothing, and an empty needle is not found either, though
    // BytesAt accepts one.
    EXPECT_EQ(d.InStr(INT_MAX, ElfData::kEnd, "a"), 0);
    EXPECT_EQ(d.InStr(1, ElfData::kEnd, ""), 0);
    EXPECT_EQ(d.InStr(1, ElfData::kEnd, "b</key>!"), 0) << "a match may not run past the end";

    EXPECT_EQ(d.InByte(1, ElfData::kEnd, '>'), 5);
    EXPECT_EQ(d.InByte(6, ElfData::kEnd, '>'), 12);
    // The last argument false searches from the finish down; with finish 11 the bracket at 12 is
    // out of reach, leaving the one at 5.
    EXPECT_EQ(d.InByte(1, ElfData::kEnd, '>', false), 24) << "backward finds the last";
    EXPECT_EQ(d.InByte(1, 11, '>', false), 5);
    EXPECT_EQ(d.InByte(1, ElfData::kEnd, '#'), 0);

    const ElfData w(" \t\r\nab c\n ");
    // OutWhite gives the first byte that is not white space, OutRevWhite the last one up to its
    // second argument: here 5 for the a, 8 for the c, and 6 once the range ends at the b.
    EXPECT_EQ(w.OutWhite(1, ElfData::kEnd), 5);
    EXPECT_EQ(w.OutRevWhite(1, w.Length()), 8);
    EXPECT_EQ(w.OutRevWhite(1, 6), 6);
    EXPECT_EQ(ElfData(" \n").OutWhite(1, ElfData::kEnd), 0);
    EXPECT_EQ(ElfData("").OutRevWhite(1, 5), 0);
}

TEST(ElfData, FarSearchesFindTheFirstOccurrence)
{
    // Beyond the short-distance scan, and matches that straddle its end.
    for (size_t at : { 0u, 100u, 509u, 510u, 511u, 512u, 513u, 5000u, 200000u }) {
        // The filler is the needle's own first byte, so each filler position starts a partial
        // match; the second copy further on must not be taken for the first.
        std::string text(at, '<');
        text += "<key>Tracks</key>";
        text += std::string(300, 'x') + "<key>Tracks</key>";
        const ElfData d(text);
        EXPECT_EQ(d.InStr(1, ElfData::kEnd, "<key>Tracks</key>"), static_cast<int32_t>(at) + 1) << at;
    }
    // The needle's rarest byte everywhere in the data.
    const ElfData many(std::string(100000, 'P') + "xPPPPy");
    // The x sits at 100001, so the matching Ps start at 100002 and the y is byte 100006; a finish
    // of 100005 leaves the match incomplete.
    EXPECT_EQ(many.InStr(1, ElfData::kEnd, "PPPPy"), 100002);
    EXPECT_EQ(many.InStr(1, ElfData::kEnd, "PPPPz"), 0);
    EXPECT_EQ(many.InStr(1, 100005, "PPPPy"), 0);
}

TEST(ElfData, CutsAreViewsClippedToTheData)
{
    const ElfData d("abcdefgh");
    // Range's end is exclusive, unlike the finish of the searches: 3 to 6 gives bytes 3, 4 and 5.
    // A start of 0 is moved up to 1 without moving the end, hence two bytes for 0 to 3.
    EXPECT_EQ(d.Range(3, 6).ToString(), "cde");
    EXPECT_EQ(d.Range(3, ElfData::kEnd).ToString(), "cdefgh");
    EXPECT_EQ(d.Range(0, 3).ToString(), "ab");
    EXPECT_EQ(d.Range(6, 3).ToString(), "");
    EXPECT_EQ(d.Range(20, 30).ToString(), "");
    EXPECT_EQ(d.Range(3, INT_MIN).ToString(), "");
    EXPECT_EQ(d.Mid(7, 100).ToString(), "gh");
    EXPECT_EQ(d.Mid(2, -1).ToString(), "");
    // Start plus length would overflow 32 bits here; the cut has to come out empty all the same.
    EXPECT_EQ(d.Mid(INT_MAX, INT_MAX).ToString(), "");
    EXPECT_EQ(d.ToString(2, 3), "bcd");
    EXPECT_EQ(d.Byte(1), 'a');
    // Outside the data Byte answers 0, which a caller cannot tell from a real zero byte.
    EXPECT_EQ(d.Byte(0), 0);
    EXPECT_EQ(d.Byte(9), 0);

    // A cut counts its own positions from 1 and shares the bytes.
    const ElfData cut = d.Range(3, 7);
    // The cut holds cdef, so e is its third byte, and its first byte lies 2 past the start of d's.
    EXPECT_EQ(cut.InStr(1, ElfData::kEnd, "e"), 3);
    EXPECT_EQ(cut.View().data(), d.View().data() + 2);
    EXPECT_EQ(cut.InStr(1, ElfData::kEnd, "g"), 0) << "a cut never sees past its end";

    // Pos may be anything: bytes that do not fit give false, and empty Bytes match even at -5.
    struct Case {
        int32_t Pos;
        const char* Bytes;
        bool At;
    };
    for (const Case& c : { Case { 3, "cde", true }, Case { 6, "fgh", true }, Case { 7, "gh", true },
             Case { 1, "abcdefgh", true }, Case { 4, "cde", false }, Case { 7, "ghi", false }, Case { 0, "a", false },
             Case { 9, "h", false }, Case { INT_MAX, "a", false }, Case { -5, "", true } })
        EXPECT_EQ(d.BytesAt(c.Pos, c.Bytes), c.At) << c.Pos << " " << c.Bytes;
    EXPECT_FALSE(cut.BytesAt(3, "efg")) << "not past the cut's end";
}

// Leading blanks and a sign are accepted, reading stops at the first other byte, and no digits
// give 0. Values out of range stick at the nearer limit: 4294967296 is 2 to the 32nd and would
// wrap to 0 in plain 32-bit arithmetic.
TEST(ElfData, TextIntegerReadsDecimalAndSaturates)
{
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        { "1234", 1234 },
        { "-17", -17 },
        { "+5", 5 },
        { "  42", 42 },
        { "12abc", 12 },
        { "abc", 0 },
        { "", 0 },
        { "-", 0 },
        { "2147483647", 2147483647 },
        { "2147483648", 2147483647 },
        { "3221225472", 2147483647 },
        { "99999999999999999999999", 2147483647 },
        { "-2147483648", INT_MIN },
        { "-99999999999", INT_MIN },
        { "4294967296", 2147483647 },
    };
    for (const auto& c : cases) {
        const ElfData d(std::string("<i>") + c.text + "</i>");
        // The opening tag takes 3 bytes, so the number starts at 4 and its last byte is 3 plus its
        // length: 4 to 7 for 1234. Empty text gives 4 to 3, an empty range.
        EXPECT_EQ(d.TextInteger(4, 3 + static_cast<int32_t>(std::strlen(c.text))), c.value) << c.text;
    }
    const ElfData d("123456");
    EXPECT_EQ(d.TextInteger(2, 4), 234) << "only startPos..endPos count";
    EXPECT_EQ(d.TextInteger(5, 99), 56);
    EXPECT_EQ(d.TextInteger(4, 2), 0);
}

TEST(ElfData, FieldsIncludeTheEndsAndEmptyFields)
{
    auto collect = [](const ElfData& d, const char* sep) {
        std::vector<std::string> out;
        // The walk starts before the first field, so MoveNext has to succeed once before Current
        // is read.
        ElfDataFields f = d.Fields(sep);
        while (f.MoveNext())
            out.push_back(f.Current().ToString());
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(collect("a--b--c", "--"), (V { "a", "b", "c" }));
    // With n separators there are n + 1 fields, so two of them side by side give three empty ones;
    // empty data is the exception and gives none.
    EXPECT_EQ(collect("--a--", "--"), (V { "", "a", "" }));
    EXPECT_EQ(collect("abc", "--"), (V { "abc" }));
    EXPECT_EQ(collect("----", "--"), (V { "", "", "" }));
    EXPECT_EQ(collect("", "--"), V {}) << "nothing to split, nothing to read";

    ElfDataFields f = ElfData("xx--yy").Fields("--");
    ASSERT_TRUE(f.MoveNext());
    // Bytes 1 and 2 are the first field and 3 and 4 the separator, which puts the second field at
    // 5. Past the last field MoveNext keeps answering false.
    EXPECT_EQ(f.CurrentStart(), 1);
    ASSERT_TRUE(f.MoveNext());
    EXPECT_EQ(f.CurrentStart(), 5);
    EXPECT_FALSE(f.MoveNext());
    EXPECT_FALSE(f.MoveNext());
}

TEST(ElfData, FromFileReadsAllBytesOrNothing)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("f.bin")).toStdString();
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    const std::string bytes("a\0b\r\n\xff", 6);
    corvane::test::WriteFile(path, bytes);
    const auto d = ElfData::FromFile(platform::FolderItem(path));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->ToString(), bytes);

    corvane::test::WriteFile(path + ".empty", "");
    // An empty file is a success with Length 0, while a missing file or a folder gives no value.
    const auto empty = ElfData::FromFile(platform::FolderItem(path + ".empty"), true);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->Length(), 0);

    EXPECT_FALSE(ElfData::FromFile(platform::FolderItem(path + ".missing")));
    EXPECT_FALSE(ElfData::FromFile(platform::FolderItem(dir.path().toStdString()))) << "a folder is no file";
}

TEST(ElfData, ReadOnceFileGivesEveryFieldWhole)
{
    // Big enough that the fields already passed are given back while later ones are read.
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("big.txt")).toStdString();
    std::string text;
    std::vector<std::string> expected;
    // The filler averages about 350 bytes, so 40000 fields come to nearly 14 million bytes, above
    // the 12 MiB asserted below. No separator follows the last field, or an empty one would be
    // read at the end.
    for (int i = 0; i < 40000; ++i) {
        expected.push_back("field " + std::to_string(i) + std::string(static_cast<size_t>(i % 700), 'x'));
        text += expected.back();
        if (i + 1 < 40000)
            text += "</dict>\n\t";
    }
    ASSERT_GT(text.size(), 12u << 20);
    corvane::test::WriteFile(path, text);
    const auto d = ElfData::FromFile(platform::FolderItem(path), true);
    ASSERT_TRUE(d);
    ElfDataFields f = d->Range(1, ElfData::kEnd).Fields("</dict>\n\t");
    size_t n = 0;
    while (f.MoveNext()) {
        ASSERT_LT(n, expected.size());
        ASSERT_EQ(f.Current().ToString(), expected[n]) << n;
        // The separator in front of the current field is still there.
        if (n > 0) {
            // The separator is 9 bytes long; since it must still be readable here, memory may be
            // given back only in front of it.
            ASSERT_EQ(d->Mid(f.CurrentStart() - 9, 9).ToString(), "</dict>\n\t");
        }
        ++n;
    }
    EXPECT_EQ(n, expected.size());
}

TEST(ElfData, ReadOnceFileAnswersAsTheSameBytesInMemory)
{
    // Big enough to be read in several steps of 2 MiB, with the reader's needles at and across the
    // steps' edges; every answer must be the one that the same bytes give in memory.
    constexpr int32_t kStep = 2 * 1024 * 1024;
    std::string text;
    for (int i = 0; text.size() < 11u * kStep; ++i)
        text += "<key>" + std::to_string(i) + "</key><string>" + std::string(static_cast<size_t>(i % 97), 'v')
            + "</string>\n\t";
    const std::string separator = "</dict>\n\t";
    // The edges are offsets from 0: the separator at kStep - 4 has 4 bytes before the edge and 5
    // after it, the one at 2 * kStep starts on an edge, and the one at 3 * kStep - 9 ends just
    // before one. Each replacement is as long as what it replaces, so nothing shifts.
    for (int32_t edge : { kStep - 4, 2 * kStep, 3 * kStep - 9, 4 * kStep - 1, 5 * kStep - 5 })
        text.replace(static_cast<size_t>(edge), separator.size(), separator);
    // A long run of white space across an edge, and one needle only after it.
    text.replace(static_cast<size_t>(6 * kStep - 1000), 5000, std::string(5000, ' '));
    text.replace(static_cast<size_t>(8 * kStep - 3), 8, "NEEDLE!!");
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("big.xml")).toStdString();
    corvane::test::WriteFile(path, text);
    const auto file = ElfData::FromFile(platform::FolderItem(path), true);
    ASSERT_TRUE(file);
    const ElfData memory(text);
    ASSERT_EQ(file->Length(), memory.Length());

    // These starts count from 1, so kStep - 3 is exactly the first byte of the separator written
    // at offset kStep - 4. From 7 * kStep on no separator is left, and that search runs to the end
    // of the data.
    for (int32_t start : { 1, kStep - 20, kStep - 3, 2 * kStep, 3 * kStep - 12, 4 * kStep - 8, 7 * kStep }) {
        SCOPED_TRACE(start);
        for (const char* needle : { "</dict>\n\t", "<key>", "NEEDLE!!", "not there" })
            EXPECT_EQ(file->InStr(start, ElfData::kEnd, needle), memory.InStr(start, ElfData::kEnd, needle)) << needle;
        EXPECT_EQ(file->InByte(start, ElfData::kEnd, '!'), memory.InByte(start, ElfData::kEnd, '!'));
        EXPECT_EQ(
            file->InByte(start, start + 3 * kStep, '<', false), memory.InByte(start, start + 3 * kStep, '<', false));
    }
    // Both calls begin inside the run of spaces and have to cross offset 6 * kStep, one forwards
    // and one backwards.
    EXPECT_EQ(file->OutWhite(6 * kStep - 999, ElfData::kEnd), memory.OutWhite(6 * kStep - 999, ElfData::kEnd));
    EXPECT_EQ(file->OutRevWhite(1, 6 * kStep + 3000), memory.OutRevWhite(1, 6 * kStep + 3000));
    EXPECT_EQ(file->TextInteger(5 * kStep + 1, 5 * kStep + 40), memory.TextInteger(5 * kStep + 1, 5 * kStep + 40));

    // Walked as the reader walks it, giving memory back behind; then the start again, which was
    // given back and is read anew.
    ElfDataFields fromFile = file->Fields(separator);
    ElfDataFields inMemory = memory.Fields(separator);
    size_t fields = 0;
    // Five separators were written, which makes the six fields expected below. Views are compared
    // by content, as the two sources hold their bytes at different addresses.
    while (inMemory.MoveNext()) {
        ASSERT_TRUE(fromFile.MoveNext());
        ASSERT_EQ(fromFile.Current().View(), inMemory.Current().View()) << fields;
        ++fields;
    }
    EXPECT_FALSE(fromFile.MoveNext());
    EXPECT_EQ(fields, 6u);
    EXPECT_EQ(file->Range(1, kStep + 100).View(), memory.Range(1, kStep + 100).View());
    EXPECT_EQ(file->Byte(3), memory.Byte(3));
    // Adding 1 turns offsets into positions. At the last one stands the other needle, so both
    // answers are false there.
    for (int32_t at : { kStep - 4, 2 * kStep, 3 * kStep - 9, 8 * kStep - 3 })
        EXPECT_EQ(file->BytesAt(at + 1, separator), memory.BytesAt(at + 1, separator)) << at;
    EXPECT_TRUE(file->BytesAt(8 * kStep - 2, "NEEDLE!!")) << "across a step's edge";
}

TEST(ElfData, ReadOnceFileCutShortWhileReadGivesZerosForTheBytesGone)
{
    // The bytes are read as the reader comes to them: what another program cuts off meanwhile
    // reads as 0, and nothing faults.
    constexpr size_t kMiB = 1024 * 1024;
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("big.xml")).toStdString();
    corvane::test::WriteFile(path, std::string(20 * kMiB, 'x'));
    const auto d = ElfData::FromFile(platform::FolderItem(path), true);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Byte(1), 'x');
    // The file is already open and its length known when it shrinks, so Length stays at 20 MiB
    // although 19 of them are gone.
    std::filesystem::resize_file(path, kMiB);
    EXPECT_EQ(d->Length(), static_cast<int32_t>(20 * kMiB));
    EXPECT_EQ(d->Byte(static_cast<int32_t>(10 * kMiB)), 0);
    EXPECT_EQ(d->InByte(static_cast<int32_t>(5 * kMiB), ElfData::kEnd, 'x'), 0);
    EXPECT_EQ(d->Mid(static_cast<int32_t>(19 * kMiB), 4).View(), std::string(4, '\0'));
}

#if defined(__linux__)
TEST(ElfData, AReadOnceFileTellsOfAReadThatFailedOnTheWay)
{
    // A bad place beyond the first step: the bytes read as 0 as for a file cut short, but unlike
    // that, the failure is told.
    constexpr size_t kMiB = 1024 * 1024;
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("big.xml")).toStdString();
    corvane::test::WriteFile(path, std::string(20 * kMiB, 'x'));
    {
        const auto whole = ElfData::FromFile(platform::FolderItem(path), true);
        ASSERT_TRUE(whole);
        // A search without a hit has to look at the whole file, so this shows that a complete pass
        // reports no failure.
        EXPECT_EQ(whole->InByte(1, ElfData::kEnd, 'y'), 0);
        EXPECT_FALSE(whole->ReadFailed());
    }
    corvane::test::FailingReads failing(path, 9 * kMiB);
    const auto d = ElfData::FromFile(platform::FolderItem(path), true);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Byte(1), 'x');
    EXPECT_FALSE(d->ReadFailed()) << "not read that far yet";
    // A failed step may lose good bytes in front of the bad place, so the first zero can come
    // earlier than offset 9 MiB, but no later than position 9 MiB + 1.
    const int32_t zero = d->InByte(1, ElfData::kEnd, 0);
    EXPECT_GT(zero, 0);
    EXPECT_LE(zero, static_cast<int32_t>(9 * kMiB + 1));
    EXPECT_TRUE(d->ReadFailed());
    // The failure is known to the file, not just to one view: this cut covers nine bytes far from
    // the bad place.
    EXPECT_TRUE(d->Range(1, 10).ReadFailed()) << "every view of the file tells";
    EXPECT_GT(failing.Failures(), 0u);
}
#endif

TEST(FastString, ConcatenatesIntoAByteString)
{
    FastString s(4);
    s.AppendString("<key>");
    // Range(1, 3) yields Na, which with the 5-byte tag makes 7, more than the 4 passed to the
    // constructor.
    s.AppendElfData(ElfData("Name").Range(1, 3));
    EXPECT_EQ(s.Length(), 7u);
    const ElfData d = s.ToElfData();
    EXPECT_EQ(d.ToString(), "<key>Na");
    // ToElfData leaves s empty, so the collected text can be taken once.
    EXPECT_EQ(s.Length(), 0u);
}

/*
 * Checks the big-endian record format of BDictionary, from exact bytes and round trips to damaged
 * and random input. A record is a two-byte tag and a payload; a dictionary's payload is a table of
 * four-byte offsets, alternating between keys and values, and then the records they point to. The
 * helpers build values and records from hex text, and toHex turns results back into text that a
 * failure can show. Convert encodes a dictionary, or scans a block for one and decodes it, whereas
 * ToDictionary starts at the first byte. Damaged dictionaries come back from Convert as null.
 */
#include "frame/BDictionary.h"

#include "platform/Crypto.h"
#include "platform/Exceptions.h"
#include "platform/Pair.h"

#include "tests/support/Python.h"

#include <gtest/gtest.h>

#include <random>

using namespace platform;
using BDictionary::Block;

namespace {

/// Bytes from hex pairs separated by blanks ("00 5B").
std::string hex(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        // Blanks are skipped one at a time, so joined literals may start with one and pairs may
        // stand without any between them.
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return out;
}

std::string toHex(const Block& b)
{
    // A null block becomes text, so a comparison fails with a readable message instead of
    // dereferencing null.
    if (!b)
        return "<nil>";
    std::string out;
    for (uint8_t c : b->Bytes()) {
        static constexpr char digits[] = "0123456789ABCDEF";
        if (!out.empty())
            out.push_back(' ');
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

Block block(std::string_view bytes) { return std::make_shared<MemoryBlock>(bytes); }

// Entries go in one by one in the order given. That order matters to the byte comparisons, because
// records are written in the dictionary's order.
std::shared_ptr<Dictionary> dict(std::initializer_list<std::pair<Variant, Variant>> entries)
{
    auto d = std::make_shared<Dictionary>();
    for (const auto& [k, v] : entries)
        d->SetValue(k, v);
    return d;
}

// Makes a string without an encoding, which is written as FF FF FF FF. A plain literal used as a
// key or value carries the UTF-8 encoding instead, written as 08 00 01 00.
TaggedString plain(std::string s) { return TaggedString{std::move(s), std::nullopt}; }

/// A dictionary record holding one entry "k" whose value is `inner`.
std::string wrap(const std::string& inner)
{
    // The key's record takes 7 bytes: the tag 8, four bytes for "no encoding" and the letter k.
    const std::string key = hex("00 08 FF FF FF FF 6B");
    MemoryBlock header(10);
    // The byte order has to be set before the numbers are stored, as the format is big-endian.
    header.LittleEndian = false;
    header.SetUInt16Value(0, 91);
    // The header is 10 bytes, a tag and two offsets. The key therefore starts at 10 and `inner` at
    // 10 + 7 = 17, where it runs to the end of the block.
    header.SetInt32Value(2, 10);
    header.SetInt32Value(6, static_cast<int32_t>(10 + key.size()));
    return header.ToString() + key + inner;
}

} // namespace

TEST(BDictionary, RecordsAreByteExact)
{
    struct Case { const char* name; Variant value; const char* bytes; };
    auto item = std::make_shared<FolderItem>("/tmp/a b");
    // Offsets count from the start of the dictionary's own tag. In the first case the key starts
    // at 0x0A = 10, right after the tag and two offsets; its record is 2 + 4 + 4 = 10 bytes long,
    // so the value starts at 0x14 = 20. Strings, byte blocks and paths carry no length of their
    // own: it follows from where the next record starts or the block ends. An empty dictionary is
    // the bare tag, without a table.
    const Case cases[] = {
        {"Eula dictionary", Variant(dict({{"Eula", true}})),
         "00 5B 00 00 00 0A 00 00 00 14 00 08 08 00 01 00 45 75 6C 61 00 0B 01"},
        {"integer 1", int32_t{1}, "00 02 00 00 00 01"},
        {"negative integer", int32_t{-2}, "00 02 FF FF FF FE"},
        {"string without encoding", plain("ab"), "00 08 FF FF FF FF 61 62"},
        {"empty string", plain(""), "00 08 FF FF FF FF"},
        {"empty dictionary", Variant(std::make_shared<Dictionary>()), "00 5B"},
        {"double", 1.5, "00 05 3F F8 00 00 00 00 00 00"},
        {"date", Date(2011, 6, 5, 9, 4, 5),
         "00 07 32 30 31 31 2D 30 36 2D 30 35 20 30 39 3A 30 34 3A 30 35"},
        {"false", false, "00 0B 00"},
        {"colour", Color{1, 0x80, 0xFF}, "00 10 01 80 FF"},
        {"null object", Variant::NilObject(), "00 33"},
        {"null dictionary", Variant(std::shared_ptr<Dictionary>()), "00 33"},
        {"byte block", Variant(block(hex("00 FF 10"))), "00 47 00 FF 10"},
        {"empty byte block", Variant(block("")), "00 47"},
        {"file reference", Variant(item), "01 7D 2F 74 6D 70 2F 61 20 62"},
        {"nested", Variant(dict({{"a", Variant(dict({{"b", int32_t{1}}}))}, {"c", false}})),
         // outer: 2 entries, header 18; "a" 7 bytes at 18; inner at 25 (23 bytes) ; "c" at 48; false at 55
         "00 5B 00 00 00 12 00 00 00 19 00 00 00 30 00 00 00 37"
         " 00 08 08 00 01 00 61"
         " 00 5B 00 00 00 0A 00 00 00 11 00 08 08 00 01 00 62 00 02 00 00 00 01"
         " 00 08 08 00 01 00 63 00 0B 00"},
        {"integer key", Variant(dict({{int32_t{7}, plain("x")}})),
         "00 5B 00 00 00 0A 00 00 00 10 00 02 00 00 00 07 00 08 FF FF FF FF 78"},
    };
    for (const auto& c : cases) {
        const Block record = BDictionary::VariantData(c.value);
        EXPECT_EQ(toHex(record), toHex(block(hex(c.bytes)))) << c.name;
        if (record) {
            // The flag has to agree with the bytes, or a later read of a number from the same
            // block would reverse it.
            EXPECT_FALSE(record->LittleEndian) << c.name;
        }
    }
    // The direct writer gives a missing file its own tag with an empty path, while a null file
    // inside a variant is written as a null object. NilData ignores the value it is given.
    EXPECT_EQ(toHex(BDictionary::FolderItemData(nullptr)), "01 7D");
    EXPECT_EQ(toHex(BDictionary::Convert(std::shared_ptr<Dictionary>())), "00 33");
    EXPECT_EQ(toHex(BDictionary::NilData(int32_t{5})), "00 33");
}

TEST(BDictionary, EveryKindRoundTripsThroughADictionary)
{
    auto inner = dict({{"when", Date(1999, 12, 31, 23, 59, 59)}, {"list", Variant(dict({}))}, {"s", plain("tail")}});
    auto bytes = block(hex("00 01 02 FE FF"));
    auto file = std::make_shared<FolderItem>("/home/someone/Music/iTunes Library.xml");
    // Together the entries cover the kinds that have a record, both string forms and an integer
    // key. "raw" holds a zero byte, hence its explicit length of 3. "last" ends the record on a
    // string, whose length comes from the end of the block.
    auto d = dict({
        {"int", int32_t{-123456}},
        {"max", int32_t{INT32_MAX}},
        {"double", -0.1},
        {"date", Date(1, 1, 1, 0, 0, 0)},
        {"utf8", "Grüße"},
        {"latin", TaggedString{"\xE9t\xE9", 0x0500}},
        {"raw", plain(std::string("a\0b", 3))},
        {"yes", true},
        {"no", false},
        {"colour", Color{10, 20, 30}},
        {"nil", Variant::NilObject()},
        {"block", Variant(bytes)},
        {"file", Variant(file)},
        {"nofile", Variant(std::shared_ptr<FolderItem>())},
        {"inner", Variant(inner)},
        {int32_t{42}, "integer key"},
        {"last", plain("end")},
    });
    const Block record = BDictionary::Convert(d);
    ASSERT_TRUE(record);
    auto back = BDictionary::Convert(record);
    ASSERT_TRUE(back);
    // The count is settled first, because the loop below asks both dictionaries for a key at each
    // index. Matching them by index also proves that the order survives.
    ASSERT_EQ(back->Count(), d->Count());
    for (size_t i = 0; i < d->Count(); ++i)
        EXPECT_EQ(back->Key(i), d->Key(i)) << i;

    // The type is checked as well as the value, since a variant of another type might convert to
    // the same number.
    EXPECT_EQ(back->Value("int").type(), Variant::Type::Int32);
    EXPECT_EQ(back->Value("int").Int32Value(), -123456);
    EXPECT_EQ(back->Value("max").Int32Value(), INT32_MAX);
    EXPECT_EQ(back->Value("double").DoubleValue(), -0.1);
    EXPECT_EQ(back->Value("date").DateValue(), Date(1, 1, 1, 0, 0, 0));
    EXPECT_EQ(back->Value("utf8").TaggedStringValue()->Bytes, "Grüße");
    EXPECT_EQ(back->Value("utf8").TaggedStringValue()->Encoding, kEncodingUTF8);
    EXPECT_EQ(back->Value("latin").TaggedStringValue()->Encoding, 0x0500);
    EXPECT_EQ(back->Value("latin").TaggedStringValue()->Bytes, "\xE9t\xE9");
    EXPECT_EQ(back->Value("raw").TaggedStringValue()->Bytes, std::string("a\0b", 3));
    EXPECT_FALSE(back->Value("raw").TaggedStringValue()->Encoding.has_value());
    EXPECT_EQ(back->Value("yes").type(), Variant::Type::Boolean);
    EXPECT_TRUE(back->Value("yes").BooleanValue());
    EXPECT_FALSE(back->Value("no").BooleanValue());
    EXPECT_EQ(back->Value("colour").ColorValue(), (Color{10, 20, 30}));
    // A stored null object comes back as a null of type Object, which is not the same as an empty
    // variant.
    EXPECT_EQ(back->Value("nil").type(), Variant::Type::Object);
    EXPECT_TRUE(back->Value("nil").IsNull());
    // ASSERT stops the test here, before the next line would dereference a null pointer.
    ASSERT_TRUE(back->Value("block").AsMemoryBlock());
    EXPECT_EQ(*back->Value("block").AsMemoryBlock(), *bytes);
    ASSERT_TRUE(back->Value("file").AsFolderItem());
    EXPECT_EQ(*back->Value("file").AsFolderItem(), *file);
    EXPECT_TRUE(back->Value("nofile").IsNull()) << "a nil file reference is written as a null object";
    EXPECT_EQ(back->Value(int32_t{42}).StringValue(), "integer key");

    // A nested dictionary in the middle is bounded by its parent's next offset and reads back whole.
    auto in = back->Value("inner").AsDictionary();
    ASSERT_TRUE(in);
    ASSERT_EQ(in->Count(), 3u);
    EXPECT_EQ(in->Value("when").DateValue(), Date(1999, 12, 31, 23, 59, 59));
    ASSERT_TRUE(in->Value("list").AsDictionary());
    EXPECT_EQ(in->Value("list").AsDictionary()->Count(), 0u);
    EXPECT_EQ(in->Value("s").StringValue(), "tail");

    // Decoding and encoding again gives the same bytes.
    EXPECT_EQ(toHex(BDictionary::Convert(back)), toHex(record));
}

TEST(BDictionary, SingleReadersTakeWholeRecordsAndIgnoreTheTag)
{
    // The reader for one kind trusts its caller for the tag: 00 00 is not the integer tag, yet the
    // four bytes after it are read as 80 00 00 00, the smallest 32-bit integer.
    EXPECT_EQ(BDictionary::ToInteger(*block(hex("00 00 80 00 00 00"))), INT32_MIN);
    // The double takes the eight bytes after the tag, and the trailing 99 is ignored.
    EXPECT_EQ(BDictionary::ToDouble(*block(hex("00 05 40 00 00 00 00 00 00 00 99"))), 2.0);
    // A non-zero byte such as 02 counts as true, and what follows it is ignored.
    EXPECT_EQ(BDictionary::ToBoolean(*block(hex("00 0B 02 00"))), true);
    EXPECT_EQ(BDictionary::ToColor(*block(hex("00 10 01 02 03 04"))), (Color{1, 2, 3}));
    EXPECT_EQ(BDictionary::ToString(*block(hex("00 08 FF FF FF FF"))).Bytes, "");
    EXPECT_EQ(BDictionary::ToDatetime(*block(hex("00 07") + "2011-06-10 14:23:05")), Date(2011, 6, 10, 14, 23, 5));
    EXPECT_EQ(BDictionary::ToMemoryBlock(*block(hex("00 47")))->Size(), 0u);
    EXPECT_TRUE(BDictionary::ToNil(*block("")).IsNull());
    // An empty path gives a null file instead of an item without a path.
    EXPECT_EQ(BDictionary::ToFolderItem(*block(hex("01 7D"))), nullptr);
    EXPECT_EQ(BDictionary::ToFolderItem(*block(hex("01 7D") + "relative")), nullptr) << "not a usable path";
    EXPECT_EQ(BDictionary::ToDictionary(*block(hex("00 5B 00 00 00")))->Count(), 0u) << "too short for an offset";
    EXPECT_TRUE(BDictionary::ToVariant(nullptr).IsNil());

    // Records too short for their kind, or a date that is no date, are refused rather than read past.
    const std::pair<uint16_t, std::string> shortRecords[] = {
        {2, hex("00 02 00 00 01")}, {5, hex("00 05 00 00 00 00 00 00 00")}, {7, hex("00 07") + "2011-06-10 14:23"},
        {7, hex("00 07") + "2011-02-30 14:23:05"}, {8, hex("00 08 FF FF FF")}, {11, hex("00 0B")},
        {16, hex("00 10 01 02")}, {91, hex("00 5B 00 00 00 FF")}, {0, hex("00")}, {0, ""},
    };
    // The integer has 5 of its 6 bytes, the double 9 of 10, the string 5 of the 6 it needs before
    // its text and the colour 4 of 5. The dictionary points to 255 in a record of 6 bytes, and the
    // last two entries are too short for a tag. The number in each pair serves only the failure
    // message.
    for (const auto& [tag, bytes] : shortRecords)
        EXPECT_THROW(BDictionary::ToVariant(block(bytes)), OutOfBoundsException) << "tag " << tag << " size " << bytes.size();
}

TEST(BDictionary, UnknownTagsReadBackAsTheRecordItself)
{
    // The block that comes back includes the tag, so a kind this reader does not know loses
    // nothing. The texts are in the form toHex prints and can be compared directly.
    for (const char* bytes : {"00 09 01 02 03", "12 34", "FF FF 00", "00 00 01"}) {
        const Variant v = BDictionary::ToVariant(block(hex(bytes)));
        ASSERT_TRUE(v.AsMemoryBlock()) << bytes;
        EXPECT_EQ(toHex(v.AsMemoryBlock()), bytes);
    }
}

TEST(BDictionary, ValuesWithoutARecordKindCannotBeWritten)
{
    const Variant noKind[] = {Variant(), int64_t{5}, 2.5f, Variant(VariantArray{int32_t{1}}),
                              Variant(std::make_shared<Pair>(int32_t{1}, int32_t{2}))};
    for (const auto& v : noKind) {
        // A null from VariantData means that no record exists for the value. Inside a dictionary
        // the same value makes the whole conversion throw, so no record with a gap is produced.
        EXPECT_EQ(BDictionary::VariantData(v), nullptr);
        EXPECT_THROW(BDictionary::Convert(dict({{"Eula", true}, {"bad", v}})), NilObjectException);
        EXPECT_THROW(BDictionary::Convert(dict({{v, true}})), NilObjectException) << "as a key";
    }

    // A dictionary that holds itself is refused instead of recursing forever.
    auto self = dict({{"a", int32_t{1}}});
    // The dictionary now owns a shared pointer to itself, and its count cannot reach zero until
    // the entry is removed below.
    self->SetValue("self", Variant(self));
    EXPECT_THROW(BDictionary::Convert(self), NilObjectException);
    self->Remove("self"); // break the cycle so the test does not leak
}

TEST(BDictionary, BytesAfterTheRecordBelongToItsLastValue)
{
    const std::string tail = "XYZ";
    // "v" is entered second so that it is the last value. No offset follows it, so its piece runs
    // to the end of the block and takes in the three bytes of the tail. Kinds of fixed size ignore
    // them, while a string, a byte block and a path grow by "XYZ".
    auto readLast = [&](const Variant& value) {
        const Block record = BDictionary::Convert(dict({{"first", int32_t{1}}, {"v", value}}));
        auto back = BDictionary::Convert(block(record->ToString() + tail));
        // ASSERT_TRUE cannot be used in a lambda that returns a value, so a failed decode is
        // recorded and an empty variant returned.
        EXPECT_TRUE(back);
        return back ? back->Value("v") : Variant();
    };
    EXPECT_EQ(readLast(int32_t{5}).Int32Value(), 5);
    EXPECT_EQ(readLast(2.5).DoubleValue(), 2.5);
    EXPECT_TRUE(readLast(true).BooleanValue());
    EXPECT_EQ(readLast(Color{1, 2, 3}).ColorValue(), (Color{1, 2, 3}));
    EXPECT_EQ(readLast(Date(2011, 6, 5, 9, 4, 5)).DateValue(), Date(2011, 6, 5, 9, 4, 5));
    EXPECT_EQ(readLast("ab").StringValue(), "abXYZ");
    EXPECT_EQ(readLast(Variant(block("ab"))).AsMemoryBlock()->ToString(), "abXYZ");
    EXPECT_EQ(readLast(Variant(std::make_shared<FolderItem>("/tmp/f"))).AsFolderItem()->NativePath(), "/tmp/fXYZ");
}

TEST(BDictionary, ScanFindsTheFirstRecordStart)
{
    const std::string eula = hex("00 5B 00 00 00 0A 00 00 00 14 00 08 08 00 01 00 45 75 6C 61 00 0B 01");
    struct Case { std::string data; int entries; }; // -1: no dictionary
    // A start is 00 5B followed by two zero bytes, or by fewer when the block ends there. 00 5B 01
    // 00 is passed over and the search goes on to the real record behind it. The start may lie at
    // an odd position, as in 07 00 5B. A tag with less than one whole offset after it is an empty
    // dictionary.
    const Case cases[] = {
        {eula, 1},
        {hex("FF 00 5B 01 00") + eula, 1},
        {"BPrefs" + hex("01 00 00") + eula, 1},
        {hex("00 5B"), 0},
        {hex("00 5C"), -1},
        {hex("00 5B 00"), 0},
        {hex("07 00 5B"), 0},
        {hex("5B 00 00"), -1},
        {hex("00"), -1},
        {"", -1},
        {hex("00 5B 00 00"), 0},
        {hex("00 5B 00 00 00"), 0},
        {hex("00 5B 00 01 00 00 00 0A"), -1},
        {std::string(100, 'x'), -1},
    };
    for (const auto& c : cases) {
        // -1 keeps "no dictionary found" apart from an empty dictionary, which has 0 entries.
        auto d = BDictionary::Convert(block(c.data));
        EXPECT_EQ(d ? static_cast<int>(d->Count()) : -1, c.entries) << toHex(block(c.data));
    }
    // A null block is an error of the caller and throws, unlike an empty block, which only holds
    // no dictionary.
    EXPECT_THROW(BDictionary::Convert(Block()), NilObjectException);

    // Odd entry counts drop the last key, a table length that is no multiple of 4 rounds down,
    // and a repeated key keeps the last value.
    auto odd = BDictionary::Convert(block(hex("00 5B 00 00 00 0E 00 00 00 15 00 00 00 18 00 08 FF FF FF FF 61 00 0B 01"
                                              " 00 08 FF FF FF FF 62")));
    // The first offset, 14, leaves 12 table bytes after the tag, which is three offsets: 14, 21
    // and 24. "a" and its value use two of them, and "b" at 24 has no value.
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->Count(), 1u);
    EXPECT_TRUE(odd->Value("a").BooleanValue());
    auto ragged = BDictionary::Convert(block(hex("00 5B 00 00 00 0B 00 00 00 12 EE 00 08 FF FF FF FF 61 00 0B 01")));
    // The first offset, 11, leaves 9 table bytes, which is two offsets (11 and 18). The EE left
    // over at position 10 is skipped.
    ASSERT_TRUE(ragged);
    EXPECT_TRUE(ragged->Value("a").BooleanValue());
    auto twice = BDictionary::Convert(block(hex("00 5B 00 00 00 12 00 00 00 19 00 00 00 1C 00 00 00 23"
                                                " 00 08 FF FF FF FF 61 00 0B 00 00 08 FF FF FF FF 61 00 0B 01")));
    // "a" is stored first with false (offsets 18 and 25) and then with true (28 and 35). The
    // second replaces the first, so one entry remains.
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->Count(), 1u);
    EXPECT_TRUE(twice->Value("a").BooleanValue());
}

TEST(BDictionary, LargeDictionariesAreMissedByTheScanButNotByTheReader)
{
    // 8,191 entries keep the first offset below 65,536; 8,192 do not.
    for (int n : {8191, 8192}) {
        auto d = std::make_shared<Dictionary>();
        for (int i = 0; i < n; ++i)
            d->SetValue(plain("k" + std::to_string(i)), true);
        const Block record = BDictionary::Convert(d);
        auto found = BDictionary::Convert(record);
        // The first offset is 2 + 8 * n: 65,530 for 8,191 entries and 65,538 for 8,192. The second
        // is written 00 01 00 02, and its 01 breaks the two zero bytes that the scan looks for.
        EXPECT_EQ(found != nullptr, n == 8191) << n;
        // ToDictionary does not scan, so it reads both sizes in full.
        EXPECT_EQ(BDictionary::ToDictionary(*record)->Count(), static_cast<size_t>(n));
    }
}

TEST(BDictionary, HostileRecordsReadAsNoDictionary)
{
    const std::string eula = hex("00 5B 00 00 00 0A 00 00 00 14 00 08 08 00 01 00 45 75 6C 61 00 0B 01");
    // Every truncation of a real record: the tag alone (and up to 3 stray bytes) is an empty
    // dictionary; anything cut inside the offsets or the entries is no dictionary at all.
    for (size_t n = 0; n < eula.size(); ++n) {
        auto d = BDictionary::Convert(block(eula.substr(0, n)));
        // With 6 bytes the first offset is complete but points to 10, past the end. With 22 bytes
        // the value is down to its tag, 00 0B, and one unreadable value refuses the whole
        // dictionary.
        const int expected = (n >= 2 && n <= 5) ? 0 : -1;
        EXPECT_EQ(d ? static_cast<int>(d->Count()) : -1, expected) << "cut at " << n;
    }

    const char* hostile[] = {
        "00 5B 00 00 00 00",                               // first offset 0
        "00 5B 00 00 00 01 00 08",                         // first offset 1
        "00 5B 00 00 FF FF",                               // first offset past the record
        "00 5B 00 00 00 06",                               // table fills the record: an empty piece
        "00 5B 00 00 00 0A 7F FF FF FF 00 0B 01",          // second offset huge
        "00 5B 00 00 00 0A FF FF FF FF 00 0B 01",          // second offset negative
        "00 5B 00 00 00 0A 00 00 00 00 00 0B 01 00 0B 01", // second offset back to the start
        "00 5B 00 00 00 0E 00 00 00 11 00 00 00 0E 00 0B 01 00 0B 01", // offsets decrease
        "00 5B 00 00 00 0A 00 00 00 0B 00 0B 01",          // a piece of one byte
        "00 5B 00 00 00 0A 00 00 00 0A 00 0B 01",          // a piece of no bytes
        "00 5B 00 00 00 0A 00 00 00 0D 00 0B 01 00 02 00", // a short integer
        "00 5B 00 00 00 0A 00 00 00 0D 00 0B 01 00 5B 00 00 00 FF", // a broken nested record
    };
    // All of these begin with a start that the scan accepts, so it is the reader that refuses
    // them. The answer is null, where ToVariant throws for a broken record given to it directly.
    for (const char* h : hostile)
        EXPECT_EQ(BDictionary::Convert(block(hex(h))), nullptr) << h;
}

TEST(BDictionary, NestingIsCapped)
{
    // Without an inner value, wrap gives a 17-byte prefix whose value offset points just past
    // itself. Each further prefix therefore becomes the value of the one before, and the integer
    // record closes the innermost. `levels` is the number of dictionaries, and 20,000 of them make
    // a block of 340,006 bytes without any recursion here.
    auto build = [](int levels) {
        // Offsets count from each dictionary's own start, so every level has the same prefix.
        std::string record;
        for (int i = 0; i < levels; ++i)
            record += wrap("");
        return record + hex("00 02 00 00 00 01");
    };
    // Counts dictionaries by following "k" inwards. The walk ends at the integer, which is not a
    // dictionary and gives null.
    auto depth = [](std::shared_ptr<Dictionary> d) {
        int n = 0;
        while (d) {
            ++n;
            d = d->Lookup("k", Variant()).AsDictionary();
        }
        return n;
    };
    auto atLimit = BDictionary::Convert(block(build(BDictionary::kMaxNesting)));
    ASSERT_TRUE(atLimit);
    EXPECT_EQ(depth(atLimit), BDictionary::kMaxNesting);
    EXPECT_EQ(BDictionary::Convert(block(build(BDictionary::kMaxNesting + 1))), nullptr);
    EXPECT_EQ(BDictionary::Convert(block(build(20000))), nullptr) << "must not exhaust the stack";

    // The writer refuses what the reader would refuse.
    EXPECT_NO_THROW(BDictionary::Convert(atLimit));
    // One more dictionary around a value already at the limit makes kMaxNesting + 1 levels.
    auto deeper = dict({{"k", Variant(atLimit)}});
    EXPECT_THROW(BDictionary::Convert(deeper), NilObjectException);
}

TEST(BDictionary, RandomBytesNeverCrashAndDecodeStably)
{
    // A fixed seed gives the same 3,000 inputs in each run, so a failure can be repeated.
    std::mt19937 rng(20110610);
    const std::string eula = hex("00 5B 00 00 00 0A 00 00 00 14 00 08 08 00 01 00 45 75 6C 61 00 0B 01");
    int found = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string data(rng() % 300, '\0');
        // About a quarter of the bytes are drawn from 0 to 3, which makes zero bytes and small
        // offsets far more common than in even noise.
        for (char& c : data)
            c = static_cast<char>(rng() % 4 == 0 ? rng() % 4 : rng());
        // Empty data is left out because the insert position is taken modulo its size.
        if (round % 3 == 0 && !data.empty()) {
            // Plant a record start, or a real record with bytes flipped, to get past the scan.
            std::string planted = round % 2 ? hex("00 5B 00 00") : eula;
            // Even rounds flip exactly one bit of the real record, so most of its structure
            // survives and the damage reaches the reader. Odd rounds plant the bare start
            // unchanged.
            if (round % 2 == 0)
                planted[rng() % planted.size()] ^= static_cast<char>(1 << (rng() % 8));
            data.insert(rng() % data.size(), planted);
        }
        auto d = BDictionary::Convert(block(data));
        if (!d)
            continue;
        ++found;
        // Whatever was read can be written, and reads back to the same bytes.
        const Block once = BDictionary::Convert(d);
        auto again = BDictionary::Convert(once);
        ASSERT_TRUE(again) << toHex(block(data));
        // The comparison is with the first rewrite, not with `data`, which may hold stray bytes, a
        // key without a value or a repeated key that the writer does not reproduce.
        EXPECT_EQ(toHex(BDictionary::Convert(again)), toHex(once)) << toHex(block(data));
    }
    // Guards the test itself: if hardly any input decoded, the checks in the loop would pass
    // without testing anything.
    EXPECT_GT(found, 50);
}

TEST(BDictionary, JoinKeepsTheFirstPartsByteOrder)
{
    // The first part is given an order different from that of the last, so the two results below
    // show which part decides. The empty block in the middle adds no bytes.
    auto a = block("ab");
    a->LittleEndian = false;
    auto b = block("");
    auto c = block("cde");
    const Block joined = BDictionary::JoinMemoryBlocks({a, b, c});
    EXPECT_EQ(joined->ToString(), "abcde");
    EXPECT_FALSE(joined->LittleEndian);
    EXPECT_TRUE(BDictionary::JoinMemoryBlocks({c, a})->LittleEndian);
    // Without parts there is no order to copy, and the result is an empty block. A null part
    // throws instead of being left out.
    EXPECT_EQ(BDictionary::JoinMemoryBlocks({})->Size(), 0u);
    EXPECT_THROW(BDictionary::JoinMemoryBlocks({a, nullptr}), NilObjectException);
}

TEST(BDictionary, CipherGivesBackExactlyThePlainBytes)
{
    const std::string key = "0123456789abcdefghijklmnop";
    // The lengths lie around the 8-byte block of the cipher, at 7, 8, 9 and 23, as well as at
    // zero. Padding has to come off exactly for these to come back unchanged.
    for (size_t len : {0u, 1u, 2u, 7u, 8u, 9u, 23u, 64u}) {
        std::string data(len, '\0');
        // The step of 37 is odd, so the bytes do not repeat within 64. The first is zero, which
        // shows that the data is not cut at a zero byte.
        for (size_t i = 0; i < len; ++i)
            data[i] = static_cast<char>(i * 37);
        const Block cipher = BDictionary::Encrypt(*block(data), key);
        ASSERT_TRUE(cipher);
        EXPECT_GT(cipher->Size(), data.size());
        const Block back = BDictionary::Decrypt(*cipher, key);
        ASSERT_TRUE(back) << len;
        EXPECT_EQ(back->ToString(), data) << len;
    }
    const Block cipher = BDictionary::Encrypt(*block("00 5B secret"), key);
    const Block wrong = BDictionary::Decrypt(*cipher, "another key of some length");
    // Padding can look valid by chance under a wrong key. A null result or other bytes are
    // therefore both accepted, but not the plain text.
    EXPECT_TRUE(!wrong || wrong->ToString() != "00 5B secret");
    // This text is 17 bytes, which is no whole number of 8-byte blocks.
    EXPECT_EQ(BDictionary::Decrypt(*block("not a cipher text"), key), nullptr);
    EXPECT_EQ(BDictionary::Decrypt(*block(""), key), nullptr);
}

TEST(BDictionary, MatchesRecordsBuiltByAnotherTool)
{
    // The layout built with Python's struct module, from the format alone.
    const auto py = corvane::test::RunPythonCode(R"PY(
import struct
def s(t, enc=0x08000100): return struct.pack('>hi', 8, enc) + t.encode()
def d(entries):
    off, table, body = 2 + 8 * len(entries), b'', b''
    for k, v in entries:
        table += struct.pack('>i', off); off += len(k)
        table += struct.pack('>i', off); off += len(v)
        body += k + v
    return struct.pack('>H', 91) + table + body
inner = d([(s('k'), struct.pack('>h?', 11, True))])
print(d([(s('i'), struct.pack('>hi', 2, -5)), (s('d'), struct.pack('>hd', 5, 2.5)),
         (s('t'), struct.pack('>h', 7) + b'2011-06-10 14:23:05'), (s('s', -1), s('text', -1)),
         (s('c'), struct.pack('>hBBB', 16, 1, 2, 3)), (s('n'), struct.pack('>h', 51)),
         (s('m'), struct.pack('>h', 71) + bytes([0, 255])), (s('f'), struct.pack('>h', 381) + b'/tmp/x'),
         (s('nested'), inner), (struct.pack('>hi', 2, 7), s('last'))]).hex())
)PY");
    ASSERT_EQ(py.ExitCode, 0) << py.Stderr;
    std::string bytes;
    // The bound leaves out the newline that print adds after the last pair.
    for (size_t i = 0; i + 1 < py.Stdout.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(py.Stdout.substr(i, 2), nullptr, 16)));

    // The entries repeat the script's in the same order, since order decides the bytes. plain()
    // stands for the strings that the script packs with encoding -1.
    auto d = dict({
        {"i", int32_t{-5}}, {"d", 2.5}, {"t", Date(2011, 6, 10, 14, 23, 5)}, {plain("s"), plain("text")},
        {"c", Color{1, 2, 3}}, {"n", Variant::NilObject()}, {"m", Variant(block(hex("00 FF")))},
        {"f", Variant(std::make_shared<FolderItem>("/tmp/x"))}, {"nested", Variant(dict({{"k", true}}))},
        {int32_t{7}, "last"},
    });
    // Writer and reader are each checked against the outside bytes; a round trip alone would miss
    // a mistake that both of them share.
    EXPECT_EQ(toHex(BDictionary::Convert(d)), toHex(block(bytes)));
    auto back = BDictionary::Convert(block(bytes));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Count(), 10u);
    EXPECT_EQ(back->Value("t").DateValue(), Date(2011, 6, 10, 14, 23, 5));
    EXPECT_TRUE(back->Value("nested").AsDictionary()->Value("k").BooleanValue());
    EXPECT_EQ(back->Value(int32_t{7}).StringValue(), "last");
}

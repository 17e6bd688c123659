/*
 * Encodes variants as tagged big-endian records and decodes them again, with mutual recursion in
 * both directions. writeVariant picks a writer by type and gives dictionaries to writeDictionary,
 * which calls it back for each key and value; readVariant and readDictionary mirror this on spans
 * that view the caller's bytes. Depth travels as an argument and grows by one per dictionary, so
 * both directions stop at the same limit. The public functions wrap these internals and set the
 * starting depth. Convert, Encrypt and Decrypt work on whole blocks around that core.
 */
#include "frame/BDictionary.h"

#include "platform/Crypto.h"
#include "platform/Exceptions.h"
#include "platform/Yield.h"

#include <bit>
#include <cstring>
#include <limits>
#include <span>
#include <string>

namespace BDictionary {

namespace {

using Bytes = std::span<const uint8_t>;

// A view, not a copy: the block must outlive the span and everything cut from it.
Bytes bytesOf(const platform::MemoryBlock& block) { return Bytes(block.Data(), block.Size()); }

[[noreturn]] void malformed(const char* what)
{
    throw platform::OutOfBoundsException(std::string("Malformed value record: ") + what);
}

// Big-endian reads whatever the host or the block says; a read past the record is malformed data.
uint16_t be16(Bytes b, size_t at)
{
    // The size test comes first because size() - 2 would wrap for shorter spans; comparing `at`
    // with the difference, not at + 2 with the size, keeps a huge offset from wrapping.
    if (b.size() < 2 || at > b.size() - 2)
        malformed("record too short");
    return static_cast<uint16_t>((b[at] << 8) | b[at + 1]);
}

uint32_t be32(Bytes b, size_t at)
{
    if (b.size() < 4 || at > b.size() - 4)
        malformed("record too short");
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

void need(Bytes b, size_t size)
{
    if (b.size() < size)
        malformed("record too short");
}

// `from` must not exceed b.size(), or the length wraps; callers establish that first through be32,
// need or a size test of their own.
std::string payload(Bytes b, size_t from) { return std::string(reinterpret_cast<const char*>(b.data()) + from, b.size() - from); }

Block newRecord(size_t size, uint16_t tag)
{
    auto block = std::make_shared<platform::MemoryBlock>(size);
    // Set before the tag is stored, so that it and every later number go in big-endian, as be16
    // and be32 expect.
    block->LittleEndian = false;
    block->SetUInt16Value(0, tag);
    return block;
}

Block newBlock(std::string_view bytes, bool littleEndian)
{
    auto block = std::make_shared<platform::MemoryBlock>(bytes);
    block->LittleEndian = littleEndian;
    return block;
}

platform::Variant readVariant(Bytes record, int depth);
Block writeVariant(const platform::Variant& value, int depth);

std::shared_ptr<platform::Dictionary> readDictionary(Bytes record, int depth)
{
    if (depth > kMaxNesting)
        malformed("dictionaries nested too deeply");
    auto dict = std::make_shared<platform::Dictionary>();
    // Too short for a first offset: nothing but the tag (and stray bytes) is there.
    if (record.size() < 6)
        return dict;

    const uint32_t first = be32(record, 2);
    // The first offset doubles as the table's end. Keeping it inside the record also bounds count
    // to a quarter of the record's size, so damaged data cannot make the reserve below huge.
    if (first < 2 || first > record.size())
        malformed("offset table outside the record");
    // Counts pieces, not entries: one entry has a first offset of 10, and (10 - 2) / 4 = 2, its
    // key and its value. A remainder of the division is ignored.
    const size_t count = (first - 2) / 4;

    // Check the whole table before decoding anything: every piece must lie inside the record and
    // start where the one before ends or later, so pieces never overlap or run backwards.
    std::vector<size_t> offsets;
    offsets.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t at = be32(record, 2 + 4 * i);
        // Equal neighbours pass, but the empty piece between them has no tag, so be16 rejects it
        // during decoding.
        if (at < first || at > record.size() || (i > 0 && at < offsets.back()))
            malformed("offset outside the record or decreasing");
        offsets.push_back(at);
    }

    platform::Variant key;
    for (size_t i = 0; i < count; ++i) {
        // No length is stored, so a piece ends where the next begins and the last one takes the
        // rest of the record.
        const size_t end = i + 1 < count ? offsets[i + 1] : record.size();
        platform::Variant piece = readVariant(record.subspan(offsets[i], end - offsets[i]), depth);
        // Even pieces are keys, odd ones values. With an odd count the last key is still decoded,
        // and can still raise, but is then dropped.
        if (i % 2 == 0)
            key = std::move(piece);
        else
            dict->SetValue(key, std::move(piece));
        platform::yieldPoint();
    }
    return dict;
}

int32_t readInteger(Bytes record) { return static_cast<int32_t>(be32(record, 2)); }

double readDouble(Bytes record)
{
    // Two tag bytes and eight of payload, gathered high byte first so that the host's byte order
    // plays no part: 3F F0 and six zero bytes give 1.0.
    need(record, 10);
    uint64_t bits = 0;
    for (size_t i = 2; i < 10; ++i)
        bits = (bits << 8) | record[i];
    return std::bit_cast<double>(bits);
}

platform::Date readDate(Bytes record)
{
    need(record, 21);
    // Cut to the tag and 19 characters, so that stray bytes after the date never reach the parser.
    auto date = platform::Date::FromSQLDateTime(payload(record.first(21), 2));
    if (!date)
        malformed("not a date");
    return *date;
}

platform::TaggedString readString(Bytes record)
{
    // This read also proves that six bytes are there, which the payload call below relies on;
    // exactly six give an empty string.
    const int32_t code = static_cast<int32_t>(be32(record, 2));
    platform::TaggedString s{payload(record, 6), std::nullopt};
    if (code != -1)
        s.Encoding = code;
    return s;
}

bool readBoolean(Bytes record)
{
    need(record, 3);
    return record[2] != 0;
}

platform::Color readColor(Bytes record)
{
    need(record, 5);
    return platform::Color{record[2], record[3], record[4]};
}

// The record does not store the original block's byte order, so the result is marked little-endian
// whatever was written; the bytes themselves are unchanged.
Block readMemoryBlock(Bytes record)
{
    need(record, 2);
    return newBlock(payload(record, 2), true);
}

std::shared_ptr<platform::FolderItem> readFolderItem(Bytes record)
{
    if (record.size() <= 2)
        return nullptr;
    // Text that names no usable absolute path reads as no file reference.
    auto item = platform::FolderItem::FromSaveInfo(payload(record, 2));
    return item ? std::make_shared<platform::FolderItem>(*item) : nullptr;
}

platform::Variant readVariant(Bytes record, int depth)
{
    // be16 raises for a record under two bytes. The readers still check their own lengths, as the
    // public To functions call them without passing through here.
    switch (be16(record, 0)) {
    case kTagInteger: return readInteger(record);
    case kTagDouble: return readDouble(record);
    case kTagDate: return readDate(record);
    case kTagString: return readString(record);
    case kTagBoolean: return readBoolean(record);
    case kTagColor: return readColor(record);
    case kTagNil: return platform::Variant::NilObject();
    case kTagMemoryBlock: return readMemoryBlock(record);
    case kTagDictionary: return readDictionary(record, depth + 1);
    case kTagFolderItem: return readFolderItem(record);
    default:
        // Tag 9 and tags of no kind: the record itself, tag and all.
        return newBlock(payload(record, 0), false);
    }
}

Block writeDictionary(const platform::Dictionary& dict, int depth)
{
    if (depth > kMaxNesting)
        throw platform::NilObjectException("Dictionary nested too deeply (or contains itself)");
    const size_t n = dict.Count();
    // The tag plus two 4-byte offsets per entry. One entry with an integer key and a boolean value
    // has a 10-byte header, offsets 10 and 16, and 19 bytes in all.
    const size_t headerSize = 2 + 8 * n;
    Block header = newRecord(headerSize, kTagDictionary);
    std::vector<Block> parts;
    parts.reserve(2 * n + 1);
    // The list shares the header block, so offsets stored in it later are present when the parts
    // are joined.
    parts.push_back(header);

    // 64 bits wide, so that the sum can pass the Int32 limit and be caught before the cast.
    uint64_t running = headerSize;
    auto place = [&](const platform::Variant& v, size_t slot) {
        Block record = writeVariant(v, depth);
        if (!record)
            throw platform::NilObjectException("A dictionary entry has no record kind");
        // Offsets are Int32: a record that does not fit cannot be written correctly.
        if (running > uint64_t(std::numeric_limits<int32_t>::max()))
            throw platform::NilObjectException("Dictionary record too large");
        header->SetInt32Value(slot, static_cast<int32_t>(running));
        running += record->Size();
        parts.push_back(std::move(record));
    };
    for (size_t i = 0; i < n; ++i) {
        // Slots advance by 8 per entry: the second entry's offsets sit at 10 and 14. Key before
        // value is the order readDictionary depends on.
        place(dict.Key(i), 2 + 8 * i);
        place(dict.ValueAt(i), 6 + 8 * i);
        platform::yieldPoint();
    }
    return JoinMemoryBlocks(parts);
}

Block writeVariant(const platform::Variant& value, int depth)
{
    using T = platform::Variant::Type;
    switch (value.type()) {
    case T::Boolean: return BooleanData(value.BooleanValue());
    case T::Color: return ColorData(*value.ColorValue());
    case T::Date: return DatetimeData(*value.DateValue());
    case T::Double: return DoubleData(value.DoubleValue());
    case T::Int32: return IntegerData(value.Int32Value());
    case T::String: return StringData(*value.TaggedStringValue());
    case T::Object:
        // Tested before the class checks, so a null object becomes the nil record whatever its
        // class.
        if (value.IsNull())
            return NilData(value);
        if (auto d = value.AsDictionary())
            return writeDictionary(*d, depth + 1);
        if (auto m = value.AsMemoryBlock())
            return MemoryBlockData(*m);
        if (auto f = value.AsFolderItem())
            return FolderItemData(f);
        // Null means "no record kind": place turns it into an exception, while VariantData passes
        // it to its caller.
        return nullptr;
    default: return nullptr;
    }
}

} // namespace

Block IntegerData(int32_t value)
{
    Block b = newRecord(6, kTagInteger);
    b->SetInt32Value(2, value);
    return b;
}

int32_t ToInteger(const platform::MemoryBlock& record) { return readInteger(bytesOf(record)); }

Block DoubleData(double value)
{
    Block b = newRecord(10, kTagDouble);
    b->SetDoubleValue(2, value);
    return b;
}

double ToDouble(const platform::MemoryBlock& record) { return readDouble(bytesOf(record)); }

Block DatetimeData(const platform::Date& value)
{
    Block b = newRecord(21, kTagDate);
    const std::string text = value.SQLDateTime();
    // Keeps the text within the 19 bytes that the fixed 21-byte record has for it.
    b->SetStringValue(2, std::string_view(text).substr(0, 19));
    return b;
}

platform::Date ToDatetime(const platform::MemoryBlock& record) { return readDate(bytesOf(record)); }

Block StringData(const platform::TaggedString& value)
{
    Block b = newRecord(6 + value.Bytes.size(), kTagString);
    // -1 stands for "no encoding", so a label whose code really is -1 would read back as none.
    b->SetInt32Value(2, value.Encoding.value_or(-1));
    b->SetStringValue(6, value.Bytes);
    return b;
}

platform::TaggedString ToString(const platform::MemoryBlock& record) { return readString(bytesOf(record)); }

Block BooleanData(bool value)
{
    Block b = newRecord(3, kTagBoolean);
    b->SetByte(2, value ? 1 : 0);
    return b;
}

bool ToBoolean(const platform::MemoryBlock& record) { return readBoolean(bytesOf(record)); }

Block ColorData(platform::Color value)
{
    Block b = newRecord(5, kTagColor);
    b->SetByte(2, value.Red);
    b->SetByte(3, value.Green);
    b->SetByte(4, value.Blue);
    return b;
}

platform::Color ToColor(const platform::MemoryBlock& record) { return readColor(bytesOf(record)); }

Block NilData(const platform::Variant&) { return newRecord(2, kTagNil); }

platform::Variant ToNil(const platform::MemoryBlock&) { return platform::Variant::NilObject(); }

Block MemoryBlockData(const platform::MemoryBlock& value)
{
    Block b = newRecord(2 + value.Size(), kTagMemoryBlock);
    b->CopyBytes(value, 0, value.Size(), 2);
    return b;
}

Block ToMemoryBlock(const platform::MemoryBlock& record) { return readMemoryBlock(bytesOf(record)); }

Block DictionaryData(const platform::Dictionary& value) { return writeDictionary(value, 1); }

std::shared_ptr<platform::Dictionary> ToDictionary(const platform::MemoryBlock& record)
{
    return readDictionary(bytesOf(record), 1);
}

Block FolderItemData(const std::shared_ptr<platform::FolderItem>& value)
{
    // A null reference and empty save information both give the bare tag, which readFolderItem
    // turns into null.
    const std::string info = value ? value->SaveInfo() : std::string();
    Block b = newRecord(2 + info.size(), kTagFolderItem);
    b->SetStringValue(2, info);
    return b;
}

std::shared_ptr<platform::FolderItem> ToFolderItem(const platform::MemoryBlock& record)
{
    return readFolderItem(bytesOf(record));
}

// Starts at 0 because writeVariant adds one on meeting a dictionary; DictionaryData enters one
// level further in and passes 1. Either way the outermost counts as 1.
Block VariantData(const platform::Variant& value) { return writeVariant(value, 0); }

platform::Variant ToVariant(const Block& record)
{
    if (!record)
        return platform::Variant();
    return readVariant(bytesOf(*record), 0);
}

// The first pass checks and sums the parts, so a nil one raises before anything is allocated; the
// second copies. Part sizes must stay the same between them, even though yieldPoint may let
// another thread run.
Block JoinMemoryBlocks(const std::vector<Block>& parts)
{
    size_t total = 0;
    for (const Block& part : parts) {
        if (!part)
            throw platform::NilObjectException("JoinMemoryBlocks: nil part");
        total += part->Size();
        platform::yieldPoint();
    }
    auto joined = std::make_shared<platform::MemoryBlock>(total);
    if (!parts.empty())
        joined->LittleEndian = parts.front()->LittleEndian;
    size_t at = 0;
    for (const Block& part : parts) {
        // memcpy must not be given a null pointer even for zero bytes, so empty parts are skipped.
        if (part->Size())
            std::memcpy(joined->Data() + at, part->Data(), part->Size());
        at += part->Size();
        platform::yieldPoint();
    }
    return joined;
}

Block Convert(const std::shared_ptr<platform::Dictionary>& dictionary)
{
    // The nil record holds tag 51, so the reading Convert finds no dictionary in it and returns
    // null again.
    if (!dictionary)
        return NilData(platform::Variant::NilObject());
    return DictionaryData(*dictionary);
}

std::shared_ptr<platform::Dictionary> Convert(const Block& data)
{
    if (!data)
        throw platform::NilObjectException("Convert: nil data");
    const Bytes d = bytesOf(*data);
    try {
        if (d.size() >= 4) {
            for (size_t p = 0; p + 4 <= d.size(); ++p) {
                platform::yieldPoint();
                // Tag 91 and the high half of the first offset. As that offset is 2 + 8n, the
                // pattern covers up to 8,191 entries. The first match decides: if it proves
                // malformed, the scan does not go on.
                if (d[p] == 0x00 && d[p + 1] == 0x5B && d[p + 2] == 0x00 && d[p + 3] == 0x00)
                    return readDictionary(d.subspan(p), 1);
            }
            return nullptr;
        }
        // An empty dictionary is written as the bare two-byte tag, too short for the scan above.
        // With three bytes the tag may start at either position.
        if ((d.size() == 3 && (be16(d, 0) == kTagDictionary || be16(d, 1) == kTagDictionary))
            || (d.size() == 2 && be16(d, 0) == kTagDictionary))
            return std::make_shared<platform::Dictionary>();
        return nullptr;
    } catch (const platform::RuntimeException&) {
        // Malformed data holds no dictionary.
        return nullptr;
    }
}

Block Encrypt(const platform::MemoryBlock& data, std::string_view key)
{
    const std::string cipher = platform::BlowfishEncrypt(key, std::string_view(reinterpret_cast<const char*>(data.Data()), data.Size()));
    // Empty cipher text is taken as failure.
    if (cipher.empty())
        return nullptr;
    return newBlock(cipher, false);
}

Block Decrypt(const platform::MemoryBlock& data, std::string_view key)
{
    auto plain = platform::BlowfishDecrypt(key, std::string_view(reinterpret_cast<const char*>(data.Data()), data.Size()));
    // Failure is a missing value here, so plain text of zero length still comes back as an empty
    // block.
    if (!plain)
        return nullptr;
    return newBlock(*plain, false);
}

} // namespace BDictionary

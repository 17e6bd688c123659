#pragma once
// The tagged value encoding of the preferences file: a dictionary of values becomes one
// self-describing big-endian byte record and back, and a byte block is wrapped in the file's cipher.
//
// Every record starts with a UInt16 tag naming the kind of value. A dictionary record is the tag,
// a table of Int32 offsets (key 0, value 0, key 1, ...; counted from the record's start) and the
// key and value records back to back. There is no magic number, length or entry count: the reader
// works the entry count out of the first offset and finds the record in whole data by scanning for
// its first four bytes.
//
// The module holds no state. Its loops call platform::yieldPoint() once per pass. Every block that
// a function here returns is new and belongs to the caller; blocks it makes are big-endian
// (LittleEndian = false). Readers never read outside the record they are handed: a record that does
// not hold a valid value of its kind raises platform::OutOfBoundsException (Convert turns that into
// "no dictionary").

#include "platform/Color.h"
#include "platform/Date.h"
#include "platform/Dictionary.h"
#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"
#include "platform/Variant.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace BDictionary {

using Block = std::shared_ptr<platform::MemoryBlock>;

// Record tags. The scalar kinds use the runtime's variant type codes.
inline constexpr uint16_t kTagInteger = 2;
inline constexpr uint16_t kTagDouble = 5;
inline constexpr uint16_t kTagDate = 7;
inline constexpr uint16_t kTagString = 8;
/// Objects in general: never written; read back as a raw block like any unknown tag.
inline constexpr uint16_t kTagObject = 9;
inline constexpr uint16_t kTagBoolean = 11;
inline constexpr uint16_t kTagColor = 16;
inline constexpr uint16_t kTagNil = 51;
inline constexpr uint16_t kTagMemoryBlock = 71;
inline constexpr uint16_t kTagDictionary = 91;
inline constexpr uint16_t kTagFolderItem = 381;

/// Dictionaries nest at most this deep (the outermost counts as 1). Deeper data, or a dictionary
/// that contains itself, can be neither written nor read.
inline constexpr int kMaxNesting = 64;

// Writers (value to record) and readers (whole record, tag included, to value). Readers do not
// check the tag: the caller has dispatched on it. Fixed-size readers ignore bytes after their
// payload; the string, byte-block and file-reference readers take everything to the end.

Block IntegerData(int32_t value);
int32_t ToInteger(const platform::MemoryBlock& record);

Block DoubleData(double value);
double ToDouble(const platform::MemoryBlock& record);

/// The date's SQL date-time text, "YYYY-MM-DD HH:MM:SS".
Block DatetimeData(const platform::Date& value);
platform::Date ToDatetime(const platform::MemoryBlock& record);

/// The encoding code (-1 for none) and the bytes, unconverted.
Block StringData(const platform::TaggedString& value);
/// Labels the bytes with the stored code, without converting them; -1 gives no label.
platform::TaggedString ToString(const platform::MemoryBlock& record);

Block BooleanData(bool value);
bool ToBoolean(const platform::MemoryBlock& record);

Block ColorData(platform::Color value);
platform::Color ToColor(const platform::MemoryBlock& record);

/// The bare tag; the value is not looked at.
Block NilData(const platform::Variant& value);
/// Always a null object.
platform::Variant ToNil(const platform::MemoryBlock& record);

Block MemoryBlockData(const platform::MemoryBlock& value);
Block ToMemoryBlock(const platform::MemoryBlock& record);

/// NilObjectException when a value (or key) has no record kind, or the nesting is too deep; the
/// failure comes before anything is joined.
Block DictionaryData(const platform::Dictionary& value);
/// An empty dictionary for a record of fewer than 6 bytes (too short for an offset table).
std::shared_ptr<platform::Dictionary> ToDictionary(const platform::MemoryBlock& record);

/// The file's save information; a nil file reference gives the bare tag.
Block FolderItemData(const std::shared_ptr<platform::FolderItem>& value);
/// Nil for a record of two bytes or fewer, or when the stored text names no usable path.
std::shared_ptr<platform::FolderItem> ToFolderItem(const platform::MemoryBlock& record);

/// The record of any value; nil when the value has no kind here (an empty variant, a 64-bit
/// integer, a single, an array, an object of another class). A null object gives the nil record.
Block VariantData(const platform::Variant& value);
/// The value of any record. A nil block gives an empty variant; tag 9 and unknown tags give the
/// record itself as a byte block.
platform::Variant ToVariant(const Block& record);

/// The parts' bytes back to back in one block with the first part's byte order.
/// NilObjectException for a nil part.
Block JoinMemoryBlocks(const std::vector<Block>& parts);

/// The dictionary record of a dictionary; for a nil dictionary, the nil record. Raises like
/// DictionaryData.
Block Convert(const std::shared_ptr<platform::Dictionary>& dictionary);
/// Finds the first 00 5B 00 00 in the data (tag 91 and a first offset below 65,536) and decodes
/// the dictionary record from there to the end of the data, so bytes after the record become part
/// of its last value. Nil when there is no such record or it is malformed. Two or three bytes
/// holding tag 91 give an empty dictionary. NilObjectException for a nil block.
std::shared_ptr<platform::Dictionary> Convert(const Block& data);

/// Cipher text of the block under the key; nil when the key is unusable for the cipher.
Block Encrypt(const platform::MemoryBlock& data, std::string_view key);
/// Exactly the plain bytes; nil when the data does not decrypt under the key.
Block Decrypt(const platform::MemoryBlock& data, std::string_view key);

} // namespace BDictionary

#pragma once
// Byte strings for fast, copy-free scanning of big files. An ElfData is an immutable view of shared
// bytes: cutting a range or a field gives another view of the same bytes, never a copy.
// Positions count from 1; 0 means "not found"; kEnd as a finish stands for the end of the data.
// Every operation clips its positions to the data, so no call ever reads outside it.

#include "platform/FolderItem.h"
#include "platform/ReadOnceFile.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class ElfDataFields;

class ElfData {
public:
    static constexpr int32_t kEnd = 2147483647;
    /// The longest byte string: positions must fit an Int32 with kEnd left over.
    static constexpr int32_t kMaxLength = kEnd - 1;

    ElfData() = default;
    /// A copy of the bytes (texts longer than kMaxLength are cut).
    ElfData(std::string_view bytes);
    ElfData(const char* bytes)
        : ElfData(std::string_view(bytes))
    {
    }
    ElfData(const std::string& bytes)
        : ElfData(std::string_view(bytes))
    {
    }
    /// Takes the bytes over without copying them.
    ElfData(std::string&& bytes);

    /// All bytes of a file; none when it cannot be read or is longer than kMaxLength.
    /// With `readOnce`, a big file (8 MB or more) is read in the order its bytes are used, and the
    /// field iterator gives the memory of fields that it has passed back to the system (read
    /// again should anything go back to them): for a reader that goes front to back, so that a
    /// big file and what is built from it are not held in memory at the same time. The bytes are
    /// the file's as it was opened; should it be cut short meanwhile, the missing ones read as 0.
    /// A read that fails on the way (an I/O error) gives 0 too, and ReadFailed tells of it.
    static std::optional<ElfData> FromFile(const FolderItem& file, bool readOnce = false);
    /// Whether a read of the read-once file under this byte string has failed so far; a reader
    /// asks once it is done, since the bytes that failed read as 0.
    bool ReadFailed() const noexcept;

    int32_t Length() const noexcept { return mLength; }
    /// All the bytes (of a read-once file: read in first).
    std::string_view View() const noexcept
    {
        // The length is never negative; through uint32_t the compiler knows that too.
        const auto length = static_cast<size_t>(static_cast<uint32_t>(mLength));
        if (length > 0 && !Present(0, length))
            Fill(0, length);
        return { mData, length };
    }
    /// The byte at a position; 0 outside the data.
    uint8_t Byte(int32_t pos) const noexcept;

    /// First occurrence of `find` that begins at or after `start` and ends at or before `finish`
    /// (kEnd: the end of the data); 0 when there is none or `find` is empty.
    int32_t InStr(int32_t start, int32_t finish, std::string_view find) const noexcept;
    /// First byte of that value at or after `start` (forward) or last at or before `finish`
    /// (backward), within start..finish; 0 when there is none.
    int32_t InByte(int32_t start, int32_t finish, uint8_t byte, bool forward = true) const noexcept;
    /// First position in start..finish whose byte is not white space (blank, tab, CR, LF); 0 when none.
    int32_t OutWhite(int32_t start, int32_t finish) const noexcept;
    /// Last position in start..finish whose byte is not white space; 0 when none.
    int32_t OutRevWhite(int32_t start, int32_t finish) const noexcept;

    /// Whether `bytes` stand at `pos` (all of them within the data).
    bool BytesAt(int32_t pos, std::string_view bytes) const noexcept;

    /// The bytes from `start` up to, not including, `finish` (a view).
    ElfData Range(int32_t start, int32_t finish) const;
    /// `count` bytes from `start` (a view).
    ElfData Mid(int32_t start, int32_t count) const;
    std::string ToString(int32_t start, int32_t length) const;
    std::string ToString() const { return std::string(View()); }
    /// The decimal integer written in the bytes startPos..endPos: optional blanks and sign, then
    /// digits up to the first other byte. No digits give 0; values beyond the Int32 range saturate.
    int32_t TextInteger(int32_t startPos, int32_t endPos) const noexcept;

    /// Walks the fields between separators (see ElfDataFields).
    ElfDataFields Fields(std::string_view separator) const;

    friend bool operator==(const ElfData& a, const ElfData& b) noexcept { return a.View() == b.View(); }

private:
    friend class ElfDataFields;
    struct Storage;
    /// What of a read-once file is in memory.
    using Extent = ReadOnceFile::Extent;
    ElfData(std::shared_ptr<const Storage> storage, const Extent* extent, const char* data, int32_t length) noexcept
        : mStorage(std::move(storage))
        , mExtent(extent)
        , mData(data)
        , mLength(length)
    {
    }
    /// Makes this view `whole.Range(start, finish)`; where both share the storage already, without
    /// touching its count (a field walk re-points its current field once per field).
    void PointAt(const ElfData& whole, int32_t start, int32_t finish);
    /// Gives back the memory of whole pages before `end` when the storage allows it.
    void ReleaseBefore(const char* end) const noexcept;
    /// Whether the bytes [from, to) of the data are in memory; always but for a read-once file.
    bool Present(size_t from, size_t to) const noexcept
    {
        return !mExtent || (mData + to <= mExtent->Loaded && mData + from >= mExtent->Released);
    }
    /// Reads the bytes [from, to) of a read-once file into memory.
    void Fill(size_t from, size_t to) const noexcept;
    /// Makes the bytes [from, to) of the data readable; answers how far from `from` they can now
    /// be read (at least to `to`, within the data).
    size_t Need(size_t from, size_t to) const noexcept
    {
        if (!mExtent)
            return static_cast<size_t>(mLength);
        if (!Present(from, to))
            Fill(from, to);
        return std::min(static_cast<size_t>(mLength), static_cast<size_t>(mExtent->Loaded - mData));
    }
    /// First occurrence of `find` in the data's bytes [from, to), read in as far as the search goes.
    const char* Search(size_t from, size_t to, std::string_view find) const noexcept;
    /// The 0-based offsets [from, to) that the 1-based start..finish (inclusive) covers.
    bool Clip(int32_t start, int32_t finish, size_t& from, size_t& to) const noexcept;

    std::shared_ptr<const Storage> mStorage;
    /// The storage's extent for a read-once file, none otherwise.
    const Extent* mExtent = nullptr;
    const char* mData = nullptr;
    int32_t mLength = 0;
};

/// Offset of the first byte of that value in `haystack`; npos when there is none.
size_t FindByte(std::string_view haystack, char byte) noexcept;
/// The decimal integer at the start of `text`: optional blanks and tabs and a sign, then digits up
/// to the first other byte. No digits give 0; values beyond the Int32 range saturate.
int32_t TextInteger(std::string_view text) noexcept;

/// Walks the fields of a byte string between separators: the field before the first separator
/// and the one after the last are included; an empty byte string has no fields.
class ElfDataFields {
public:
    /// Moves to the next field; false when none is left.
    bool MoveNext();
    /// The current field (a view of the data).
    const ElfData& Current() const noexcept { return mCurrent; }
    /// Position of the current field in the data that was split.
    int32_t CurrentStart() const noexcept { return mCurrentStart; }

private:
    friend class ElfData;
    ElfDataFields(ElfData data, std::string separator);
    ElfData mData;
    std::string mSeparator;
    ElfData mCurrent;
    int32_t mCurrentStart = 0;
    int32_t mNext = 1;
    bool mDone = false;
};

/// A growable buffer of bytes that becomes an ElfData.
class FastString {
public:
    /// `reserve` bytes are set aside at once.
    explicit FastString(size_t reserve = 0) { mBytes.reserve(reserve); }
    void AppendElfData(const ElfData& data) { mBytes.append(data.View()); }
    void AppendString(std::string_view text) { mBytes.append(text); }
    /// The bytes so far as a byte string; the buffer is left empty.
    ElfData ToElfData()
    {
        ElfData data(std::move(mBytes));
        mBytes.clear();
        return data;
    }
    size_t Length() const noexcept { return mBytes.size(); }

private:
    std::string mBytes;
};

} // namespace platform

#include "platform/ElfData.h"

#include "platform/FileDescriptor.h"
#include "platform/LargePages.h"
#include "platform/ReadOnceFile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

// Either an owned string, or a big file read once.
struct ElfData::Storage {
    std::string Owned;
    std::unique_ptr<ReadOnceFile> File;
};

namespace {

/// How far ahead a forward scan of a read-once file asks for its bytes at a time.
constexpr size_t kScanStep = kLargePage;

bool isWhite(uint8_t c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

int32_t clampLength(size_t n) noexcept
{
    return static_cast<int32_t>(std::min<size_t>(n, static_cast<size_t>(ElfData::kMaxLength)));
}

// How common each byte is in the texts searched here (XML of a library: markup, lower-case words,
// numbers); lower is rarer.
constexpr std::array<uint8_t, 256> kCommonness = [] {
    std::array<uint8_t, 256> rank {};
    for (int c = 0; c < 256; ++c) {
        if (c >= 'A' && c <= 'Z')
            rank[c] = 1;
        else if (c >= '0' && c <= '9')
            rank[c] = 3;
        else if (c >= 'a' && c <= 'z')
            rank[c] = 4;
        else
            rank[c] = 5;
    }
    for (char c : std::string_view("bhjmpqvwxz"))
        rank[static_cast<uint8_t>(c)] = 2;
    for (char c : std::string_view("<>/ \t\r\n"))
        rank[static_cast<uint8_t>(c)] = 6;
    return rank;
}();

// Sixteen bytes at a time, in the compiler's portable vector types.
using Bytes16 = unsigned char __attribute__((vector_size(16)));

Bytes16 load16(const char* p) noexcept
{
    Bytes16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The lanes of a comparison as the bits of a number, lane 0 lowest.
uint32_t laneBits(Bytes16 hits) noexcept
{
#if defined(__SSE2__)
    return static_cast<uint32_t>(_mm_movemask_epi8(reinterpret_cast<__m128i>(hits)));
#else
    uint64_t half[2];
    std::memcpy(half, &hits, sizeof half);
    const auto bits = [](uint64_t x) {
        return static_cast<uint32_t>(((x & 0x8080808080808080ull) * 0x0002040810204081ull) >> 56);
    };
    return bits(half[0]) | bits(half[1]) << 8;
#endif
}

// The first byte of that value: sixteen places at a time over the first few, memchr beyond.
const char* findByte(const char* from, const char* end, char byte) noexcept
{
    const Bytes16 wanted = Bytes16 {} + static_cast<unsigned char>(byte);
    const char* p = from;
    for (const char* nearEnd = from + std::min<size_t>(static_cast<size_t>(end - from), 64); nearEnd - p >= 16;
         p += 16)
        if (const uint32_t bits = laneBits(load16(p) == wanted))
            return p + std::countr_zero(bits);
    if (end - p >= 64)
        return static_cast<const char*>(std::memchr(p, byte, static_cast<size_t>(end - p)));
    for (; p < end; ++p)
        if (*p == byte)
            return p;
    return nullptr;
}

// The last byte of that value before `end`; memrchr where the C library has it (glibc).
const char* findLastByte(const char* from, const char* end, char byte) noexcept
{
#if defined(__GLIBC__)
    return static_cast<const char*>(::memrchr(from, byte, static_cast<size_t>(end - from)));
#else
    for (const char* p = end; p > from;)
        if (*--p == byte)
            return p;
    return nullptr;
#endif
}

// The needle's rarest byte after its first (by kCommonness), at least 1.
size_t rarestByte(const char* needle, size_t m) noexcept
{
    size_t rare = 1;
    for (size_t i = 2; i < m; ++i)
        if (kCommonness[static_cast<uint8_t>(needle[i])] < kCommonness[static_cast<uint8_t>(needle[rare])])
            rare = i;
    return rare;
}

// The needle's bytes after its first, which the caller has already matched.
bool restMatches(const char* at, const char* needle, size_t m) noexcept
{
    for (size_t k = 1; k < m; ++k)
        if (at[k] != needle[k])
            return false;
    return true;
}

// The first occurrence of a needle in a haystack. Sixteen places at a time are tested for the
// needle's first byte and, at its offset, its rarest byte; only where both match are the whole
// bytes compared. Cheap to start (most searches of a reader end a line further on) and fast over
// long stretches.
const char* search(const char* hay, size_t n, const char* needle, size_t m, size_t rare) noexcept
{
    if (n < m)
        return nullptr;
    if (m == 1)
        return findByte(hay, hay + n, needle[0]);
    const size_t lastStart = n - m;
    const Bytes16 first = Bytes16 {} + static_cast<unsigned char>(needle[0]);
    const Bytes16 other = Bytes16 {} + static_cast<unsigned char>(needle[rare]);
    const auto hits = [&](size_t at) {
        return laneBits((load16(hay + at) == first) & (load16(hay + at + rare) == other));
    };
    size_t i = 0;
    // Sixty-four places per pass over long stretches, where every place may start a match.
    for (; i + 63 <= lastStart; i += 64) {
        for (uint64_t bits = hits(i) | static_cast<uint64_t>(hits(i + 16)) << 16
                 | static_cast<uint64_t>(hits(i + 32)) << 32 | static_cast<uint64_t>(hits(i + 48)) << 48;
             bits != 0; bits &= bits - 1) {
            const size_t at = i + static_cast<size_t>(std::countr_zero(bits));
            if (restMatches(hay + at, needle, m))
                return hay + at;
        }
    }
    for (; i + rare + 16 <= n && i <= lastStart; i += 16) {
        for (uint32_t bits = hits(i); bits != 0; bits &= bits - 1) {
            const size_t at = i + static_cast<size_t>(std::countr_zero(bits));
            if (at > lastStart)
                return nullptr;
            if (restMatches(hay + at, needle, m))
                return hay + at;
        }
    }
    for (; i <= lastStart; ++i)
        if (hay[i] == needle[0] && restMatches(hay + i, needle, m))
            return hay + i;
    return nullptr;
}

} // namespace

ElfData::ElfData(std::string_view bytes)
{
    auto storage = std::make_shared<Storage>();
    storage->Owned.assign(bytes.substr(0, static_cast<size_t>(kMaxLength)));
    mData = storage->Owned.data();
    mLength = clampLength(storage->Owned.size());
    mStorage = std::move(storage);
}

ElfData::ElfData(std::string&& bytes)
{
    auto storage = std::make_shared<Storage>();
    storage->Owned = std::move(bytes);
    if (storage->Owned.size() > static_cast<size_t>(kMaxLength))
        storage->Owned.resize(static_cast<size_t>(kMaxLength));
    mData = storage->Owned.data();
    mLength = clampLength(storage->Owned.size());
    mStorage = std::move(storage);
}

std::optional<ElfData> ElfData::FromFile(const FolderItem& file, bool readOnce)
{
    FileDescriptor fd(::open(file.NativePath().c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        return std::nullopt;
    struct stat st { };
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 || st.st_size > kMaxLength)
        return std::nullopt;
    const auto size = static_cast<size_t>(st.st_size);
    auto storage = std::make_shared<Storage>();
    // Reading in steps and giving memory back pays only for big files; small ones are read whole
    // into a string.
    if (readOnce && size >= kReadOnceMinimum) {
        if (auto stepped = ReadOnceFile::Open(fd, size)) {
            const char* data = stepped->Data();
            const Extent* extent = stepped->InMemory();
            storage->File = std::move(stepped);
            return ElfData(std::move(storage), extent, data, static_cast<int32_t>(size));
        }
    }
    storage->Owned.resize(size);
    const ssize_t got = ReadAt(fd.Get(), storage->Owned.data(), size, 0);
    if (got < 0)
        return std::nullopt;
    // A file that shrank while being read gives what was there.
    storage->Owned.resize(static_cast<size_t>(got));
    const char* bytes = storage->Owned.data();
    return ElfData(std::move(storage), nullptr, bytes, static_cast<int32_t>(got));
}

bool ElfData::ReadFailed() const noexcept { return mStorage && mStorage->File && mStorage->File->ReadFailed(); }

void ElfData::Fill(size_t from, size_t to) const noexcept
{
    ReadOnceFile& file = *mStorage->File;
    const auto base = static_cast<size_t>(mData - file.Data());
    file.Fill(base + from, base + to);
}

uint8_t ElfData::Byte(int32_t pos) const noexcept
{
    if (pos < 1 || pos > mLength)
        return 0;
    Need(static_cast<size_t>(pos - 1), static_cast<size_t>(pos));
    return static_cast<uint8_t>(mData[pos - 1]);
}

bool ElfData::Clip(int32_t start, int32_t finish, size_t& from, size_t& to) const noexcept
{
    const int64_t s = std::max<int64_t>(start, 1);
    const int64_t f = std::min<int64_t>(finish, mLength);
    if (s > f)
        return false;
    from = static_cast<size_t>(s - 1);
    to = static_cast<size_t>(f);
    return true;
}

// Forward scans go step by step, so that a read-once file is read only as far as they go.
const char* ElfData::Search(size_t from, size_t to, std::string_view find) const noexcept
{
    const size_t m = find.size();
    const size_t step = std::max(kScanStep, 2 * m);
    const size_t rare = m > 1 ? rarestByte(find.data(), m) : 0;
    size_t pos = from;
    while (true) {
        const size_t avail = std::min(to, Need(pos, std::min(to, pos + step)));
        if (avail >= pos + m) {
            if (const char* at = search(mData + pos, avail - pos, find.data(), m, rare))
                return at;
            // The next step starts where a match straddling this end would.
            pos = avail - (m - 1);
        }
        if (avail >= to)
            return nullptr;
    }
}

int32_t ElfData::InStr(int32_t start, int32_t finish, std::string_view find) const noexcept
{
    size_t from = 0, to = 0;
    if (find.empty() || !Clip(start, finish, from, to) || to - from < find.size())
        return 0;
    const char* at = Search(from, to, find);
    return at ? static_cast<int32_t>(at - mData) + 1 : 0;
}

int32_t ElfData::InByte(int32_t start, int32_t finish, uint8_t byte, bool forward) const noexcept
{
    size_t from = 0, to = 0;
    if (!Clip(start, finish, from, to))
        return 0;
    if (!forward) {
        Need(from, to);
        const char* at = findLastByte(mData + from, mData + to, static_cast<char>(byte));
        return at ? static_cast<int32_t>(at - mData) + 1 : 0;
    }
    const char* at = Search(from, to, std::string_view(reinterpret_cast<const char*>(&byte), 1));
    return at ? static_cast<int32_t>(at - mData) + 1 : 0;
}

int32_t ElfData::OutWhite(int32_t start, int32_t finish) const noexcept
{
    size_t from = 0, to = 0;
    if (!Clip(start, finish, from, to))
        return 0;
    size_t i = from;
    while (i < to) {
        const size_t avail = std::min(to, Need(i, std::min(to, i + kScanStep)));
        for (; i < avail; ++i)
            if (!isWhite(static_cast<uint8_t>(mData[i])))
                return static_cast<int32_t>(i) + 1;
    }
    return 0;
}

int32_t ElfData::OutRevWhite(int32_t start, int32_t finish) const noexcept
{
    size_t from = 0, to = 0;
    if (!Clip(start, finish, from, to))
        return 0;
    Need(from, to);
    for (size_t i = to; i > from; --i)
        if (!isWhite(static_cast<uint8_t>(mData[i - 1])))
            return static_cast<int32_t>(i);
    return 0;
}

ElfData ElfData::Range(int32_t start, int32_t finish) const
{
    size_t from = 0, to = 0;
    if (finish == std::numeric_limits<int32_t>::min() || !Clip(start, finish - 1, from, to))
        return ElfData(mStorage, mExtent, mData, 0);
    return ElfData(mStorage, mExtent, mData + from, static_cast<int32_t>(to - from));
}

void ElfData::PointAt(const ElfData& whole, int32_t start, int32_t finish)
{
    if (mStorage != whole.mStorage) {
        *this = whole.Range(start, finish);
        return;
    }
    size_t from = 0, to = 0;
    if (finish == std::numeric_limits<int32_t>::min() || !whole.Clip(start, finish - 1, from, to))
        from = to = 0;
    mExtent = whole.mExtent;
    mData = whole.mData + from;
    mLength = static_cast<int32_t>(to - from);
}

bool ElfData::BytesAt(int32_t pos, std::string_view bytes) const noexcept
{
    if (bytes.empty())
        return true;
    const auto length = static_cast<size_t>(static_cast<uint32_t>(mLength));
    if (pos < 1 || bytes.size() > length || static_cast<size_t>(pos - 1) > length - bytes.size())
        return false;
    const auto from = static_cast<size_t>(pos - 1);
    Need(from, from + bytes.size());
    return std::memcmp(mData + from, bytes.data(), bytes.size()) == 0;
}

ElfData ElfData::Mid(int32_t start, int32_t count) const
{
    if (count <= 0)
        return ElfData(mStorage, mExtent, mData, 0);
    const int64_t last = static_cast<int64_t>(start) + count - 1;
    return Range(start, static_cast<int32_t>(std::min<int64_t>(last, kEnd - 1)) + 1);
}

std::string ElfData::ToString(int32_t start, int32_t length) const
{
    const ElfData part = Mid(start, length);
    return std::string(part.View());
}

int32_t ElfData::TextInteger(int32_t startPos, int32_t endPos) const noexcept
{
    size_t from = 0, to = 0;
    if (!Clip(startPos, endPos, from, to))
        return 0;
    Need(from, to);
    return platform::TextInteger(std::string_view(mData + from, to - from));
}

void ElfData::ReleaseBefore(const char* end) const noexcept
{
    if (!mStorage || !mStorage->File || end <= mStorage->File->Data())
        return;
    mStorage->File->ReleaseBefore(static_cast<size_t>(end - mStorage->File->Data()));
}

size_t FindByte(std::string_view haystack, char byte) noexcept
{
    const char* at = findByte(haystack.data(), haystack.data() + haystack.size(), byte);
    return at ? static_cast<size_t>(at - haystack.data()) : std::string_view::npos;
}

int32_t TextInteger(std::string_view text) noexcept
{
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+'))
        negative = *p++ == '-';
    const auto digit = [](char c) { return static_cast<unsigned>(c - '0') < 10; };
    // Eighteen digits never overflow; a number with more is beyond the range anyway.
    int64_t value = 0;
    for (const char* stop = p + std::min<ptrdiff_t>(end - p, 18); p < stop && digit(*p); ++p)
        value = value * 10 + (*p - '0');
    if (p < end && digit(*p))
        value = std::numeric_limits<int64_t>::max();
    if (negative)
        value = -value;
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

ElfDataFields ElfData::Fields(std::string_view separator) const
{
    return ElfDataFields(*this, std::string(separator));
}

ElfDataFields::ElfDataFields(ElfData data, std::string separator)
    : mData(std::move(data))
    , mSeparator(std::move(separator))
    , mDone(mData.Length() == 0)
{
}

bool ElfDataFields::MoveNext()
{
    if (mDone)
        return false;
    const int32_t at = mSeparator.empty() ? 0 : mData.InStr(mNext, ElfData::kEnd, mSeparator);
    mCurrentStart = mNext;
    if (at == 0) {
        mCurrent.PointAt(mData, mNext, mData.Length() + 1);
        mDone = true;
    } else {
        mCurrent.PointAt(mData, mNext, at);
        mNext = at + static_cast<int32_t>(mSeparator.size());
    }
    // Everything before the separator in front of the current field has been passed for good.
    const int32_t passed = mCurrentStart - static_cast<int32_t>(mSeparator.size());
    if (passed > 1)
        mData.ReleaseBefore(mData.mData + (passed - 1));
    return true;
}

} // namespace platform

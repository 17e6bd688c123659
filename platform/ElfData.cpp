#include "platform/ElfData.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// Either an owned string or an anonymous memory region that a read-once file was read into.
struct ElfData::Storage {
    std::string Owned;
    char* Region = nullptr;
    size_t RegionSize = 0;
    /// Offset up to which the region's pages were given back.
    mutable size_t ReleasedUpTo = 0;

    Storage() = default;
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;
    ~Storage()
    {
        if (Region)
            munmap(Region, RegionSize);
    }
};

namespace {

constexpr size_t kReadOnceMinimum = 8 * 1024 * 1024;

bool isWhite(uint8_t c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

int32_t clampLength(size_t n) noexcept
{
    return static_cast<int32_t>(std::min<size_t>(n, static_cast<size_t>(ElfData::kMaxLength)));
}

// Reads up to `size` bytes of an open file into `into`; answers how many were read, or -1.
ssize_t readFully(int fd, char* into, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, into + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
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

// The first occurrence of a needle in a haystack. Sixteen places at a time are tested for the
// needle's first byte and, at its offset, its rarest byte; only where both match are the whole
// bytes compared. Cheap to start (most searches of a reader end a line further on) and fast over
// long stretches.
const char* search(const char* hay, size_t n, const char* needle, size_t m) noexcept
{
    if (n < m)
        return nullptr;
    if (m == 1)
        return static_cast<const char*>(std::memchr(hay, needle[0], n));
    size_t rare = 1;
    for (size_t i = 2; i < m; ++i)
        if (kCommonness[static_cast<uint8_t>(needle[i])] < kCommonness[static_cast<uint8_t>(needle[rare])])
            rare = i;
    const size_t lastStart = n - m;
    const Bytes16 first = Bytes16 {} + static_cast<unsigned char>(needle[0]);
    const Bytes16 other = Bytes16 {} + static_cast<unsigned char>(needle[rare]);
    size_t i = 0;
    for (; i + rare + 16 <= n && i <= lastStart; i += 16) {
        const auto hits = (load16(hay + i) == first) & (load16(hay + i + rare) == other);
        uint64_t half[2];
        std::memcpy(half, &hits, sizeof half);
        if ((half[0] | half[1]) == 0)
            continue;
        for (size_t j = 0; j < 16 && i + j <= lastStart; ++j)
            if (hits[j] && std::memcmp(hay + i + j, needle, m) == 0)
                return hay + i + j;
    }
    for (; i <= lastStart; ++i)
        if (hay[i] == needle[0] && std::memcmp(hay + i, needle, m) == 0)
            return hay + i;
    return nullptr;
}

// The first byte of that value: a byte loop over the first few bytes, memchr beyond.
const char* findByte(const char* from, const char* end, char byte) noexcept
{
    const char* nearEnd = from + std::min<size_t>(static_cast<size_t>(end - from), 64);
    for (const char* p = from; p < nearEnd; ++p)
        if (*p == byte)
            return p;
    return nearEnd == end ? nullptr
                          : static_cast<const char*>(std::memchr(nearEnd, byte, static_cast<size_t>(end - nearEnd)));
}

struct FdCloser {
    int Fd;
    ~FdCloser()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
};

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
    FdCloser fd { ::open(file.NativePath().c_str(), O_RDONLY | O_CLOEXEC) };
    if (fd.Fd < 0)
        return std::nullopt;
    struct stat st { };
    if (::fstat(fd.Fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 || st.st_size > kMaxLength)
        return std::nullopt;
    const auto size = static_cast<size_t>(st.st_size);
    auto storage = std::make_shared<Storage>();
    char* bytes = nullptr;
    // Giving memory back pays only for big files; small ones are read into a string.
    if (readOnce && size >= kReadOnceMinimum) {
        // Anonymous pages rather than a file mapping: a file cut short by another program while
        // mapped would fault on access, memory read into is ours whatever happens to the file.
        void* region = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (region != MAP_FAILED) {
#ifdef MADV_HUGEPAGE
            // Large pages: far fewer page faults while the file is read in.
            ::madvise(region, size, MADV_HUGEPAGE);
#endif
            storage->Region = static_cast<char*>(region);
            storage->RegionSize = size;
            bytes = storage->Region;
        }
    }
    if (!bytes) {
        storage->Owned.resize(size);
        bytes = storage->Owned.data();
    }
    const ssize_t got = readFully(fd.Fd, bytes, size);
    if (got < 0)
        return std::nullopt;
    // A file that shrank while being read gives what was there.
    if (!storage->Region)
        storage->Owned.resize(static_cast<size_t>(got));
    return ElfData(std::move(storage), bytes, static_cast<int32_t>(got));
}

uint8_t ElfData::Byte(int32_t pos) const noexcept
{
    return pos >= 1 && pos <= mLength ? static_cast<uint8_t>(mData[pos - 1]) : 0;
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

int32_t ElfData::InStr(int32_t start, int32_t finish, std::string_view find) const noexcept
{
    size_t from = 0, to = 0;
    if (find.empty() || !Clip(start, finish, from, to) || to - from < find.size())
        return 0;
    const char* at = search(mData + from, to - from, find.data(), find.size());
    return at ? static_cast<int32_t>(at - mData) + 1 : 0;
}

int32_t ElfData::InByte(int32_t start, int32_t finish, uint8_t byte, bool forward) const noexcept
{
    size_t from = 0, to = 0;
    if (!Clip(start, finish, from, to))
        return 0;
    const void* at = forward ? findByte(mData + from, mData + to, static_cast<char>(byte))
                             : ::memrchr(mData + from, byte, to - from);
    return at ? static_cast<int32_t>(static_cast<const char*>(at) - mData) + 1 : 0;
}

int32_t ElfData::OutWhite(int32_t start, int32_t finish) const noexcept
{
    size_t from = 0, to = 0;
    if (!Clip(start, finish, from, to))
        return 0;
    for (size_t i = from; i < to; ++i)
        if (!isWhite(static_cast<uint8_t>(mData[i])))
            return static_cast<int32_t>(i) + 1;
    return 0;
}

int32_t ElfData::OutRevWhite(int32_t start, int32_t finish) const noexcept
{
    size_t from = 0, to = 0;
    if (!Clip(start, finish, from, to))
        return 0;
    for (size_t i = to; i > from; --i)
        if (!isWhite(static_cast<uint8_t>(mData[i - 1])))
            return static_cast<int32_t>(i);
    return 0;
}

ElfData ElfData::Range(int32_t start, int32_t finish) const
{
    size_t from = 0, to = 0;
    if (finish == std::numeric_limits<int32_t>::min() || !Clip(start, finish - 1, from, to))
        return ElfData(mStorage, mData, 0);
    return ElfData(mStorage, mData + from, static_cast<int32_t>(to - from));
}

ElfData ElfData::Mid(int32_t start, int32_t count) const
{
    if (count <= 0)
        return ElfData(mStorage, mData, 0);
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
    size_t i = from;
    while (i < to && (mData[i] == ' ' || mData[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < to && (mData[i] == '-' || mData[i] == '+'))
        negative = mData[i++] == '-';
    int64_t value = 0;
    for (; i < to && mData[i] >= '0' && mData[i] <= '9'; ++i) {
        value = value * 10 + (mData[i] - '0');
        // Past the range every further digit only keeps it saturated.
        if (value > int64_t { 1 } << 32)
            value = int64_t { 1 } << 32;
    }
    if (negative)
        value = -value;
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

void ElfData::ReleaseBefore(const char* end) const noexcept
{
    const Storage* s = mStorage.get();
    if (!s || !s->Region || end <= s->Region)
        return;
    static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t upTo = std::min<size_t>(static_cast<size_t>(end - s->Region), s->RegionSize) / page * page;
    // Give memory back in steps of a megabyte, not page by page.
    if (upTo < s->ReleasedUpTo + 1024 * 1024)
        return;
    ::madvise(s->Region + s->ReleasedUpTo, upTo - s->ReleasedUpTo, MADV_DONTNEED);
    s->ReleasedUpTo = upTo;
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
        mCurrent = mData.Range(mNext, mData.Length() + 1);
        mDone = true;
    } else {
        mCurrent = mData.Range(mNext, at);
        mNext = at + static_cast<int32_t>(mSeparator.size());
    }
    // Everything before the separator in front of the current field has been passed for good.
    const int32_t passed = mCurrentStart - static_cast<int32_t>(mSeparator.size());
    if (passed > 1)
        mData.ReleaseBefore(mData.mData + (passed - 1));
    return true;
}

} // namespace platform

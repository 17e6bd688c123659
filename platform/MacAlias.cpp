/*
 * Turns the bytes of an alias record into UTF-8 texts and then looks for the item they name.
 * ParseAliasRecord checks the fixed header, takes what it needs from there and walks the tagged
 * extras behind it, reading through Reader so that wrong lengths cannot lead outside the data.
 * ResolveAlias works on the resulting AliasRecord alone: it lists candidate paths in order of
 * preference and returns the first that exists.
 */
#include "platform/MacAlias.h"

#include "platform/ByteString.h"

#include <array>
#include <vector>

namespace platform {

namespace {

// Tags of the extras that follow the fixed header.
constexpr int16_t kTagParentName = 0;
constexpr int16_t kTagHFSPath = 2;
constexpr int16_t kTagUnicodeName = 14;
constexpr int16_t kTagUnicodeVolume = 15;
constexpr int16_t kTagPOSIXPath = 18;
constexpr int16_t kTagMountPoint = 19;
constexpr int16_t kTagEnd = -1;

// Also the offset at which the first extra starts, and the least size a record of that version may
// state.
constexpr size_t kHeaderV2 = 150;
constexpr size_t kHeaderV3 = 58;

// Mac OS Roman, bytes 0x80..0xFF.
constexpr std::array<uint16_t, 128> kMacRoman = { 0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF,
    0x00F1, 0x00F3, 0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3,
    0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1,
    0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC,
    0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8,
    0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7 };

// Bytes below 0x80 are ASCII and pass unchanged; the others index the table, so 0x80 gives U+00C4.
std::string fromMacRoman(std::string_view bytes)
{
    std::string out;
    for (char ch : bytes) {
        const auto b = static_cast<uint8_t>(ch);
        AppendUTF8(out, b < 0x80 ? b : kMacRoman[b - 0x80]);
    }
    return out;
}

// A big-endian reader that never looks past its end.
class Reader {
public:
    explicit Reader(std::string_view bytes)
        : mBytes(bytes)
    {
    }
    // Compares by subtraction, since at + n could wrap around for large values.
    bool Has(size_t at, size_t n) const noexcept { return at <= mBytes.size() && n <= mBytes.size() - at; }
    // Gives 0 when out of range, which looks like a stored 0; where that matters, callers ask Has
    // first.
    uint16_t U16(size_t at) const noexcept
    {
        return Has(at, 2) ? static_cast<uint16_t>(byte(at) << 8 | byte(at + 1)) : 0;
    }
    std::string_view Bytes(size_t at, size_t n) const noexcept
    {
        return Has(at, n) ? mBytes.substr(at, n) : std::string_view();
    }
    /// A Pascal string of at most `capacity` characters stored at `at`.
    std::string_view Pascal(size_t at, size_t capacity) const noexcept
    {
        if (!Has(at, 1))
            return {};
        // A length byte beyond the field is cut to its capacity: 200 in a field of 27 reads 27
        // characters, not the fields behind it.
        const size_t n = std::min<size_t>(byte(at), capacity);
        return Bytes(at + 1, n);
    }
    size_t Size() const noexcept { return mBytes.size(); }

private:
    uint8_t byte(size_t at) const noexcept { return static_cast<uint8_t>(mBytes[at]); }
    std::string_view mBytes;
};

// A length-prefixed UTF-16BE text (the Unicode name extras).
std::string fromUnicodeExtra(std::string_view value)
{
    Reader r(value);
    // The prefix counts 16-bit units, not bytes. A count larger than the value holds ends the loop
    // at the last whole unit.
    const size_t count = r.U16(0);
    std::string out;
    for (size_t i = 0; i < count && r.Has(2 + 2 * i, 2); ++i) {
        uint32_t c = r.U16(2 + 2 * i);
        // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600. The extra step of i skips the low half.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && r.Has(4 + 2 * i, 2)) {
            const uint32_t low = r.U16(4 + 2 * i);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        // A surrogate still here had no partner and has no valid UTF-8 form, so the replacement
        // character takes its place.
        if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        AppendUTF8(out, c);
    }
    return out;
}

// A path text as it may be stored: cut at the first NUL byte.
std::string cString(std::string_view value)
{
    // Without a NUL, find gives npos and substr keeps the whole value.
    const size_t nul = value.find('\0');
    return std::string(value.substr(0, nul));
}

// Joins with exactly one "/" between the two: "/Volumes/Music/" and "a/b" give
// "/Volumes/Music/a/b". The root is handled apart, as its own "/" would otherwise be doubled.
std::string joinMount(const std::string& mount, const std::string& path)
{
    std::string m = mount;
    while (m.size() > 1 && m.back() == '/')
        m.pop_back();
    if (path.empty() || path == "/")
        return m;
    if (m == "/")
        return path.front() == '/' ? path : "/" + path;
    return m + (path.front() == '/' ? "" : "/") + path;
}

std::optional<FolderItem> existing(const std::string& path)
{
    // Relative paths are turned down, so damaged record texts cannot match something by way of the
    // current directory.
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    FolderItem item(path);
    if (item.Exists())
        return item;
    return std::nullopt;
}

} // namespace

std::optional<AliasRecord> ParseAliasRecord(std::string_view bytes)
{
    Reader all(bytes);
    // Eight bytes reach just past the size at offset 4 and the version at offset 6.
    if (!all.Has(0, 8))
        return std::nullopt;
    AliasRecord rec;
    rec.Version = all.U16(6);
    const size_t header = rec.Version == 2 ? kHeaderV2 : rec.Version == 3 ? kHeaderV3 : 0;
    const size_t recordSize = all.U16(4);
    // The header must fit both the stated size and the bytes at hand. A stated size beyond the
    // bytes is accepted, and the extras then end where the bytes do.
    if (header == 0 || recordSize < header || !all.Has(0, header))
        return std::nullopt;
    // Nothing beyond the size that the record gives for itself belongs to it.
    const Reader r(bytes.substr(0, std::min(recordSize, bytes.size())));
    rec.Kind = r.U16(8);
    if (rec.Version == 2) {
        // Only version 2 has names read from its header; for version 3 they come from the Unicode
        // extras alone. The extras are read later, so they replace these names where present.
        rec.VolumeName = fromMacRoman(r.Pascal(10, 27));
        rec.TargetName = fromMacRoman(r.Pascal(50, 63));
    }
    size_t at = header;
    while (r.Has(at, 4)) {
        const auto tag = static_cast<int16_t>(r.U16(at));
        const size_t length = r.U16(at + 2);
        // A value running past the end stops the walk but not the parse: what was read before it
        // is kept.
        if (tag == kTagEnd || !r.Has(at + 4, length))
            break;
        const std::string_view value = r.Bytes(at + 4, length);
        switch (tag) {
        case kTagHFSPath:
            rec.HFSPath = fromMacRoman(cString(value));
            break;
        case kTagUnicodeName:
            rec.TargetName = fromUnicodeExtra(value);
            break;
        case kTagUnicodeVolume:
            rec.VolumeName = fromUnicodeExtra(value);
            break;
        case kTagPOSIXPath:
            rec.POSIXPath = cString(value);
            break;
        case kTagMountPoint:
            rec.VolumeMountPoint = cString(value);
            break;
        case kTagParentName:
        default:
            break;
        }
        // Values are padded to an even length.
        at += 4 + length + (length & 1);
    }
    return rec;
}

std::optional<FolderItem> ResolveAlias(const AliasRecord& record)
{
    std::vector<std::string> candidates;
    if (!record.POSIXPath.empty()) {
        if (!record.VolumeMountPoint.empty()) {
            candidates.push_back(joinMount(record.VolumeMountPoint, record.POSIXPath));
        } else {
            // Without a mount point the volume is unknown, so the path is tried from the root
            // first and then below the volume's name.
            candidates.push_back(joinMount("/", record.POSIXPath));
            if (!record.VolumeName.empty())
                candidates.push_back(joinMount("/Volumes/" + record.VolumeName, record.POSIXPath));
        }
    } else if (!record.HFSPath.empty()) {
        // Older records only carry "Volume:Folder:Target"; the volume is either the start-up
        // volume or one mounted under /Volumes.
        std::vector<std::string> parts = Split(record.HFSPath, ":");
        // "Disk:Users:me" splits into the volume "Disk" and the rest "/Users/me", giving the
        // candidates "/Users/me" and "/Volumes/Disk/Users/me".
        const std::string volume = parts.front();
        std::string rest;
        for (size_t i = 1; i < parts.size(); ++i) {
            if (parts[i].empty())
                continue;
            // A "/" in a classic name is a ":" in the POSIX view of the same name.
            rest += "/" + ReplaceAll(parts[i], "/", ":");
        }
        candidates.push_back(rest.empty() ? "/" : rest);
        if (!volume.empty())
            candidates.push_back("/Volumes/" + ReplaceAll(volume, "/", ":") + rest);
    }
    for (const auto& path : candidates) {
        if (auto item = existing(path))
            return item;
    }
    return std::nullopt;
}

} // namespace platform

/*
 * Turns a binary property list into its XML text. ConvertFileToXML reads the file and hands the
 * bytes to BinaryToXML, which writes the XML head and starts a BinaryReader. Convert checks the
 * trailer and sets the sizes and limits that the other reader methods rely on, then Object
 * descends from the top object and writes each value through the shared XmlWriter. A failure at
 * any depth returns false all the way up and the partial text is dropped, so the file is only
 * replaced after a complete conversion.
 */
#include "platform/PropertyList.h"

#include "platform/AtomicFile.h"
#include "platform/ByteString.h"
#include "platform/Crypto.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace platform::PropertyList {

namespace {

// Bounds the recursion in Object, so deeply nested data ends in a failed conversion instead of
// exhausting the stack.
constexpr int kMaxDepth = 512;

// Valid UTF-8 (no overlong forms, no surrogates) whose characters XML 1.0 can hold.
bool xmlSafe(std::string_view s) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                return false;
            ++p;
            continue;
        }
        int extra = 0;
        uint32_t cp = 0;
        // The lead byte tells how many bytes follow and gives the top bits. For C3 A9, extra is 1
        // and cp starts as 3; the second byte adds 0x29, which makes 0xE9.
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The sequence would run past the end of the text.
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // The smallest code point that needs each length, indexed by the number of following
        // bytes. C0 80 decodes to 0, which is below 0x80, and is refused as overlong.
        static constexpr uint32_t kMin[] = { 0, 0x80, 0x800, 0x10000 };
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
            return false;
        p += extra + 1;
    }
    return true;
}

void appendEscaped(std::string& out, std::string_view s)
{
    // Quotes need no escape because this text only ever stands between tags, not in an attribute.
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        // A literal CR would come back as LF from any XML reader.
        case '\r':
            out += "&#13;";
            break;
        default:
            out += c;
        }
    }
}

// The text form of a real that the system's tools write: shortest round-trip digits, fixed
// notation for exponents from -4 to 15 (always with a decimal point), scientific otherwise.
std::string formatReal(double v)
{
    if (std::isnan(v))
        return "nan";
    if (std::isinf(v))
        return v > 0 ? "inf" : "-inf";
    char buf[64];
    // The scientific form supplies the shortest digits and the exponent separately; the code below
    // only moves the point. For 0.00123 it is "1.23e-03", so the digits are "123" and the exponent
    // is -3.
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
    std::string out;
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    const size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.')
            digits += c;
    int exponent = 0;
    // from_chars takes a minus sign but not a plus, so the plus is stepped over.
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
    const int n = static_cast<int>(digits.size());
    if (exponent >= -4 && exponent < 16) {
        // The number of digits before the decimal point. 12.5 has digits "125" and point 2; 1500
        // has "15" and point 4, giving "1500.0"; 0.00123 has point -2, giving "0.", two zeros and
        // "123".
        const int point = exponent + 1;
        if (point <= 0)
            out += "0." + std::string(static_cast<size_t>(-point), '0') + digits;
        else if (point >= n)
            out += digits + std::string(static_cast<size_t>(point - n), '0') + ".0";
        else
            out += digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
        return out;
    }
    out += digits.substr(0, 1);
    if (n > 1)
        out += "." + digits.substr(1);
    out += exponent < 0 ? "e-" : "e+";
    const int a = std::abs(exponent);
    // The exponent has at least two digits, so 0.00001 is written "1e-05".
    if (a < 10)
        out += '0';
    out += std::to_string(a);
    return out;
}

// "2011-06-10T14:23:05Z" for whole seconds since 2001-01-01 00:00:00 UTC; none outside the years
// 1 to 9999.
std::optional<std::string> formatDate(double seconds)
{
    // A coarse bound of more than 12,000 years either way, which keeps the cast to int64_t in
    // range; the exact year check follows below.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 4e11)
        return std::nullopt;
    const auto whole = static_cast<int64_t>(std::floor(seconds));
    int64_t days = whole / 86400;
    int64_t rest = whole % 86400;
    // Integer division truncates toward zero, so times before 2001 need a borrow. One second
    // before the epoch gives day 0 and rest -1, corrected to day -1 and rest 86399, which is
    // 2000-12-31T23:59:59Z.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm); 2001-01-01 is day 11323.
    const int64_t z = days + 11323 + 719468;
    // An era is 400 years, or 146097 days, and years are counted from 1 March so that a leap day
    // falls at the end. For 2001-01-01 z is 730791, which gives era 5, day 306 of the era and year
    // 0 of the era.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0. Day 306 gives mp 10, hence d 1 and m 1; January and February
    // belong to the next calendar year, so y becomes 2000 + 1.
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    if (y < 1 || y > 9999)
        return std::nullopt;
    auto two = [](char* at, int64_t v) {
        at[0] = static_cast<char>('0' + v / 10);
        at[1] = static_cast<char>('0' + v % 10);
    };
    std::string out = std::to_string(y);
    // Years below 1000 are padded to four digits. The range check above guarantees that the text
    // is not longer than four, so the subtraction cannot wrap.
    out.insert(0, 4 - out.size(), '0');
    char tail[] = "-MM-DDTHH:MM:SSZ";
    // Each call overwrites two placeholder letters at a fixed position, so the offsets must match
    // the layout of `tail`.
    two(tail + 1, m);
    two(tail + 4, d);
    two(tail + 7, rest / 3600);
    two(tail + 10, rest / 60 % 60);
    two(tail + 13, rest % 60);
    return out + tail;
}

// The XML lines, laid out as the system's tools write them.
class XmlWriter {
public:
    std::string Out;

    // Writes the text unescaped, so it is meant for markup and Base64 only; values go through
    // Simple.
    void Line(int depth, std::string_view text)
    {
        Out.append(static_cast<size_t>(depth), '\t');
        Out.append(text);
        Out += '\n';
    }
    bool Simple(int depth, std::string_view tag, std::string_view text)
    {
        // Checked before anything is appended, so a refused text leaves no half-written element.
        if (!xmlSafe(text))
            return false;
        Out.append(static_cast<size_t>(depth), '\t');
        Out += '<';
        Out.append(tag);
        Out += '>';
        appendEscaped(Out, text);
        Out += "</";
        Out.append(tag);
        Out += ">\n";
        return true;
    }
    void Data(int depth, std::string_view bytes)
    {
        Line(depth, "<data>");
        // Lines get shorter as the indentation grows (a tab counts as eight columns).
        const size_t maxLine = static_cast<size_t>(std::max(16, 76 - 8 * depth));
        // Every 3 bytes become 4 characters. At depth 0 that is 57 bytes for a line of 76; from
        // depth 8 on it stays at 12 bytes for 16. Being a multiple of 3, the chunk confines Base64
        // padding to the last line.
        const size_t chunk = maxLine / 4 * 3;
        for (size_t i = 0; i < bytes.size(); i += chunk)
            Line(depth, EncodeBase64(bytes.substr(i, chunk)));
        Line(depth, "</data>");
    }
};

// A reader of the binary form ("bplist00") that checks every offset, length and reference against
// the data, refuses cycles, and bounds how much a list that refers to the same objects many times
// may make.
class BinaryReader {
public:
    // Keeps only a view, so the bytes must outlive the reader.
    explicit BinaryReader(std::string_view bytes)
        : mBytes(bytes)
    {
    }

    bool Convert(XmlWriter& out);

private:
    bool Object(uint64_t index, int depth, XmlWriter& out);
    /// Where object `index` starts; false when the table says something outside the objects.
    bool OffsetOf(uint64_t index, size_t& offset) const;
    // On success `at` has moved past any separate length object and points at the content.
    bool Length(size_t& at, uint8_t info, uint64_t& length) const;
    bool Unsigned(size_t at, size_t size, uint64_t& value) const;
    bool Text(size_t at, uint8_t marker, uint64_t length, std::string& text) const;
    bool Ref(size_t at, uint64_t& index) const { return Unsigned(at, mRefSize, index); }
    /// Whether n bytes at `at` lie inside the objects.
    bool Has(size_t at, uint64_t n) const noexcept { return at <= mLimit && n <= mLimit - at; }
    // Does no range check of its own; the caller must have established that `at` is inside the
    // data.
    uint8_t Byte(size_t at) const noexcept { return static_cast<uint8_t>(mBytes[at]); }
    /// A big-endian number at a place already known to be inside the data.
    uint64_t BigEndian(size_t at, size_t size) const noexcept
    {
        uint64_t v = 0;
        for (size_t i = 0; i < size; ++i)
            v = v << 8 | Byte(at + i);
        return v;
    }

    std::string_view mBytes;
    /// End of the objects: the start of the offset table.
    size_t mLimit = 0;
    // Bytes per entry in the offset table, and below it bytes per object reference. Both come from
    // the trailer and are between 1 and 8 once Convert has accepted them.
    size_t mOffsetSize = 0;
    size_t mRefSize = 0;
    uint64_t mCount = 0;
    size_t mTable = 0;
    // One flag per object, set while that container is being written. Meeting a set flag again
    // means that the container holds itself.
    std::vector<bool> mOnPath;
    // Counts the calls of Object over the whole conversion, since shared containers can multiply
    // the output without forming a cycle.
    uint64_t mVisits = 0;
};

bool BinaryReader::Unsigned(size_t at, size_t size, uint64_t& value) const
{
    // A uint64_t holds at most 8 bytes, so wider numbers are refused rather than cut.
    if (size == 0 || size > 8 || !Has(at, size))
        return false;
    value = BigEndian(at, size);
    return true;
}

bool BinaryReader::OffsetOf(uint64_t index, size_t& offset) const
{
    if (index >= mCount)
        return false;
    // Convert made sure that the whole table lies before the trailer.
    const uint64_t value = BigEndian(mTable + static_cast<size_t>(index) * mOffsetSize, mOffsetSize);
    // The first 8 bytes are the header, and from mLimit on comes the offset table; no object can
    // start in either.
    if (value < 8 || value >= mLimit)
        return false;
    offset = static_cast<size_t>(value);
    return true;
}

bool BinaryReader::Convert(XmlWriter& out)
{
    // Header, at least one object, the offset table and the 32-byte trailer.
    if (mBytes.size() < 8 + 1 + 1 + 32)
        return false;
    const size_t trailer = mBytes.size() - 32;
    // The trailer holds the two sizes at bytes 6 and 7, then three big-endian 8-byte numbers: the
    // object count, the index of the top object and the start of the offset table.
    mOffsetSize = Byte(trailer + 6);
    mRefSize = Byte(trailer + 7);
    mCount = BigEndian(trailer + 8, 8);
    const uint64_t top = BigEndian(trailer + 16, 8);
    const uint64_t table = BigEndian(trailer + 24, 8);
    // The table cannot start before byte 9, after the header and one object byte. The count is
    // compared by division because count times entry size could overflow. This also ties the size
    // of mOnPath to the size of the data.
    if (mOffsetSize < 1 || mOffsetSize > 8 || mRefSize < 1 || mRefSize > 8 || mCount == 0 || top >= mCount || table < 9
        || table > trailer || mCount > (trailer - table) / mOffsetSize)
        return false;
    mTable = static_cast<size_t>(table);
    mLimit = mTable;
    mOnPath.assign(static_cast<size_t>(mCount), false);
    return Object(top, 0, out);
}

bool BinaryReader::Length(size_t& at, uint8_t info, uint64_t& length) const
{
    // Lengths 0 to 14 stand in the marker itself. A string beginning 5F 10 14 has 0x0F there, then
    // a one-byte integer object holding 20, and `at` advances by 2.
    if (info != 0x0F) {
        length = info;
        return true;
    }
    // A longer length follows as an integer object of 1, 2, 4 or 8 bytes.
    if (!Has(at, 1) || (Byte(at) & 0xF0) != 0x10 || (Byte(at) & 0x0F) > 3)
        return false;
    const size_t size = size_t { 1 } << (Byte(at) & 0x0F);
    if (!Unsigned(at + 1, size, length))
        return false;
    at += 1 + size;
    return true;
}

bool BinaryReader::Text(size_t at, uint8_t marker, uint64_t length, std::string& text) const
{
    if ((marker & 0xF0) == 0x50) {
        if (!Has(at, length))
            return false;
        text.assign(mBytes.substr(at, static_cast<size_t>(length)));
        // ASCII strings hold ASCII only.
        for (char c : text)
            if (static_cast<unsigned char>(c) > 0x7F)
                return false;
        return true;
    }
    // Here the length counts 16-bit units, not bytes. Comparing it with half the limit first keeps
    // length * 2 from overflowing.
    if ((marker & 0xF0) != 0x60 || length > mLimit / 2 || !Has(at, length * 2))
        return false;
    text.clear();
    for (uint64_t i = 0; i < length; ++i) {
        uint32_t c = static_cast<uint32_t>(Byte(at + 2 * i)) << 8 | Byte(at + 2 * i + 1);
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= length)
                return false;
            const uint32_t low = static_cast<uint32_t>(Byte(at + 2 * i + 2)) << 8 | Byte(at + 2 * i + 3);
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            // Joins a surrogate pair, each half giving 10 bits: D83D DE00 becomes 0x10000 + 0xF400
            // + 0x200 = 0x1F600. The extra step of `i` skips the second half.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        AppendUTF8(text, c);
    }
    return true;
}

bool BinaryReader::Object(uint64_t index, int depth, XmlWriter& out)
{
    // Shared objects may be written more than once, but not without end.
    if (index >= mCount || depth > kMaxDepth || mOnPath[static_cast<size_t>(index)] || ++mVisits > 16 * mCount + 1024)
        return false;
    size_t at = 0;
    if (!OffsetOf(index, at))
        return false;
    // The high four bits of the marker give the kind of object, the low four its size or length.
    // Reading it needs no further check, since OffsetOf put `at` below mLimit.
    const uint8_t marker = Byte(at++);
    const uint8_t info = marker & 0x0F;
    switch (marker >> 4) {
    case 0x0:
        if (marker == 0x08 || marker == 0x09) {
            out.Line(depth, marker == 0x09 ? "<true/>" : "<false/>");
            return true;
        }
        return false; // null and fill bytes have no XML form
    case 0x1: {
        if (info > 4)
            return false;
        // The low bits are a power of two: 0 to 4 stand for 1, 2, 4, 8 and 16 bytes.
        const size_t size = size_t { 1 } << info;
        if (size <= 8) {
            uint64_t v = 0;
            if (!Unsigned(at, size, v))
                return false;
            // Eight-byte integers are signed, shorter ones unsigned.
            return out.Simple(
                depth, "integer", size == 8 ? std::to_string(static_cast<int64_t>(v)) : std::to_string(v));
        }
        // Sixteen bytes: a signed 128-bit number; XML carries the range -2^63 .. 2^64-1.
        uint64_t high = 0, low = 0;
        if (!Unsigned(at, 8, high) || !Unsigned(at + 8, 8, low))
            return false;
        // A zero upper half leaves the full unsigned 64-bit range.
        if (high == 0)
            return out.Simple(depth, "integer", std::to_string(low));
        // An upper half of all ones with the top bit of the lower half set is a negative number
        // that fits int64_t, so the lower half alone carries it.
        if (high == std::numeric_limits<uint64_t>::max() && (low >> 63) == 1)
            return out.Simple(depth, "integer", std::to_string(static_cast<int64_t>(low)));
        return false;
    }
    case 0x2: {
        uint64_t bits = 0;
        if (info == 2 && Unsigned(at, 4, bits)) {
            float f = 0;
            const auto b32 = static_cast<uint32_t>(bits);
            // Copies the bit pattern into a float; a cast would convert the integer's value
            // instead. The byte order is already settled by BigEndian.
            std::memcpy(&f, &b32, 4);
            return out.Simple(depth, "real", formatReal(static_cast<double>(f)));
        }
        if (info == 3 && Unsigned(at, 8, bits)) {
            double d = 0;
            std::memcpy(&d, &bits, 8);
            return out.Simple(depth, "real", formatReal(d));
        }
        return false;
    }
    case 0x3: {
        uint64_t bits = 0;
        if (marker != 0x33 || !Unsigned(at, 8, bits))
            return false;
        double seconds = 0;
        std::memcpy(&seconds, &bits, 8);
        const auto text = formatDate(seconds);
        return text && out.Simple(depth, "date", *text);
    }
    case 0x4: {
        uint64_t length = 0;
        if (!Length(at, info, length) || !Has(at, length))
            return false;
        out.Data(depth, mBytes.substr(at, static_cast<size_t>(length)));
        return true;
    }
    case 0x5:
    case 0x6: {
        uint64_t length = 0;
        std::string text;
        return Length(at, info, length) && Text(at, marker, length, text) && out.Simple(depth, "string", text);
    }
    case 0x8: {
        uint64_t uid = 0;
        if (!Unsigned(at, size_t { info } + 1, uid))
            return false;
        // XML has no element for this kind, so it is written as a dictionary with the single key
        // CF$UID.
        out.Line(depth, "<dict>");
        out.Simple(depth + 1, "key", "CF$UID");
        out.Simple(depth + 1, "integer", std::to_string(uid));
        out.Line(depth, "</dict>");
        return true;
    }
    case 0xA:
    case 0xD: {
        const bool dict = marker >> 4 == 0xD;
        uint64_t count = 0;
        // The count is limited by division before it is multiplied, so the product cannot
        // overflow. A dictionary needs two references per entry, an array one.
        if (!Length(at, info, count) || count > mLimit / mRefSize / (dict ? 2 : 1)
            || !Has(at, count * mRefSize * (dict ? 2 : 1)))
            return false;
        const char* tag = dict ? "dict" : "array";
        if (count == 0) {
            out.Line(depth, dict ? "<dict/>" : "<array/>");
            return true;
        }
        // Set only for the time its contents are written, so the same container may appear again
        // in another branch. The failure returns below leave it set, which does no harm because
        // the whole conversion ends with them.
        mOnPath[static_cast<size_t>(index)] = true;
        out.Line(depth, std::string("<") + tag + ">");
        for (uint64_t i = 0; i < count; ++i) {
            uint64_t value = 0;
            // A dictionary stores all its key references first and then all its values. With 3
            // entries and one-byte references, the first key is at byte 0 and its value at byte 3.
            if (!Ref(at + static_cast<size_t>((dict ? count + i : i) * mRefSize), value))
                return false;
            if (dict) {
                // Keys are strings, read in place.
                uint64_t key = 0;
                size_t keyAt = 0;
                if (!Ref(at + static_cast<size_t>(i * mRefSize), key) || !OffsetOf(key, keyAt))
                    return false;
                const uint8_t keyMarker = Byte(keyAt++);
                uint64_t length = 0;
                std::string text;
                // Any other kind of key fails the conversion, as does a key whose text XML cannot
                // hold.
                if (((keyMarker >> 4) != 0x5 && (keyMarker >> 4) != 0x6) || !Length(keyAt, keyMarker & 0x0F, length)
                    || !Text(keyAt, keyMarker, length, text) || !out.Simple(depth + 1, "key", text))
                    return false;
            }
            if (!Object(value, depth + 1, out))
                return false;
        }
        out.Line(depth, std::string("</") + tag + ">");
        mOnPath[static_cast<size_t>(index)] = false;
        return true;
    }
    default:
        return false; // sets and unknown kinds have no XML form
    }
}

} // namespace

bool IsBinary(std::string_view bytes) noexcept
{
    return bytes.starts_with("bplist00");
}

std::optional<std::string> BinaryToXML(std::string_view bytes)
{
    // Text that is already XML also ends here with no result.
    if (!IsBinary(bytes))
        return std::nullopt;
    XmlWriter w;
    w.Out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n";
    BinaryReader reader(bytes);
    if (!reader.Convert(w))
        return std::nullopt;
    w.Out += "</plist>\n";
    // Moved explicitly because a member of a local object would otherwise be copied into the
    // result.
    return std::move(w.Out);
}

bool ConvertFileToXML(const FolderItem& file)
{
    if (!file.Exists() || file.Directory())
        return false;
    const auto bytes = file.ReadAll();
    // False covers an unreadable file as well as one that is not binary; either way the file stays
    // as it was.
    if (!bytes || !IsBinary(*bytes))
        return false;
    const auto xml = BinaryToXML(*bytes);
    return xml && ReplaceFileAtomically(file, *xml);
}

} // namespace platform::PropertyList

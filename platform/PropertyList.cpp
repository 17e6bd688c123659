#include "platform/PropertyList.h"

#include "platform/AtomicFile.h"
#include "platform/Crypto.h"

#include <plist/plist.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform::PropertyList {

namespace {

struct PlistFree {
    void operator()(void* p) const noexcept { plist_free(static_cast<plist_t>(p)); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

struct CFree {
    void operator()(void* p) const noexcept { std::free(p); }
};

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
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
            return false;
        p += extra + 1;
    }
    return true;
}

void appendEscaped(std::string& out, std::string_view s)
{
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        // A literal CR would come back as LF from any XML reader.
        case '\r': out += "&#13;"; break;
        default: out += c;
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
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
    const int n = static_cast<int>(digits.size());
    if (exponent >= -4 && exponent < 16) {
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
    if (a < 10)
        out += '0';
    out += std::to_string(a);
    return out;
}

// "2011-06-10T14:23:05Z" for seconds since 2001-01-01 00:00:00 UTC.
std::string formatDate(int64_t seconds)
{
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
    int64_t z = days + 11323 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    auto two = [](char* at, int64_t v) {
        at[0] = static_cast<char>('0' + v / 10);
        at[1] = static_cast<char>('0' + v % 10);
    };
    // Four-byte dates of the binary form span the years 1933 to 2069.
    std::string out = std::to_string(y);
    if (out.size() < 4)
        out.insert(0, 4 - out.size(), '0');
    char tail[] = "-MM-DDTHH:MM:SSZ";
    two(tail + 1, m);
    two(tail + 4, d);
    two(tail + 7, rest / 3600);
    two(tail + 10, rest / 60 % 60);
    two(tail + 13, rest % 60);
    return out + tail;
}

// libplist keeps whether an integer was stored signed, but shows it only through its own writer;
// the question arises only for values with the top bit set.
std::string formatInteger(plist_t node)
{
    uint64_t v = 0;
    plist_get_uint_val(node, &v);
    if (v <= static_cast<uint64_t>(INT64_MAX))
        return std::to_string(v);
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    std::unique_ptr<char, CFree> owner(xml);
    const std::string_view text(xml ? xml : "", xml ? length : 0);
    const size_t open = text.find("<integer>");
    const size_t close = text.find("</integer>");
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::to_string(static_cast<int64_t>(v));
    return std::string(text.substr(open + 9, close - open - 9));
}

class Writer {
public:
    bool Value(plist_t node, int depth);
    std::string Out;

private:
    void Line(int depth, std::string_view text)
    {
        Out.append(static_cast<size_t>(depth), '\t');
        Out.append(text);
        Out += '\n';
    }
    bool Simple(int depth, std::string_view tag, std::string_view text)
    {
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
        // Lines get shorter as the indentation grows (a tab counts as eight columns), as the
        // system's tools write them.
        const size_t maxLine = static_cast<size_t>(std::max(16, 76 - 8 * depth));
        const size_t chunk = maxLine / 4 * 3;
        for (size_t i = 0; i < bytes.size(); i += chunk)
            Line(depth, EncodeBase64(bytes.substr(i, chunk)));
        Line(depth, "</data>");
    }
};

bool Writer::Value(plist_t node, int depth)
{
    if (depth > kMaxDepth)
        return false;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        Line(depth, b ? "<true/>" : "<false/>");
        return true;
    }
    case PLIST_UINT:
        return Simple(depth, "integer", formatInteger(node));
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Simple(depth, "real", formatReal(d));
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* s = plist_get_string_ptr(node, &length);
        return Simple(depth, "string", std::string_view(s ? s : "", s ? length : 0));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* d = plist_get_data_ptr(node, &length);
        Data(depth, std::string_view(d ? d : "", d ? length : 0));
        return true;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return Simple(depth, "date", formatDate(sec));
    }
    case PLIST_UID: {
        uint64_t uid = 0;
        plist_get_uid_val(node, &uid);
        Line(depth, "<dict>");
        Simple(depth + 1, "key", "CF$UID");
        Simple(depth + 1, "integer", std::to_string(uid));
        Line(depth, "</dict>");
        return true;
    }
    case PLIST_ARRAY: {
        const uint32_t n = plist_array_get_size(node);
        if (n == 0) {
            Line(depth, "<array/>");
            return true;
        }
        Line(depth, "<array>");
        for (uint32_t i = 0; i < n; ++i)
            if (!Value(plist_array_get_item(node, i), depth + 1))
                return false;
        Line(depth, "</array>");
        return true;
    }
    case PLIST_DICT: {
        if (plist_dict_get_size(node) == 0) {
            Line(depth, "<dict/>");
            return true;
        }
        Line(depth, "<dict>");
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        std::unique_ptr<void, CFree> iterOwner(it);
        while (true) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            std::unique_ptr<char, CFree> keyOwner(key);
            if (!key || !value)
                break;
            if (!Simple(depth + 1, "key", key) || !Value(value, depth + 1))
                return false;
        }
        Line(depth, "</dict>");
        return true;
    }
    default:
        return false;
    }
}

} // namespace

bool IsBinary(std::string_view bytes) noexcept { return bytes.starts_with("bplist00"); }

std::optional<std::string> BinaryToXML(std::string_view bytes)
{
    if (!IsBinary(bytes) || bytes.size() > UINT32_MAX)
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    PlistPtr owner(root);
    if (!root)
        return std::nullopt;
    Writer w;
    w.Out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n";
    if (!w.Value(root, 0))
        return std::nullopt;
    w.Out += "</plist>\n";
    return std::move(w.Out);
}

bool ConvertFileToXML(const FolderItem& file)
{
    if (!file.Exists() || file.Directory())
        return false;
    const auto bytes = file.ReadAll();
    if (!bytes || !IsBinary(*bytes))
        return false;
    const auto xml = BinaryToXML(*bytes);
    return xml && ReplaceFileAtomically(file, *xml);
}

} // namespace platform::PropertyList

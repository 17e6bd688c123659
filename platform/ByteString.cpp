/*
 * Searches, cuts, splits and joins byte strings, and encodes code points as UTF-8. Positions and
 * field numbers are 1-based at the interface and turned into 0-based offsets inside, with 0 left
 * free for "not found". Lengths and positions count bytes, so a cut can fall inside a multi-byte
 * character. Split, CountFields and NthField share one idea of a field: matches are taken from
 * left to right and do not overlap.
 */
#include "platform/ByteString.h"

namespace platform {

size_t InStr(size_t start, std::string_view text, std::string_view find) noexcept
{
    if (find.empty())
        return 0;
    // Start 4 becomes offset 3, so looking for "c" in "abcabc" finds offset 5 and answers 6.
    const size_t from = start == 0 ? 0 : start - 1;
    if (from >= text.size())
        return 0;
    const size_t at = text.find(find, from);
    return at == std::string_view::npos ? 0 : at + 1;
}

std::string Mid(std::string_view text, size_t start, size_t length)
{
    const size_t from = start == 0 ? 0 : start - 1;
    // substr throws when its offset lies beyond the end; this check keeps such a start an empty
    // result. A length that is too long is clipped by substr itself.
    if (from >= text.size())
        return {};
    return std::string(text.substr(from, length));
}

std::string Left(std::string_view text, size_t count) { return std::string(text.substr(0, count)); }

std::string Right(std::string_view text, size_t count)
{
    // Tested first because size minus count would wrap around for a larger count.
    return count >= text.size() ? std::string(text) : std::string(text.substr(text.size() - count));
}

std::vector<std::string> Split(std::string_view text, std::string_view separator)
{
    std::vector<std::string> out;
    // An empty separator matches everywhere without moving on, so the loop below would never end.
    if (separator.empty()) {
        out.emplace_back(text);
        return out;
    }
    size_t pos = 0;
    while (true) {
        const size_t at = text.find(separator, pos);
        if (at == std::string_view::npos) {
            // The rest is added even when empty, so "a," gives "a" and "", and "a,,b" gives three
            // fields.
            out.emplace_back(text.substr(pos));
            return out;
        }
        out.emplace_back(text.substr(pos, at - pos));
        pos = at + separator.size();
    }
}

size_t CountFields(std::string_view text, std::string_view separator)
{
    if (separator.empty())
        return 1;
    size_t n = 1;
    // Goes on behind the whole separator as Split does, so "aaa" with "aa" counts 2 fields, "" and
    // "a".
    for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, at + separator.size()))
        ++n;
    return n;
}

std::string NthField(std::string_view text, std::string_view separator, size_t n)
{
    // Field 0 would wrap the index n - 1 below.
    if (n == 0)
        return {};
    auto fields = Split(text, separator);
    return n <= fields.size() ? fields[n - 1] : std::string();
}

std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view with)
{
    if (find.empty())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    // The search continues in the original text behind the match, so inserted text is not searched
    // again: "aaa" with "aa" replaced by "b" gives "ba", and a replacement containing `find`
    // cannot loop.
    for (size_t at = text.find(find); at != std::string_view::npos; at = text.find(find, pos)) {
        out.append(text.substr(pos, at - pos));
        out.append(with);
        pos = at + find.size();
    }
    out.append(text.substr(pos));
    return out;
}

std::string Replace(std::string_view text, std::string_view find, std::string_view with)
{
    const size_t at = find.empty() ? std::string_view::npos : text.find(find);
    if (at == std::string_view::npos)
        return std::string(text);
    std::string out(text.substr(0, at));
    out.append(with);
    out.append(text.substr(at + find.size()));
    return out;
}

std::string Trim(std::string_view text)
{
    constexpr std::string_view ws = " \t\r\n";
    const size_t first = text.find_first_not_of(ws);
    if (first == std::string_view::npos)
        return {};
    // A byte that is not blank exists by now, so this search cannot fail.
    const size_t last = text.find_last_not_of(ws);
    return std::string(text.substr(first, last - first + 1));
}

// Undoes Split when given the same non-empty separator; no parts give an empty text.
std::string Join(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out.append(separator);
        out.append(parts[i]);
    }
    return out;
}

bool StartsWith(std::string_view text, std::string_view prefix) noexcept { return text.starts_with(prefix); }
bool EndsWith(std::string_view text, std::string_view suffix) noexcept { return text.ends_with(suffix); }

// The lead byte carries the length mark and the top bits, each following byte 0x80 and six more
// bits. U+20AC takes the three-byte branch and becomes E2 82 AC.
void AppendUTF8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace platform

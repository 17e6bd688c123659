#pragma once
// The flat key scan shared by the header, a track piece and a playlist piece: every
// "<key>" … "</key>" pair in byte order, nesting ignored, handed to the piece's key table.

#include "itunes/ParseError.h"
#include "itunes/iTunesLibraryFormat.h"
#include "platform/BytePlaces.h"
#include "platform/ElfData.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace iTunesKeyScan {

inline bool IsWhite(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

} // namespace iTunesKeyScan

/// Points `tokens.Info` at `target` and runs the handler of every key of `data`. A "<key>" with no
/// "</key>" after it ends the scan with "Missing </key>" at the first byte of the key text. After a
/// key the next search starts one byte past the end of its "</key>", so a key written directly
/// after another key's "</key>" is not seen. White space around a key text is trimmed; an empty key
/// and a key without a handler are passed over. Never yields.
template <class Tokens, class Target>
std::optional<ParseError> ScanKeys(Tokens& tokens, Target& target, const platform::ElfData& data)
{
    using namespace iTunesLibraryFormat;
    constexpr size_t npos = std::string_view::npos;
    tokens.Info = &target;
    // The piece's bytes, searched directly: offsets from 0 here, positions from 1 for the handlers.
    // Both tags begin with "<", so one walk over the places of "<" finds them.
    const std::string_view bytes = data.View();
    const char* const at = bytes.data();
    platform::BytePlaces tags(bytes, '<');
    // A "<" starts "<key>" when "key>" follows it, "</key>" when "/key>" does: read four at once.
    const auto word = [](const char* p) {
        uint32_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    const uint32_t keyWord = word(kStartKeyTag.data() + 1);
    const auto startTagAt = [&](size_t offset) {
        return bytes.size() - offset >= kStartKeyTag.size() && word(at + offset + 1) == keyWord;
    };
    const auto endTagAt = [&](size_t offset) {
        return bytes.size() - offset >= kEndKeyTag.size() && at[offset + 1] == '/' && word(at + offset + 2) == keyWord;
    };
    size_t from = 0;
    while (true) {
        size_t s = tags.Next(from);
        while (s != npos && !startTagAt(s))
            s = tags.Next(s + 1);
        if (s == npos)
            break;
        const size_t key = s + kStartKeyTag.size();
        size_t keyEnd = tags.Next(key);
        while (keyEnd != npos && !endTagAt(keyEnd))
            keyEnd = tags.Next(keyEnd + 1);
        if (keyEnd == npos) {
            // The handler object outlives the piece: it must not keep pointing at it.
            tokens.Info = nullptr;
            return ParseError("Missing </key>", static_cast<int32_t>(key) + 1);
        }
        const size_t next = keyEnd + kEndKeyTag.size();
        size_t first = key, last = keyEnd;
        while (first < last && iTunesKeyScan::IsWhite(at[first]))
            ++first;
        while (last > first && iTunesKeyScan::IsWhite(at[last - 1]))
            --last;
        if (last > first)
            if (const auto* run = tokens.HandlerFor(bytes.substr(first, last - first)))
                (*run)(data, static_cast<int32_t>(first) + 1, static_cast<int32_t>(last - first),
                    static_cast<int32_t>(next) + 1);
        from = next + 1;
    }
    tokens.Info = nullptr;
    return std::nullopt;
}

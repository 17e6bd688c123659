#pragma once
// The flat key scan shared by the header, a track piece and a playlist piece: every
// "<key>" … "</key>" pair in byte order, nesting ignored, handed to the piece's key table.

#include "itunes/ParseError.h"
#include "itunes/iTunesLibraryFormat.h"
#include "platform/ElfData.h"

#include <optional>

/// Points `tokens.Info` at `target` and runs the handler of every key of `data`. A "<key>" with no
/// "</key>" after it ends the scan with "Missing </key>" at the first byte of the key text. After a
/// key the next search starts one byte past the end of its "</key>", so a key written directly
/// after another key's "</key>" is not seen. White space around a key text is trimmed; an empty key
/// and a key without a handler are passed over. Never yields.
template <class Tokens, class Target>
std::optional<ParseError> ScanKeys(Tokens& tokens, Target& target, const platform::ElfData& data)
{
    using platform::ElfData;
    using namespace iTunesLibraryFormat;
    tokens.Info = &target;
    int32_t p = 0;
    while (true) {
        const int32_t s = data.InStr(p + 1, ElfData::kEnd, kStartKeyTag);
        if (s == 0)
            break;
        const int32_t k = s + static_cast<int32_t>(kStartKeyTag.size());
        const int32_t e = data.InStr(k, ElfData::kEnd, kEndKeyTag);
        if (e == 0) {
            // The handler object outlives the piece: it must not keep pointing at it.
            tokens.Info = nullptr;
            return ParseError("Missing </key>", k);
        }
        const int32_t n = e + static_cast<int32_t>(kEndKeyTag.size());
        const int32_t ks = data.OutWhite(k, ElfData::kEnd);
        const int32_t ke = data.OutRevWhite(1, e - 1);
        tokens.ProcessToken(data, ks, ke - ks + 1, n);
        p = n;
    }
    tokens.Info = nullptr;
    return std::nullopt;
}

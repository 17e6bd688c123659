/*
 * Keeps a table of handlers by key text and runs the one registered under a key's bytes.
 * Registration must set the bucket's bit in mUsed as well as add the entry, since HandlerFor turns
 * a key away on a clear bit.
 */
#include "platform/ElfDataParser.h"

#include <algorithm>

namespace platform {

ElfDataParser::~ElfDataParser() = default;

void ElfDataParser::TokenHandler(std::string_view token, Handler handler)
{
    // An empty key is never looked up.
    if (token.empty())
        return;
    const size_t b = bucket(token);
    mUsed[b / 64] |= uint64_t { 1 } << (b % 64);
    auto& entries = mTable[b];
    for (auto& e : entries) {
        if (e.Token == token) {
            e.Run = std::move(handler);
            return;
        }
    }
    entries.push_back(Entry { std::string(token), std::move(handler) });
}

int32_t ElfDataParser::ProcessToken(const ElfData& data, int32_t startPos, int32_t length, int32_t nextSearch)
{
    // Subtracting avoids the overflow that startPos + length could bring; of 10 bytes, start 8
    // allows a length of up to 3.
    if (length <= 0 || startPos < 1 || startPos > data.Length() || length > data.Length() - startPos + 1)
        return 0;
    const std::string_view key = data.View().substr(static_cast<size_t>(startPos - 1), static_cast<size_t>(length));
    const Handler* run = HandlerFor(key);
    return run ? (*run)(data, startPos, length, nextSearch) : 0;
}

} // namespace platform

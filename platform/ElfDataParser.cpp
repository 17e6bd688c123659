#include "platform/ElfDataParser.h"

#include <algorithm>

namespace platform {

ElfDataParser::~ElfDataParser() = default;

void ElfDataParser::TokenHandler(std::string_view token, Handler handler)
{
    auto& bucket = mTable[std::min(token.size(), kBuckets)];
    for (auto& e : bucket) {
        if (e.Token == token) {
            e.Run = std::move(handler);
            return;
        }
    }
    bucket.push_back(Entry { std::string(token), std::move(handler) });
}

int32_t ElfDataParser::ProcessToken(const ElfData& data, int32_t startPos, int32_t length, int32_t nextSearch)
{
    if (length <= 0 || startPos < 1 || startPos > data.Length() || length > data.Length() - startPos + 1)
        return 0;
    const std::string_view key = data.View().substr(static_cast<size_t>(startPos - 1), static_cast<size_t>(length));
    for (const auto& e : mTable[std::min(key.size(), kBuckets)]) {
        // Keys of one length mostly differ in their first byte; the rest is compared in place
        // (they are short), not through a call.
        if (e.Token.size() != key.size() || e.Token[0] != key[0])
            continue;
        size_t i = 1;
        while (i < key.size() && e.Token[i] == key[i])
            ++i;
        if (i == key.size())
            return e.Run ? e.Run(data, startPos, length, nextSearch) : 0;
    }
    return 0;
}

} // namespace platform

#pragma once
// The key dispatcher of byte-level readers: a table from key text to handler. A reader finds a key
// in its data and hands its position to ProcessToken, which runs the handler registered under
// those bytes. Look-up is by a hash of the key's length and its first and last bytes, then byte
// comparison, so that most unknown keys are turned away without a comparison.

#include "platform/ElfData.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class ElfDataParser {
public:
    /// A handler gets the data, the position and length of the key text and the position of the
    /// first byte after the key's element; its answer is passed through.
    using Handler = std::function<int32_t(const ElfData& data, int32_t start, int32_t length, int32_t next)>;

    virtual ~ElfDataParser();

    /// Registers `handler` under the key text `token`, replacing one registered before.
    void TokenHandler(std::string_view token, Handler handler);

    /// Runs the handler registered under the `length` bytes at `startPos` of `data` with the same
    /// four arguments and answers its answer; answers 0 and does nothing when none is registered
    /// or the bytes lie outside the data.
    int32_t ProcessToken(const ElfData& data, int32_t startPos, int32_t length, int32_t nextSearch);

    /// The handler registered under `key`; null when none is. Inline, so that a reader's key scan
    /// turns most keys away in a few instructions and calls the handler directly.
    const Handler* HandlerFor(std::string_view key) const noexcept
    {
        if (key.empty())
            return nullptr;
        const size_t b = bucket(key);
        if (!((mUsed[b / 64] >> (b % 64)) & 1))
            return nullptr;
        for (const auto& e : mTable[b])
            if (sameBytes(e.Token, key))
                return e.Run ? &e.Run : nullptr;
        return nullptr;
    }

protected:
    /// Registers a member function of the derived class as a handler.
    template <class Derived>
    void TokenHandler(std::string_view token, int32_t (Derived::*method)(const ElfData&, int32_t, int32_t, int32_t))
    {
        Derived* self = static_cast<Derived*>(this);
        TokenHandler(token,
            [self, method](const ElfData& d, int32_t s, int32_t l, int32_t n) { return (self->*method)(d, s, l, n); });
    }

private:
    struct Entry {
        std::string Token;
        Handler Run;
    };
    static constexpr size_t kBuckets = 128;
    static size_t bucket(std::string_view key) noexcept
    {
        return (key.size() * 37 + static_cast<uint8_t>(key.front()) * 5 + static_cast<uint8_t>(key.back()))
            % kBuckets;
    }
    /// Keys are short: four to sixteen bytes are compared as two words that may overlap.
    template <class Word> static bool sameWords(const char* a, const char* b, size_t n) noexcept
    {
        Word a0, a1, b0, b1;
        std::memcpy(&a0, a, sizeof(Word));
        std::memcpy(&b0, b, sizeof(Word));
        std::memcpy(&a1, a + n - sizeof(Word), sizeof(Word));
        std::memcpy(&b1, b + n - sizeof(Word), sizeof(Word));
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    static bool sameBytes(std::string_view a, std::string_view b) noexcept
    {
        const size_t n = a.size();
        if (n != b.size())
            return false;
        if (n >= 8 && n <= 16)
            return sameWords<uint64_t>(a.data(), b.data(), n);
        if (n >= 4 && n < 8)
            return sameWords<uint32_t>(a.data(), b.data(), n);
        return a == b;
    }
    std::array<std::vector<Entry>, kBuckets> mTable;
    /// A bit per bucket of mTable that holds an entry.
    std::array<uint64_t, kBuckets / 64> mUsed {};
};

} // namespace platform

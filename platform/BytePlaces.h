#pragma once
// The places of one byte value in a byte string, visited front to back: for a scan that looks at
// every "<" of a piece anyway. Sixty-four bytes are compared at once; asking for the next place
// within the same stretch costs a few instructions. Inline, as the scans that use it are the
// inner loops of a reader.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

class BytePlaces {
public:
    BytePlaces(std::string_view bytes, char byte) noexcept
        : mBytes(bytes)
        , mByte(byte)
    {
    }

    /// Offset of the first place at or after `from`; npos when there is none.
#if defined(__GNUC__)
    __attribute__((always_inline))
#endif
    size_t Next(size_t from) noexcept
    {
        size_t block = from & ~size_t { 63 };
        if (block != mBlock) {
            if (from >= mBytes.size())
                return std::string_view::npos;
            Load(block);
        }
        uint64_t bits = mBits & (~uint64_t { 0 } << (from & 63));
        while (bits == 0) {
            block = mBlock + 64;
            if (block >= mBytes.size())
                return std::string_view::npos;
            Load(block);
            bits = mBits;
        }
        return mBlock + static_cast<size_t>(std::countr_zero(bits));
    }

private:
    /// The places in the 64 bytes from `block` (fewer at the end) as the bits of mBits. Once per
    /// 64 bytes, out of the line of Next.
#if defined(__GNUC__)
    __attribute__((noinline))
#endif
    void Load(size_t block) noexcept
    {
        mBlock = block;
        const size_t size = mBytes.size();
        if (size < 64) {
            uint64_t bits = 0;
            for (size_t i = block; i < size; ++i)
                bits |= static_cast<uint64_t>(mBytes[i] == mByte) << (i - block);
            mBits = bits;
            return;
        }
        // The last block is read as the last 64 bytes, its places shifted into line.
        const size_t at = block + 64 <= size ? block : size - 64;
        mBits = places64(mBytes.data() + at) >> (block - at);
    }

    uint64_t places64(const char* p) const noexcept
    {
#if defined(__SSE2__)
        const __m128i wanted = _mm_set1_epi8(mByte);
        const auto mask = [&](int i) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
            return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted))));
        };
        return mask(0) | mask(1) << 16 | mask(2) << 32 | mask(3) << 48;
#else
        uint64_t bits = 0;
        for (int i = 0; i < 64; ++i)
            bits |= static_cast<uint64_t>(p[i] == mByte) << i;
        return bits;
#endif
    }

    std::string_view mBytes;
    char mByte;
    size_t mBlock = std::string_view::npos;
    uint64_t mBits = 0;
};

} // namespace platform

#pragma once
// A look-up table of a track list: from a key to the track added last with that key. Open
// addressing over slots that hold the tracks themselves, so adding a track allocates nothing of
// its own (the library's tracks are many). Keys are read from the tracks as they are.

#include "itunes/iTunesTrack.h"

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

template <class Key, Key iTunesTrack::*Field> class iTunesTrackIndex {
public:
    using KeyView = std::conditional_t<std::is_same_v<Key, std::string>, std::string_view, Key>;

    /// Makes `track` the one found under its key, in place of the track found there before.
    void Put(const std::shared_ptr<iTunesTrack>& track)
    {
        if ((mCount + 1) * 2 > mSlots.size())
            grow();
        const size_t i = find(track.get()->*Field);
        if (!mSlots[i])
            ++mCount;
        mSlots[i] = track;
    }

    std::shared_ptr<iTunesTrack> Get(KeyView key) const
    {
        if (mSlots.empty())
            return nullptr;
        return mSlots[find(key)];
    }

private:
    // Fibonacci hashing spreads neighbouring track IDs over the table.
    size_t home(KeyView key) const noexcept
    {
        uint64_t h = 0;
        if constexpr (std::is_same_v<Key, std::string>)
            h = std::hash<std::string_view> {}(key);
        else
            h = static_cast<uint64_t>(static_cast<uint32_t>(key));
        return static_cast<size_t>((h * 0x9E3779B97F4A7C15ull) >> mShift);
    }
    // The slot that holds the key, or the empty slot where it belongs.
    size_t find(KeyView key) const noexcept
    {
        const size_t mask = mSlots.size() - 1;
        size_t i = home(key);
        while (mSlots[i] && !(mSlots[i].get()->*Field == key))
            i = (i + 1) & mask;
        return i;
    }
    void grow()
    {
        std::vector<std::shared_ptr<iTunesTrack>> old = std::move(mSlots);
        const size_t size = old.empty() ? 16 : old.size() * 2;
        mSlots.assign(size, nullptr);
        mShift = 64 - std::countr_zero(size);
        for (auto& track : old)
            if (track)
                mSlots[find(track.get()->*Field)] = std::move(track);
    }

    std::vector<std::shared_ptr<iTunesTrack>> mSlots;
    size_t mCount = 0;
    int mShift = 64;
};

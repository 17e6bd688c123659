#pragma once
// A look-up table of a track list: from a key to the track added last with that key. Open
// addressing over slots that hold the tracks themselves, so adding a track allocates nothing of
// its own (the library's tracks are many). Keys are read from the tracks as they are.

#include "itunes/iTunesTrack.h"
#include "platform/LargePages.h"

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

    /// Makes room for `count` tracks at once, so that putting them never grows the table again.
    void Reserve(size_t count)
    {
        size_t size = mSlots.empty() ? 16 : mSlots.size();
        while (count * 2 > size)
            size *= 2;
        if (size > mSlots.size())
            rehash(size);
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
    void grow() { rehash(mSlots.empty() ? 16 : mSlots.size() * 2); }
    void rehash(size_t size)
    {
        Slots old = std::move(mSlots);
        mSlots.assign(size, nullptr);
        mShift = 64 - std::countr_zero(size);
        for (auto& track : old)
            if (track)
                mSlots[find(track.get()->*Field)] = std::move(track);
    }

    // A library's tables are big: on large pages.
    using Slots = std::vector<std::shared_ptr<iTunesTrack>, platform::LargePageAllocator<std::shared_ptr<iTunesTrack>>>;
    Slots mSlots;
    size_t mCount = 0;
    int mShift = 64;
};

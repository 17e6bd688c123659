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
            rehash(mSlots.empty() ? 16 : mSlots.size() * 2);
        if (!place(track)) {
            mScattered = true;
            rehash(mSlots.size());
            place(track);
        }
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
        size_t i = home(key);
        // No track lies further from its home than the furthest placed.
        for (size_t distance = 0; distance <= mMaxDistance && mSlots[i]; ++distance) {
            if (mSlots[i].get()->*Field == key)
                return mSlots[i];
            i = (i + 1) & (mSlots.size() - 1);
        }
        return nullptr;
    }

private:
    // Track IDs are placed by their own value, so that tracks looked up in the order of their IDs
    // (as the library's playlists list them) are found side by side in memory. IDs that crowd
    // together (a library made to do so) make it fall back for good to scattering: Fibonacci
    // hashing, as persistent IDs always are.
    static constexpr bool kAlwaysScattered = std::is_same_v<Key, std::string>;
    static constexpr size_t kMaxDistanceInPlace = 32;

    size_t home(KeyView key) const noexcept
    {
        uint64_t h = 0;
        if constexpr (kAlwaysScattered)
            h = std::hash<std::string_view> {}(key);
        else if (!mScattered)
            return static_cast<uint32_t>(key) & (mSlots.size() - 1);
        else
            h = static_cast<uint64_t>(static_cast<uint32_t>(key));
        return static_cast<size_t>((h * 0x9E3779B97F4A7C15ull) >> mShift);
    }
    // Puts the track into its key's slot; false, with nothing changed, where a track placed by its
    // ID would lie too far from its home.
    bool place(const std::shared_ptr<iTunesTrack>& track)
    {
        const Key& key = track.get()->*Field;
        const size_t mask = mSlots.size() - 1;
        const bool bounded = !kAlwaysScattered && !mScattered;
        size_t i = home(key), distance = 0;
        while (mSlots[i] && !(mSlots[i].get()->*Field == key)) {
            if (bounded && distance == kMaxDistanceInPlace)
                return false;
            i = (i + 1) & mask;
            ++distance;
        }
        if (distance > mMaxDistance)
            mMaxDistance = distance;
        if (!mSlots[i])
            ++mCount;
        mSlots[i] = track;
        return true;
    }
    void rehash(size_t size)
    {
        Slots old = std::move(mSlots);
        for (bool placed = false; !placed;) {
            mSlots.assign(size, nullptr);
            mShift = 64 - std::countr_zero(size);
            mCount = 0;
            mMaxDistance = 0;
            placed = true;
            for (const auto& track : old) {
                if (track && !place(track)) {
                    mScattered = true;
                    placed = false;
                    break;
                }
            }
        }
    }

    // A library's tables are big: on large pages.
    using Slots = std::vector<std::shared_ptr<iTunesTrack>, platform::LargePageAllocator<std::shared_ptr<iTunesTrack>>>;
    Slots mSlots;
    size_t mCount = 0;
    size_t mMaxDistance = 0;
    int mShift = 64;
    bool mScattered = kAlwaysScattered;
};

/*
 * Keeps the entries in a vector in insertion order, and a hash map from each key to its position
 * there. Access by key goes through the map and then indexes the vector, while listing walks the
 * vector alone. Every change must leave the two in step.
 */
#include "platform/Dictionary.h"

#include "platform/Exceptions.h"

namespace platform {

// The reference points into the entry vector, so adding a new key or removing one can invalidate
// it.
const Variant& Dictionary::Value(const Variant& key) const
{
    auto it = mIndex.find(key);
    if (it == mIndex.end())
        throw KeyNotFoundException("Key not found: " + key.StringValue());
    return mEntries[it->second].second;
}

void Dictionary::SetValue(const Variant& key, Variant value)
{
    auto it = mIndex.find(key);
    if (it != mIndex.end()) {
        mEntries[it->second].second = std::move(value);
        return;
    }
    // The size before the append is the position the new entry will take: with two entries stored,
    // the key maps to 2. Appending first would make it one too high.
    mIndex.emplace(key, mEntries.size());
    mEntries.emplace_back(key, std::move(value));
}

// Returns a copy, which later changes to the dictionary do not touch; a missing key is not
// inserted.
Variant Dictionary::Lookup(const Variant& key, const Variant& fallback) const
{
    auto it = mIndex.find(key);
    return it == mIndex.end() ? fallback : mEntries[it->second].second;
}

void Dictionary::Remove(const Variant& key)
{
    auto it = mIndex.find(key);
    if (it == mIndex.end())
        throw KeyNotFoundException("Key not found: " + key.StringValue());
    // Copied out because the position is still needed after the map item is erased.
    const size_t at = it->second;
    mEntries.erase(mEntries.begin() + static_cast<std::ptrdiff_t>(at));
    mIndex.erase(it);
    // Erasing moved the later entries down one place, so their positions must follow: removing
    // position 1 of four turns 2 and 3 into 1 and 2. This visits the whole map, so a removal takes
    // time linear in the number of entries.
    for (auto& [k, i] : mIndex)
        if (i > at)
            --i;
}

void Dictionary::Clear()
{
    mEntries.clear();
    mIndex.clear();
}

const Variant& Dictionary::Key(size_t i) const
{
    if (i >= mEntries.size())
        throw OutOfBoundsException("Dictionary index out of range");
    return mEntries[i].first;
}

const Variant& Dictionary::ValueAt(size_t i) const
{
    if (i >= mEntries.size())
        throw OutOfBoundsException("Dictionary index out of range");
    return mEntries[i].second;
}

std::vector<Variant> Dictionary::Keys() const
{
    std::vector<Variant> out;
    out.reserve(mEntries.size());
    for (const auto& e : mEntries)
        out.push_back(e.first);
    return out;
}

std::vector<Variant> Dictionary::Values() const
{
    std::vector<Variant> out;
    out.reserve(mEntries.size());
    for (const auto& e : mEntries)
        out.push_back(e.second);
    return out;
}

} // namespace platform

#pragma once
// Key-value store that lists its keys in insertion order. Keys compare exactly (see Variant).

#include "platform/Variant.h"

#include <unordered_map>
#include <vector>

namespace platform {

class Dictionary {
public:
    /// The value stored under the key; KeyNotFoundException when there is none.
    const Variant& Value(const Variant& key) const;
    /// Stores the value; a new key goes to the end of the key order, an existing one keeps its place.
    void SetValue(const Variant& key, Variant value);
    Variant Lookup(const Variant& key, const Variant& fallback) const;
    bool HasKey(const Variant& key) const { return mIndex.count(key) != 0; }
    void Remove(const Variant& key);
    void Clear();

    size_t Count() const noexcept { return mEntries.size(); }
    /// Key and value of entry i (0-based, insertion order).
    const Variant& Key(size_t i) const;
    const Variant& ValueAt(size_t i) const;
    std::vector<Variant> Keys() const;
    std::vector<Variant> Values() const;

private:
    std::vector<std::pair<Variant, Variant>> mEntries;
    std::unordered_map<Variant, size_t, VariantHash> mIndex;
};

} // namespace platform

#pragma once
// A value of any of the runtime's kinds. Scalars are held by value; objects (Dictionary,
// MemoryBlock, FolderItem, Pair) and arrays by shared reference, as the runtime's objects are.
// An empty variant (Type::Nil) and a variant holding a null object (Type::Object, no object) are
// different things: the tagged value encoding writes only the second.

#include "platform/Color.h"
#include "platform/Date.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform {

class Dictionary;
class FolderItem;
class MemoryBlock;
class Pair;
class Variant;

/// Text encoding code of UTF-8 text (the Mac OS text-encoding value).
inline constexpr int32_t kEncodingUTF8 = 0x08000100;

/// A string with an optional text-encoding label; the bytes are never converted.
struct TaggedString {
    std::string Bytes;
    std::optional<int32_t> Encoding;
};

using VariantArray = std::vector<Variant>;

class Variant {
public:
    enum class Type { Nil, Int32, Int64, Double, Single, Boolean, String, Date, Color, Object, Array };

    using Object = std::variant<std::monostate, std::shared_ptr<Dictionary>, std::shared_ptr<MemoryBlock>,
                                std::shared_ptr<FolderItem>, std::shared_ptr<Pair>>;

    Variant() = default;
    Variant(int32_t v) : mValue(v) {}
    Variant(int64_t v) : mValue(v) {}
    Variant(double v) : mValue(v) {}
    Variant(float v) : mValue(v) {}
    Variant(bool v) : mValue(v) {}
    /// UTF-8 text, labelled as such.
    Variant(const char* utf8) : mValue(TaggedString{utf8, kEncodingUTF8}) {}
    Variant(std::string utf8) : mValue(TaggedString{std::move(utf8), kEncodingUTF8}) {}
    Variant(TaggedString s) : mValue(std::move(s)) {}
    Variant(const platform::Date& d) : mValue(d) {}
    Variant(platform::Color c) : mValue(c) {}
    Variant(std::shared_ptr<Dictionary> d);
    Variant(std::shared_ptr<MemoryBlock> m);
    Variant(std::shared_ptr<FolderItem> f);
    Variant(std::shared_ptr<Pair> p);
    Variant(VariantArray a) : mValue(std::make_shared<VariantArray>(std::move(a))) {}

    /// A variant holding a null object.
    static Variant NilObject() { Variant v; v.mValue = Object{}; return v; }

    Type type() const noexcept;
    bool IsNil() const noexcept { return type() == Type::Nil; }
    /// True for an empty variant and for a null object.
    bool IsNull() const noexcept;
    bool IsNumeric() const noexcept;

    // Conversions follow the runtime: numbers convert among themselves (Double to integer through
    // the one conversion rule), strings read as numbers through Val, numbers print through Str.
    int32_t Int32Value() const;
    int64_t Int64Value() const;
    double DoubleValue() const;
    bool BooleanValue() const;
    /// The string's bytes, or the text form of a scalar.
    std::string StringValue() const;
    const TaggedString* TaggedStringValue() const noexcept { return std::get_if<TaggedString>(&mValue); }
    std::optional<platform::Date> DateValue() const;
    std::optional<platform::Color> ColorValue() const;

    /// The object, when the variant holds one of that class; else null.
    std::shared_ptr<Dictionary> AsDictionary() const;
    std::shared_ptr<MemoryBlock> AsMemoryBlock() const;
    std::shared_ptr<FolderItem> AsFolderItem() const;
    std::shared_ptr<Pair> AsPair() const;
    std::shared_ptr<VariantArray> AsArray() const;

    /// Key equality of the runtime's dictionary: numbers compare by value across the numeric
    /// kinds, strings byte for byte (the encoding label does not count), objects by identity.
    friend bool operator==(const Variant& a, const Variant& b) noexcept;
    size_t Hash() const noexcept;

private:
    std::variant<std::monostate, int32_t, int64_t, double, float, bool, TaggedString, platform::Date, platform::Color,
                 Object, std::shared_ptr<VariantArray>>
        mValue;
};

struct VariantHash {
    size_t operator()(const Variant& v) const noexcept { return v.Hash(); }
};

} // namespace platform

/*
 * Reads, converts, compares and hashes a value that holds one of several kinds. The index of the
 * active alternative in mValue becomes a Type in type(), and the conversions, equality and Hash
 * switch on that Type before taking the value out with std::get. Values that are not already
 * integers reach the integer conversions through DoubleValue, then ToInt32 or ToInt64. Equality
 * and Hash serve hashed containers as a pair: values that compare equal need the same hash, so a
 * change to one calls for a look at the other.
 */
#include "platform/Variant.h"

#include "platform/Dictionary.h"
#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"
#include "platform/Numbers.h"
#include "platform/Pair.h"

#include <cmath>
#include <functional>

namespace platform {

// A null pointer passed to these constructors still gives Type::Object, not Type::Nil: IsNil is
// then false while IsNull is true.
Variant::Variant(std::shared_ptr<Dictionary> d) : mValue(Object(std::move(d))) {}
Variant::Variant(std::shared_ptr<MemoryBlock> m) : mValue(Object(std::move(m))) {}
Variant::Variant(std::shared_ptr<FolderItem> f) : mValue(Object(std::move(f))) {}
Variant::Variant(std::shared_ptr<Pair> p) : mValue(Object(std::move(p))) {}

Variant::Type Variant::type() const noexcept
{
    // The case numbers are positions in the alternative list of mValue in the header. Inserting or
    // moving an alternative there shifts the ones after it, so this switch must change with it;
    // otherwise std::get in the callers throws on a wrong Type.
    switch (mValue.index()) {
    case 0: return Type::Nil;
    case 1: return Type::Int32;
    case 2: return Type::Int64;
    case 3: return Type::Double;
    case 4: return Type::Single;
    case 5: return Type::Boolean;
    case 6: return Type::String;
    case 7: return Type::Date;
    case 8: return Type::Color;
    case 9: return Type::Object;
    default: return Type::Array;
    }
}

bool Variant::IsNull() const noexcept
{
    if (mValue.index() == 0)
        return true;
    // An object slot is null in two ways: std::monostate, as NilObject leaves it, or a shared_ptr
    // of a known class that points at nothing. Arrays are not examined and count as not null.
    if (auto* o = std::get_if<Object>(&mValue))
        return std::visit([](const auto& p) {
            if constexpr (std::is_same_v<std::decay_t<decltype(p)>, std::monostate>)
                return true;
            else
                return p == nullptr;
        }, *o);
    return false;
}

bool Variant::IsNumeric() const noexcept
{
    const Type t = type();
    return t == Type::Int32 || t == Type::Int64 || t == Type::Double || t == Type::Single;
}

double Variant::DoubleValue() const
{
    switch (type()) {
    case Type::Int32: return std::get<int32_t>(mValue);
    case Type::Int64: return static_cast<double>(std::get<int64_t>(mValue));
    case Type::Double: return std::get<double>(mValue);
    case Type::Single: return std::get<float>(mValue);
    case Type::Boolean: return std::get<bool>(mValue) ? 1.0 : 0.0;
    case Type::String: return Val(std::get<TaggedString>(mValue).Bytes);
    // Nil, dates, colors, objects and arrays read as 0 instead of failing, and the integer
    // conversions inherit that.
    default: return 0.0;
    }
}

int64_t Variant::Int64Value() const
{
    // Integers are returned directly because a double holds only 53 significant bits:
    // 9007199254740993 would come back as 9007199254740992.
    switch (type()) {
    case Type::Int32: return std::get<int32_t>(mValue);
    case Type::Int64: return std::get<int64_t>(mValue);
    default: return ToInt64(DoubleValue());
    }
}

int32_t Variant::Int32Value() const
{
    switch (type()) {
    case Type::Int32: return std::get<int32_t>(mValue);
    case Type::Int64: {
        const int64_t v = std::get<int64_t>(mValue);
        return ToInt32(static_cast<double>(v));
    }
    default: return ToInt32(DoubleValue());
    }
}

bool Variant::BooleanValue() const
{
    switch (type()) {
    case Type::Boolean: return std::get<bool>(mValue);
    // Only the exact bytes True count, which is also what StringValue writes for a true Boolean.
    // The strings "true" and "1" both read as false.
    case Type::String: return std::get<TaggedString>(mValue).Bytes == "True";
    case Type::Nil: return false;
    default: return IsNumeric() && DoubleValue() != 0.0;
    }
}

std::string Variant::StringValue() const
{
    switch (type()) {
    case Type::String: return std::get<TaggedString>(mValue).Bytes;
    case Type::Int32: return Str(std::get<int32_t>(mValue));
    case Type::Int64: return Str(std::get<int64_t>(mValue));
    case Type::Double: return Str(std::get<double>(mValue));
    case Type::Single: return Str(static_cast<double>(std::get<float>(mValue)));
    case Type::Boolean: return std::get<bool>(mValue) ? "True" : "False";
    case Type::Date: return std::get<platform::Date>(mValue).SQLDateTime();
    // Nil, colors, objects and arrays have no text form here and give an empty string, so an empty
    // result does not prove that a string was held.
    default: return {};
    }
}

std::optional<platform::Date> Variant::DateValue() const
{
    if (auto* d = std::get_if<platform::Date>(&mValue))
        return *d;
    return std::nullopt;
}

std::optional<platform::Color> Variant::ColorValue() const
{
    if (auto* c = std::get_if<platform::Color>(&mValue))
        return *c;
    return std::nullopt;
}

namespace {
// Takes the pointer from get_if, so both mismatches end in null: a variant that holds no object at
// all (o is null) and one that holds an object of another class.
template <typename T> std::shared_ptr<T> objectAs(const Variant::Object* o)
{
    if (!o)
        return nullptr;
    if (auto* p = std::get_if<std::shared_ptr<T>>(o))
        return *p;
    return nullptr;
}
} // namespace

std::shared_ptr<Dictionary> Variant::AsDictionary() const { return objectAs<Dictionary>(std::get_if<Object>(&mValue)); }
std::shared_ptr<MemoryBlock> Variant::AsMemoryBlock() const { return objectAs<MemoryBlock>(std::get_if<Object>(&mValue)); }
std::shared_ptr<FolderItem> Variant::AsFolderItem() const { return objectAs<FolderItem>(std::get_if<Object>(&mValue)); }
std::shared_ptr<Pair> Variant::AsPair() const { return objectAs<Pair>(std::get_if<Object>(&mValue)); }

std::shared_ptr<VariantArray> Variant::AsArray() const
{
    if (auto* a = std::get_if<std::shared_ptr<VariantArray>>(&mValue))
        return *a;
    return nullptr;
}

namespace {
// Reduces an object to its address. An empty slot and a null pointer of whichever class all give
// nullptr, so null objects compare equal and hash alike.
const void* objectIdentity(const Variant::Object& o)
{
    return std::visit([](const auto& p) -> const void* {
        if constexpr (std::is_same_v<std::decay_t<decltype(p)>, std::monostate>)
            return nullptr;
        else
            return p.get();
    }, o);
}

bool isInteger(Variant::Type t) { return t == Variant::Type::Int32 || t == Variant::Type::Int64; }
} // namespace

bool operator==(const Variant& a, const Variant& b) noexcept
{
    const auto ta = a.type(), tb = b.type();
    // Numbers are compared before the types are, so Int32 5 equals Double 5.0. Two integers are
    // compared as int64_t to keep all their bits. Boolean is not numeric, so true does not equal
    // 1.
    if (a.IsNumeric() && b.IsNumeric()) {
        if (isInteger(ta) && isInteger(tb))
            return a.Int64Value() == b.Int64Value();
        return a.DoubleValue() == b.DoubleValue();
    }
    // An empty variant and a null object differ here, since their types are Nil and Object.
    if (ta != tb)
        return false;
    switch (ta) {
    case Variant::Type::Nil: return true;
    case Variant::Type::Boolean: return std::get<bool>(a.mValue) == std::get<bool>(b.mValue);
    case Variant::Type::String:
        return std::get<TaggedString>(a.mValue).Bytes == std::get<TaggedString>(b.mValue).Bytes;
    case Variant::Type::Date: return std::get<platform::Date>(a.mValue) == std::get<platform::Date>(b.mValue);
    case Variant::Type::Color: return std::get<platform::Color>(a.mValue) == std::get<platform::Color>(b.mValue);
    case Variant::Type::Object:
        return objectIdentity(std::get<Variant::Object>(a.mValue)) == objectIdentity(std::get<Variant::Object>(b.mValue));
    // Arrays compare by shared pointer: a copy of a variant equals its source, while two
    // separately built arrays with the same elements do not.
    case Variant::Type::Array:
        return std::get<std::shared_ptr<VariantArray>>(a.mValue) == std::get<std::shared_ptr<VariantArray>>(b.mValue);
    default: return false;
    }
}

size_t Variant::Hash() const noexcept
{
    if (IsNumeric()) {
        // Equal numbers of different kinds must hash alike: hash integral values as integers.
        const double d = DoubleValue();
        if (isInteger(type()))
            return std::hash<int64_t>{}(Int64Value());
        // Double 2.0 takes this path and hashes as the integer 2, like Int32 2, while 2.5 goes on
        // to the double hash. The bound lies just below 2^63, about 9.223e18, so the cast cannot
        // overflow; it also turns infinity away, and NaN fails the first test.
        if (std::trunc(d) == d && std::fabs(d) < 9.2e18)
            return std::hash<int64_t>{}(static_cast<int64_t>(d));
        return std::hash<double>{}(d);
    }
    switch (type()) {
    case Type::Nil: return 0x9e3779b9;
    case Type::Boolean: return std::get<bool>(mValue) ? 1 : 2;
    case Type::String: return std::hash<std::string>{}(std::get<TaggedString>(mValue).Bytes);
    case Type::Date: return std::hash<int64_t>{}(std::get<platform::Date>(mValue).TotalSeconds());
    case Type::Color: {
        const auto c = std::get<platform::Color>(mValue);
        // Packs the channels side by side: Red 1, Green 2, Blue 3 gives 65536 + 512 + 3 = 66051.
        return (size_t(c.Red) << 16) | (size_t(c.Green) << 8) | c.Blue;
    }
    case Type::Object: return std::hash<const void*>{}(objectIdentity(std::get<Object>(mValue)));
    default: return std::hash<const void*>{}(std::get<std::shared_ptr<VariantArray>>(mValue).get());
    }
}

} // namespace platform

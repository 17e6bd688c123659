#pragma once
// The XML-RPC value codec: which XML-RPC type a value gets, how a typed value is written into an
// XML document, and how a received type element reads back. Stateless.
//
// Reading keeps the old client's habits, which the maker's server has always lived with: every
// number reads back as a Double, a boolean is true only for "1", an unreadable date is the current
// date and time, and the containers are read by position rather than by element name.

#include "platform/Date.h"
#include "platform/Pair.h"
#include "platform/Variant.h"

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace XMLRPC {

/// Arrays and structs nested deeper than this read as nil; an answer that holds such a value
/// counts as unreadable.
inline constexpr int kMaximumDepth = 64;

/// The XML-RPC type name of a value: "array", "int" (32-bit integers only), "double",
/// "dateTime.iso8601", "string", "boolean" or "struct" (a Dictionary); "" for every other value,
/// a Pair included. "i4" and "base64" are never guessed.
std::string GuessType(const platform::Variant& value);

/// The value itself when it holds a Pair (a typed value), else a new Pair of its guessed type and it.
std::shared_ptr<platform::Pair> VariantToPair(const platform::Variant& value);

/// Appends to `parent` an element named by the pair's type name, filled from the pair's value,
/// and returns it. An unknown type name gives an empty element. A value that does not fit its
/// type name is the caller's error and throws (a nil date: NilObjectException; a struct that is
/// no Dictionary or an array that is no array: RuntimeException).
pugi::xml_node Encode(const platform::Pair& pair, pugi::xml_node parent);

/// The value of a received type element, that is the first child of a "value" element. No node
/// gives "", a text node its text, an element of an unknown name nil. "int", "i4" and "double"
/// give a Double ("42" is 42.0); empty ones the 32-bit integer 0. "boolean" is true only for "1".
platform::Variant Decode(pugi::xml_node node);

/// The date and local time that "YYYY[-]MM[-]DDTHH:MM:SS..." names (anything after the seconds is
/// ignored); the current date and time for any other text or an impossible date.
platform::Date ParseISO8601(std::string_view text);

/// Str(number) with "0" put in front up to `width` characters; -5 to width 3 is "0-5".
std::string ZeroPad(int32_t number, int32_t width);

/// Text that an XML 1.0 document can carry: characters XML forbids and bytes that are not
/// UTF-8 are dropped.
std::string XMLText(std::string_view text);

/// What the text of a methodResponse holds.
struct Response {
    enum class Kind {
        Value,      ///< a result (which may be nil)
        Fault,      ///< a fault: FaultCode and FaultString
        Empty,      ///< the text is empty
        Unreadable, ///< not XML, another root, a missing part, or nested too deep
    };
    Kind kind = Kind::Empty;
    platform::Variant Value;
    int32_t FaultCode = 0;
    std::string FaultString;
};

/// Reads a methodResponse positionally: the root's first child either is "params" (then its
/// first param's value is decoded) or is taken as a fault whose struct holds the code member
/// and then the text member. Never throws for any input.
Response ParseResponse(std::string_view text);

} // namespace XMLRPC

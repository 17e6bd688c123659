/*
 * Translates between Variants and the XML of XML-RPC. Encode walks a value down into type
 * elements, taking each type from a Pair or from GuessType, while decode walks the elements back
 * up into Variants. ParseResponse loads a server's answer, sorts it into value, fault or
 * unreadable, and uses decode for the value. Reading goes mostly by position rather than by
 * element name, and malformed scalars turn into defaults instead of errors.
 */
#include "services/XMLRPC.h"

#include "platform/Crypto.h"
#include "platform/Dictionary.h"
#include "platform/Exceptions.h"
#include "platform/Numbers.h"
#include "platform/Yield.h"

#include <charconv>
#include <cmath>
#include <cstring>

using platform::Variant;

namespace XMLRPC {

namespace {

bool named(pugi::xml_node node, const char* name) { return std::strcmp(node.name(), name) == 0; }

bool isText(pugi::xml_node node) { return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata; }

/// The text of a node as the old document model gave it: a text node's own text, "" for elements.
std::string textOf(pugi::xml_node node) { return node && isText(node) ? node.value() : std::string(); }

// Encode writes all its text through here, so characters XML cannot carry are dropped first;
// pugixml escapes markup when the tree is saved.
void appendText(pugi::xml_node parent, std::string_view text)
{
    parent.append_child(pugi::node_pcdata).set_value(XMLText(text).c_str());
}

/// The pattern "-#.####################": no exponent, at most twenty fraction digits, no
/// trailing zeros; a minus sign only for numbers below zero.
std::string formatDouble(double value)
{
    if (!std::isfinite(value))
        return platform::Str(value);
    // This also catches negative zero, which to_chars would write as "-0".
    if (value == 0.0)
        return "0";
    // Large enough for any finite double in fixed notation: the longest, near either end of the
    // exponent range, stay below 350 characters.
    char buf[512];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string text(buf, res.ptr);
    const size_t point = text.find('.');
    // The first conversion gives the shortest digits that read back to the same double, so 0.1
    // stays "0.1". Only longer fractions are rounded: 1e-21 has 21 digits, becomes "0." with
    // twenty zeros, and is trimmed to "0.", then "0". A tiny negative number ends as "-0", hence
    // the last test.
    if (point != std::string::npos && text.size() - point - 1 > 20) {
        res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 20);
        text.assign(buf, res.ptr);
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
        if (text == "-0")
            text = "0";
    }
    return text;
}

struct DecodeState {
    // Carried by reference through the recursion, so one container nested too deeply anywhere
    // marks the whole result.
    bool tooDeep = false;
};

Variant decode(pugi::xml_node node, int depth, DecodeState& state)
{
    // The node is what stands inside a value element. An empty value therefore reads as "", and
    // bare text without a type element as a string.
    if (!node)
        return std::string();
    if (isText(node))
        return std::string(node.value());
    const pugi::xml_node content = node.first_child();
    if (named(node, "array") || named(node, "struct")) {
        // Depth counts enclosing arrays and structs, starting at 0, so at most kMaximumDepth of
        // them nest. This bounds the recursion on input from outside.
        if (depth >= kMaximumDepth) {
            state.tooDeep = true;
            return Variant();
        }
    }
    if (named(node, "array")) {
        platform::VariantArray items;
        // The content is taken as the "data" element whatever its name.
        for (pugi::xml_node item = content.first_child(); item; item = item.next_sibling()) {
            platform::yieldPoint();
            items.push_back(decode(item.first_child(), depth + 1, state));
        }
        return Variant(std::move(items));
    }
    if (named(node, "base64")) {
        // Text that does not decode as base64 yields an empty string, not an error.
        auto bytes = platform::DecodeBase64(textOf(content));
        return Variant(platform::TaggedString{bytes ? std::move(*bytes) : std::string(), std::nullopt});
    }
    // Only the exact text "1" is true; "true" or " 1" reads as false.
    if (named(node, "boolean"))
        return Variant(textOf(content) == "1");
    if (named(node, "dateTime.iso8601"))
        return Variant(content ? ParseISO8601(textOf(content)) : platform::Date::Now());
    if (named(node, "struct")) {
        auto dict = std::make_shared<platform::Dictionary>();
        for (pugi::xml_node member = content; member; member = member.next_sibling()) {
            platform::yieldPoint();
            // The first child is taken as the name and the second as the value, whatever they are
            // called. A missing value reads as "".
            const pugi::xml_node name = member.first_child();
            const pugi::xml_node value = name.next_sibling();
            dict->SetValue(Variant(textOf(name.first_child())), decode(value.first_child(), depth + 1, state));
        }
        return Variant(dict);
    }
    // An empty number element gives an Int32 zero, even for "double".
    if (named(node, "double") || named(node, "int") || named(node, "i4"))
        return content ? Variant(platform::Val(textOf(content))) : Variant(int32_t{0});
    if (named(node, "string"))
        return Variant(textOf(content));
    return Variant();
}

/// Reads two digits at `at` when they are there.
bool digits(std::string_view text, size_t at, size_t count, int& out)
{
    if (at + count > text.size())
        return false;
    // A bad character leaves a partial number in out, so it may be used only after a true return.
    out = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

} // namespace

std::string GuessType(const Variant& value)
{
    switch (value.type()) {
    case Variant::Type::Array: return "array";
    case Variant::Type::Int32: return "int";
    case Variant::Type::Double: return "double";
    case Variant::Type::Date: return "dateTime.iso8601";
    case Variant::Type::String: return "string";
    case Variant::Type::Boolean: return "boolean";
    // Of the objects, only a Dictionary has a type here; others give "".
    case Variant::Type::Object: return value.AsDictionary() ? "struct" : "";
    default: return "";
    }
}

// A Pair lets the caller choose the type: Left names the element, Right holds the value. That is
// how "i4" or "base64" is written, since GuessType never returns them.
std::shared_ptr<platform::Pair> VariantToPair(const Variant& value)
{
    if (auto pair = value.AsPair())
        return pair;
    return std::make_shared<platform::Pair>(Variant(GuessType(value)), value);
}

pugi::xml_node Encode(const platform::Pair& pair, pugi::xml_node parent)
{
    const std::string type = pair.Left.StringValue();
    const Variant& value = pair.Right;
    // The element is attached before the value is checked, so an exception below leaves a partial
    // tree in parent.
    pugi::xml_node element = parent.append_child(type.c_str());

    if (type == "array") {
        auto items = value.AsArray();
        if (!items)
            throw platform::RuntimeException("Type mismatch: an array was expected");
        pugi::xml_node data = element.append_child("data");
        for (const Variant& item : *items) {
            platform::yieldPoint();
            Encode(*VariantToPair(item), data.append_child("value"));
        }
    } else if (type == "boolean") {
        appendText(element, value.BooleanValue() ? "1" : "0");
    } else if (type == "dateTime.iso8601") {
        const auto date = value.DateValue();
        if (!date) {
            if (value.IsNull())
                throw platform::NilObjectException("A date was expected");
            throw platform::RuntimeException("Type mismatch: a date was expected");
        }
        // The date part has no hyphens, for example 20240305T09:07:02. No time zone is written.
        appendText(element, ZeroPad(date->Year(), 4) + ZeroPad(date->Month(), 2) + ZeroPad(date->Day(), 2) + "T" +
                                ZeroPad(date->Hour(), 2) + ":" + ZeroPad(date->Minute(), 2) + ":" +
                                ZeroPad(date->Second(), 2));
    } else if (type == "struct") {
        auto dict = value.AsDictionary();
        if (!dict)
            throw platform::RuntimeException("Illegal cast: a Dictionary was expected");
        for (size_t i = 0; i < dict->Count(); ++i) {
            platform::yieldPoint();
            pugi::xml_node member = element.append_child("member");
            appendText(member.append_child("name"), dict->Key(i).StringValue());
            Encode(*VariantToPair(dict->ValueAt(i)), member.append_child("value"));
        }
    } else if (type == "double") {
        appendText(element, formatDouble(value.DoubleValue()));
    } else if (type == "int" || type == "i4") {
        appendText(element, platform::Str(int64_t{value.Int32Value()}));
    } else if (type == "string" || type == "base64") {
        // No encoding happens here for base64: the text goes out as given.
        appendText(element, value.StringValue());
    }
    return element;
}

Variant Decode(pugi::xml_node node)
{
    // The depth mark is dropped here, so a container nested too deeply simply reads as an empty
    // Variant.
    DecodeState state;
    return decode(node, 0, state);
}

platform::Date ParseISO8601(std::string_view text)
{
    // Both 20240305T09:07:02 and 2024-03-05T09:07:02 are accepted, each hyphen being optional. The
    // position moves on after a failure too, which is harmless because ok stops further reads.
    // Anything after the seconds, such as a zone, is ignored. Text that does not fit, or names an
    // impossible date, gives the current time.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    size_t at = 0;
    const auto hyphen = [&] {
        if (at < text.size() && text[at] == '-')
            ++at;
    };
    bool ok = digits(text, at, 4, year);
    at += 4;
    hyphen();
    ok = ok && digits(text, at, 2, month);
    at += 2;
    hyphen();
    ok = ok && digits(text, at, 2, day);
    at += 2;
    ok = ok && at < text.size() && text[at] == 'T';
    ++at;
    ok = ok && digits(text, at, 2, hour) && at + 2 < text.size() && text[at + 2] == ':';
    at += 3;
    ok = ok && digits(text, at, 2, minute) && at + 2 < text.size() && text[at + 2] == ':';
    at += 3;
    ok = ok && digits(text, at, 2, second);
    if (!ok || !platform::Date::IsValid(year, month, day, hour, minute, second))
        return platform::Date::Now();
    return platform::Date(year, month, day, hour, minute, second);
}

std::string ZeroPad(int32_t number, int32_t width)
{
    std::string text = platform::Str(int64_t{number});
    // The comparison is signed, so a zero or negative width leaves the text alone. Longer numbers
    // are never cut: 5 at width 2 gives "05", 2024 at width 2 stays "2024".
    if (width > static_cast<int32_t>(text.size()))
        text.insert(0, static_cast<size_t>(width) - text.size(), '0');
    return text;
}

std::string XMLText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        size_t len = 0;
        char32_t cp = 0;
        // The lead byte gives the length and the top bits; each following byte adds six. E2 82 AC
        // starts with 2, becomes 0x82, then 0x20AC. A stray continuation byte matches no case and
        // keeps length 0.
        if (c < 0x80) {
            len = 1, cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07;
        }
        bool valid = len > 0 && i + len <= n;
        for (size_t k = 1; valid && k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                valid = false;
            else
                cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are no characters.
        static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && cp >= kMinimum[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!valid) {
            // Only one byte is skipped, so a good character after a broken lead survives: E2 41
            // loses E2 and keeps "A".
            ++i;
            continue;
        }
        // Well-formed characters that XML 1.0 forbids, such as U+0001 or U+FFFE, are dropped
        // whole.
        const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                             (cp >= 0xE000 && cp <= 0xFFFD) || cp >= 0x10000;
        if (allowed)
            out.append(text.substr(i, len));
        i += len;
    }
    return out;
}

Response ParseResponse(std::string_view text)
{
    Response r;
    if (text.empty())
        return r;
    // Set before parsing, so every early return below reports an unreadable answer. Empty text has
    // already left with the default kind.
    r.kind = Response::Kind::Unreadable;
    pugi::xml_document doc;
    // Whitespace-only text between elements is dropped (pugixml's default), so that reading by
    // position sees the elements only.
    if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto))
        return r;
    const pugi::xml_node root = doc.document_element();
    if (!root || !named(root, "methodResponse"))
        return r;
    const pugi::xml_node first = root.first_child();
    if (!first)
        return r;

    if (named(first, "params")) {
        // The path is params, param, value; further parameters are ignored. An empty value element
        // still counts as an answer and reads as "".
        const pugi::xml_node value = first.first_child().first_child();
        if (!value)
            return r;
        DecodeState state;
        Variant result = decode(value.first_child(), 0, state);
        if (state.tooDeep)
            return r;
        r.kind = Response::Kind::Value;
        r.Value = std::move(result);
        return r;
    }

    // Any other first child is a fault: value, struct, then the code and the text member.
    const pugi::xml_node structure = first.first_child().first_child();
    // The code must come first and the text second, as member names are not checked. Within a
    // member, the value is the sibling after the name.
    const pugi::xml_node codeMember = structure.first_child();
    const pugi::xml_node textMember = codeMember.next_sibling();
    const pugi::xml_node codeValue = codeMember.first_child().next_sibling();
    const pugi::xml_node textValue = textMember.first_child().next_sibling();
    if (!codeValue || !textValue)
        return r;
    // A member's text is the text of its type element, or the value element's own text.
    const auto memberText = [](pugi::xml_node value) {
        // Both <value><int>4</int></value> and <value>4</value> give "4".
        const pugi::xml_node inner = value.first_child();
        return isText(inner) ? std::string(inner.value()) : textOf(inner.first_child());
    };
    r.kind = Response::Kind::Fault;
    r.FaultCode = platform::ToInt32(platform::Val(memberText(codeValue)));
    r.FaultString = memberText(textValue);
    return r;
}

} // namespace XMLRPC

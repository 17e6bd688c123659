/*
 * Collects typed parameters and writes them out as a methodCall document. The AddParam methods
 * store pairs of type name and value through append, and Serialize has Encode turn the pairs into
 * elements of a temporary tree, which writeNode then prints. Since encoding waits until Serialize,
 * a stored array or dictionary is written as it stands at that moment.
 */
#include "services/XMLRPCMessage.h"

#include "services/XMLRPC.h"

#include "platform/Crypto.h"
#include "platform/Exceptions.h"
#include "platform/Yield.h"

#include <pugixml.hpp>

namespace XMLRPC {

namespace {

// Looks at each source character once, so the ampersand of an inserted entity is not escaped
// again. The text ends at the first zero byte.
void escapeInto(std::string& out, const char* text)
{
    for (; *text; ++text) {
        switch (*text) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        // A literal carriage return would reach the server as a line feed.
        case '\r': out += "&#13;"; break;
        default: out.push_back(*text);
        }
    }
}

/// The document as compact text: no whitespace between elements, empty elements as "<name/>".
void writeNode(std::string& out, pugi::xml_node node)
{
    // Whatever is not a text node is written as an element by its name, and attributes are not
    // written.
    if (node.type() == pugi::node_pcdata) {
        escapeInto(out, node.value());
        return;
    }
    out += '<';
    out += node.name();
    // A text node counts as a child even when its text is empty, so such an element gets a start
    // and an end tag.
    if (!node.first_child()) {
        out += "/>";
        return;
    }
    out += '>';
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        writeNode(out, child);
    out += "</";
    out += node.name();
    out += '>';
}

} // namespace

void Message::append(const char* type, platform::Variant value)
{
    mParams.push_back(std::make_shared<platform::Pair>(platform::Variant(type), std::move(value)));
}

// Goes through the virtual typed methods, so a subclass that overrides one of them also sees the
// values added here.
void Message::AddParam(const platform::Variant& value)
{
    const std::string type = GuessType(value);
    if (type == "array")
        AddParam_Array(value);
    else if (type == "boolean")
        AddParam_Boolean(value.BooleanValue());
    else if (type == "dateTime.iso8601")
        AddParam_Date(*value.DateValue());
    else if (type == "double")
        AddParam_Double(value.DoubleValue());
    else if (type == "int")
        AddParam_Integer(value.Int32Value());
    else if (type == "struct")
        AddParam_Dictionary(value.AsDictionary());
    else if (type == "string")
        AddParam_String(value.StringValue());
}

void Message::AddParam_Array(const platform::Variant& array)
{
    // Checked before append, so a refused value leaves the parameters unchanged.
    if (!array.AsArray())
        throw platform::RuntimeException("Type mismatch: an array was expected");
    append("array", array);
}

void Message::AddParam_Boolean(bool value) { append("boolean", value); }
void Message::AddParam_String(const std::string& value) { append("string", value); }
void Message::AddParam_Date(const platform::Date& value) { append("dateTime.iso8601", value); }

void Message::AddParam_Dictionary(std::shared_ptr<platform::Dictionary> value)
{
    append("struct", std::move(value));
}

void Message::AddParam_Double(double value) { append("double", value); }
void Message::AddParam_Integer(int32_t value) { append("int", value); }

// Encoded at once, so the caller's bytes need not outlive the call.
void Message::AddParam_Binary(std::string_view bytes) { append("base64", platform::EncodeBase64(bytes, 76)); }

void Message::Constructor() {}

void Message::Constructor(const std::string& methodName)
{
    // A virtual call. The name is set afterwards and so replaces one that a subclass's Constructor
    // has set.
    Constructor();
    MethodName = methodName;
}

std::string Message::Serialize() const
{
    pugi::xml_document doc;
    pugi::xml_node call = doc.append_child("methodCall");
    call.append_child("methodName").append_child(pugi::node_pcdata).set_value(XMLText(MethodName).c_str());
    pugi::xml_node params = call.append_child("params");
    for (const auto& pair : mParams) {
        platform::yieldPoint();
        Encode(*pair, params.append_child("param").append_child("value"));
    }
    // Written by hand because writeNode starts at the call element and knows no declarations.
    std::string text = "<?xml version=\"1.0\"?>";
    writeNode(text, call);
    return text;
}

} // namespace XMLRPC

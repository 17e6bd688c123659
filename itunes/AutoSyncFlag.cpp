#include "itunes/AutoSyncFlag.h"

#include <pugixml.hpp>

namespace AutoSyncFlag {

namespace {

constexpr const char* kPreferencesQuery = "//key[text() = 'pref:130:Preferences']/following-sibling::data[1]";
/// The flag's place in the data text, counting characters from 1.
constexpr size_t kFlagCharacter = 19875;

// The document of a preference file's text (white space kept, as positions count it) and the data
// element after the key, empty when the text is no XML or has no such key.
struct Document {
    pugi::xml_document Xml;
    bool Parsed = false;
    pugi::xml_node Data;
};

void load(std::string_view xml, Document& out)
{
    out.Parsed = static_cast<bool>(out.Xml.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata));
    if (!out.Parsed)
        return;
    const pugi::xpath_node_set nodes = out.Xml.select_nodes(kPreferencesQuery);
    if (!nodes.empty())
        out.Data = nodes.first().node();
}

// The data element's text: its first child when that is text.
pugi::xml_node textOf(const pugi::xml_node& data)
{
    const pugi::xml_node text = data.first_child();
    return text.type() == pugi::node_pcdata || text.type() == pugi::node_cdata ? text : pugi::xml_node();
}

// Byte offset of character number n (from 1) of UTF-8 text; npos when the text is shorter.
size_t characterOffset(std::string_view text, size_t n)
{
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++count == n)
            return i;
    }
    return std::string_view::npos;
}

} // namespace

Reading Read(std::string_view xml)
{
    Document doc;
    load(xml, doc);
    if (!doc.Parsed)
        return Reading::Unreadable;
    if (!doc.Data)
        return Reading::Off;
    const std::string_view text = textOf(doc.Data).value();
    const size_t at = characterOffset(text, kFlagCharacter);
    if (at == std::string_view::npos)
        return Reading::Unreadable;
    return text[at] == 'A' ? Reading::On : Reading::Off;
}

std::optional<std::string> Write(std::string_view xml, bool on)
{
    Document doc;
    load(xml, doc);
    const pugi::xml_node node = doc.Data ? doc.Data.first_child() : pugi::xml_node();
    if (node.type() != pugi::node_pcdata)
        return std::nullopt;
    const std::string_view text = node.value();
    const size_t at = characterOffset(text, kFlagCharacter);
    // Only a place that holds one of the flag's two letters is the flag; anything else would be
    // a change to data of unknown meaning.
    if (at == std::string_view::npos || (text[at] != 'A' && text[at] != 'E'))
        return std::nullopt;
    const char wanted = on ? 'A' : 'E';
    if (text[at] == wanted)
        return std::string(xml);
    // Change that one byte in the file as it is, so that nothing else of it moves. The parsed text
    // must be the file's own bytes at its place (no line ends or entities rewritten by parsing).
    const ptrdiff_t start = node.offset_debug();
    if (start < 0 || static_cast<size_t>(start) > xml.size()
        || xml.substr(static_cast<size_t>(start)).substr(0, text.size()) != text)
        return std::nullopt;
    std::string updated(xml);
    updated[static_cast<size_t>(start) + at] = wanted;
    return updated;
}

} // namespace AutoSyncFlag

/*
 * Locates the files of iTunes, above all the library file. For that, the preference file is
 * converted to XML, the alias in it is followed to a folder, the music folder's "iTunes" folder
 * stands in when there is none, and the first known library name that exists there is returned.
 * The other look-ups only build a path and do not test that anything is there.
 */
#include "itunes/iTunesSpecialFolder.h"

#include "platform/ByteString.h"
#include "platform/Crypto.h"
#include "platform/Exceptions.h"
#include "platform/MacAlias.h"
#include "platform/PropertyList.h"
#include "platform/SpecialFolder.h"

#include <pugixml.hpp>

namespace iTunesSpecialFolder {

using platform::FolderItem;

namespace {

// In a property list a key and its value are siblings, so the value is the first data element
// after the key with this text.
constexpr const char* kAliasQuery = "//key[text() = 'alis:1:iTunes Library Location']/following-sibling::data[1]";

// The folder that the preference file's alias names; none when there is no usable alias.
std::optional<FolderItem> aliasedLibraryFolder(const FolderItem& prefs)
{
    const auto bytes = prefs.ReadAll();
    if (!bytes) {
        // The file is there but its bytes cannot be had: the library it names may lie elsewhere,
        // so the usual folder is no answer either.
        if (prefs.LastErrorCode() == FolderItem::kIOError)
            throw platform::RuntimeException("The iTunes preference file cannot be read: " + prefs.NativePath());
        return std::nullopt;
    }
    pugi::xml_document doc;
    if (!doc.load_buffer(bytes->data(), bytes->size(), pugi::parse_default))
        return std::nullopt;
    const pugi::xpath_node_set nodes = doc.select_nodes(kAliasQuery);
    if (nodes.empty())
        return std::nullopt;
    // An element without text needs no test of its own: pugixml gives an empty node for the
    // missing child, and an empty string as its value.
    const auto record = platform::DecodeBase64(nodes.first().node().first_child().value());
    if (!record)
        return std::nullopt;
    const auto alias = platform::ParseAliasRecord(*record);
    if (!alias)
        return std::nullopt;
    return platform::ResolveAlias(*alias);
}

} // namespace

std::optional<FolderItem> Prefs()
{
    return platform::SpecialFolder::Preferences().Child("com.apple.iTunes.plist");
}

std::optional<FolderItem> MusicLibrary()
{
    return MusicLibraryMac();
}

std::optional<FolderItem> MusicLibraryMac()
{
    const auto prefs = Prefs();
    if (!prefs)
        return std::nullopt;
    // Must come before the alias is read: the reader below parses XML only, so a binary list would
    // yield no alias and the search would move to the music folder.
    ConvertPrefsToXML(*prefs);
    std::optional<FolderItem> folder = aliasedLibraryFolder(*prefs);
    if (!folder)
        folder = platform::SpecialFolder::Music().Child("iTunes");
    // The order is the preference: when both files exist, "iTunes Library.xml" wins.
    for (const char* name : { "iTunes Library.xml", "iTunes Music Library.xml" }) {
        FolderItem file = folder->Child(name);
        if (file.Exists())
            return file;
    }
    return std::nullopt;
}

std::optional<FolderItem> iTunesApplication()
{
    return platform::SpecialFolder::Applications().Child("iTunes.app");
}

std::optional<FolderItem> GetFolderItemFromFileURL(std::string_view url)
{
    return FolderItem::FromFileURL(platform::Replace(url, "file://localhost", "file://"));
}

void ConvertPrefsToXML(const FolderItem& prefs)
{
    platform::PropertyList::ConvertFileToXML(prefs);
}

} // namespace iTunesSpecialFolder

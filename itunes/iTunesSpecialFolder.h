#pragma once
// Where iTunes keeps its files: the preference file, the library file, the application and the
// files of the library's tracks. Keeps no state; every call looks at the file system afresh.
// Blocking file access on the calling thread.

#include "platform/FolderItem.h"

#include <optional>
#include <string_view>

namespace iTunesSpecialFolder {

/// "com.apple.iTunes.plist" in the user's preferences folder, whether or not it exists.
std::optional<platform::FolderItem> Prefs();

/// The iTunes library file (MusicLibraryMac).
std::optional<platform::FolderItem> MusicLibrary();

/// "iTunes Library.xml", else "iTunes Music Library.xml", in the library folder; none when neither
/// exists. The library folder is the one that the preference file's alias under
/// "alis:1:iTunes Library Location" points to, or the music folder's "iTunes" folder when the
/// preference file is missing or unreadable, has no such alias, or the alias is invalid or names
/// no existing item. Converts the preference file to XML first. A preference file that fails to
/// read (an I/O error) throws RuntimeException naming it.
std::optional<platform::FolderItem> MusicLibraryMac();

/// "iTunes.app" in the applications folder.
std::optional<platform::FolderItem> iTunesApplication();

/// The file of a URL as the library stores it: the first "file://localhost" becomes "file://",
/// then the URL is read as a file URL with its percent escapes decoded. None when it is no file URL,
/// names a host other than "localhost", or decodes to a path with a zero byte.
std::optional<platform::FolderItem> GetFolderItemFromFileURL(std::string_view url);

/// The conversion step before the preference file is read: a binary property list is rewritten
/// as XML in place (atomically); an XML file is left byte for byte as it is; a missing file is not
/// created. The outcome is not reported: a file that could not be converted is read as it is.
void ConvertPrefsToXML(const platform::FolderItem& prefs);

} // namespace iTunesSpecialFolder

/*
 * Binds five header keys to handlers that each read the value after their key and store it through
 * Info. ScanKeys sets Info before it runs a handler and clears it when the scan ends, so the
 * handlers work only inside a scan.
 */
#include "itunes/iTunesHeaderTokens.h"

#include "itunes/iTunesClass.h"
#include "itunes/iTunesLibraryFormat.h"

using platform::ElfData;
namespace fmt = iTunesLibraryFormat;

iTunesHeaderTokens::iTunesHeaderTokens()
{
    TokenHandler("Major Version", &iTunesHeaderTokens::MajorVersion);
    TokenHandler("Minor Version", &iTunesHeaderTokens::MinorVersion);
    TokenHandler("Application Version", &iTunesHeaderTokens::ApplicationVersion);
    TokenHandler("Music Folder", &iTunesHeaderTokens::MusicFolder);
    TokenHandler("Library Persistent ID", &iTunesHeaderTokens::LibraryPersistentID);
}

// Header texts are stored as written, entities and all.

int32_t iTunesHeaderTokens::MajorVersion(const ElfData& data, int32_t, int32_t, int32_t next)
{
    // The position next lies just past "</key>", where the search for the value element begins. A
    // value without text stores 0, and a repeated key overwrites the earlier value.
    Info->MajorVersion = fmt::GrabInteger(data, next);
    // ScanKeys discards this result, so it cannot stop the scan.
    return 0;
}

int32_t iTunesHeaderTokens::MinorVersion(const ElfData& data, int32_t, int32_t, int32_t next)
{
    Info->MinorVersion = fmt::GrabInteger(data, next);
    return 0;
}

int32_t iTunesHeaderTokens::ApplicationVersion(const ElfData& data, int32_t, int32_t, int32_t next)
{
    Info->ApplicationVersion = fmt::GrabString(data, next);
    return 0;
}

int32_t iTunesHeaderTokens::MusicFolder(const ElfData& data, int32_t, int32_t, int32_t next)
{
    Info->MusicFolderText = fmt::GrabString(data, next);
    return 0;
}

int32_t iTunesHeaderTokens::LibraryPersistentID(const ElfData& data, int32_t, int32_t, int32_t next)
{
    Info->LibraryPersistentID = fmt::GrabString(data, next);
    return 0;
}

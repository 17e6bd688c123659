/*
 * Turns the keys of one playlist piece into fields of the playlist that Info points to. The
 * constructor ties each key text to a handler; a handler takes the value from position next,
 * stores it and returns 0. Handlers write through Info without testing it, so it must point to a
 * playlist before a scan starts. The kind keys all write the single Type field, so the order of
 * keys in the piece decides which kind remains.
 */
#include "itunes/iTunesPlaylistTokens.h"

#include "itunes/iTunesLibraryFormat.h"
#include "itunes/iTunesPlaylist.h"

using platform::ElfData;
namespace fmt = iTunesLibraryFormat;
using Type = iTunesPlaylist::PlaylistType;

// Each text is the key as the library file spells it, spaces included, so "TV Shows" leads to
// TVShows. A new key needs both an entry here and a handler.
iTunesPlaylistTokens::iTunesPlaylistTokens()
{
    TokenHandler("Name", &iTunesPlaylistTokens::Name);
    TokenHandler("Master", &iTunesPlaylistTokens::Master);
    TokenHandler("Playlist ID", &iTunesPlaylistTokens::PlaylistID);
    TokenHandler("Playlist Persistent ID", &iTunesPlaylistTokens::PlaylistPersistentID);
    TokenHandler("Parent Persistent ID", &iTunesPlaylistTokens::ParentPersistentID);
    TokenHandler("Track ID", &iTunesPlaylistTokens::TrackID);
    TokenHandler("Distinguished Kind", &iTunesPlaylistTokens::DistinguishedKind);
    TokenHandler("Music", &iTunesPlaylistTokens::Music);
    TokenHandler("Movies", &iTunesPlaylistTokens::Movies);
    TokenHandler("TV Shows", &iTunesPlaylistTokens::TVShows);
    TokenHandler("Podcasts", &iTunesPlaylistTokens::Podcasts);
    TokenHandler("Audiobooks", &iTunesPlaylistTokens::Audiobooks);
    TokenHandler("Purchased Music", &iTunesPlaylistTokens::PurchasedMusic);
    TokenHandler("Party Shuffle", &iTunesPlaylistTokens::PartyShuffle);
    TokenHandler("iTunesU", &iTunesPlaylistTokens::iTunesU);
    TokenHandler("Folder", &iTunesPlaylistTokens::Folder);
    TokenHandler("Smart Info", &iTunesPlaylistTokens::SmartInfo);
}

int32_t iTunesPlaylistTokens::Name(const ElfData& data, int32_t, int32_t, int32_t next)
{
    Info->Name = fmt::GrabString(data, next);
    return 0;
}

// Without this key the ID stays 0. The playlist list indexes by this number, so of several
// playlists with the same ID GetPlaylist finds the one added last.
int32_t iTunesPlaylistTokens::PlaylistID(const ElfData& data, int32_t, int32_t, int32_t next)
{
    Info->PlaylistID = fmt::GrabInteger(data, next);
    return 0;
}

// Decides whether the playlist survives: the list drops a playlist whose text is still empty after
// the scan.
int32_t iTunesPlaylistTokens::PlaylistPersistentID(const ElfData& data, int32_t, int32_t, int32_t next)
{
    Info->PlaylistPersistentID = fmt::GrabString(data, next);
    return 0;
}

// Appends where the other handlers assign, so order and repeats are kept: IDs 5, 7, 5 give three
// items.
int32_t iTunesPlaylistTokens::TrackID(const ElfData& data, int32_t, int32_t, int32_t next)
{
    // Every "Track ID" of the piece is an item, those of the nested item dictionaries too.
    Info->PlaylistTracks.push_back(iTunesPlaylistTrack { fmt::GrabInteger(data, next) });
    return 0;
}

// Stores a false value too, unlike the kind keys, so the last "Master" key read decides.
int32_t iTunesPlaylistTokens::Master(const ElfData& data, int32_t, int32_t, int32_t next)
{
    Info->Master = fmt::GrabBoolean(data, next);
    return 0;
}

// The pattern of all kind keys: Music true, then Podcasts true, then Movies false leaves Podcasts,
// because the last true value wins and false writes nothing.
int32_t iTunesPlaylistTokens::Music(const ElfData& data, int32_t, int32_t, int32_t next)
{
    // A false value leaves the kind as it was.
    if (fmt::GrabBoolean(data, next))
        Info->Type = Type::Music;
    return 0;
}

int32_t iTunesPlaylistTokens::Movies(const ElfData& data, int32_t, int32_t, int32_t next)
{
    if (fmt::GrabBoolean(data, next))
        Info->Type = Type::Movies;
    return 0;
}

int32_t iTunesPlaylistTokens::TVShows(const ElfData& data, int32_t, int32_t, int32_t next)
{
    if (fmt::GrabBoolean(data, next))
        Info->Type = Type::TVShows;
    return 0;
}

int32_t iTunesPlaylistTokens::Podcasts(const ElfData& data, int32_t, int32_t, int32_t next)
{
    if (fmt::GrabBoolean(data, next))
        Info->Type = Type::Podcasts;
    return 0;
}

int32_t iTunesPlaylistTokens::Audiobooks(const ElfData& data, int32_t, int32_t, int32_t next)
{
    if (fmt::GrabBoolean(data, next))
        Info->Type = Type::Audiobooks;
    return 0;
}

int32_t iTunesPlaylistTokens::PurchasedMusic(const ElfData& data, int32_t, int32_t, int32_t next)
{
    if (fmt::GrabBoolean(data, next))
        Info->Type = Type::PurchasedMusic;
    return 0;
}

int32_t iTunesPlaylistTokens::Folder(const ElfData& data, int32_t, int32_t, int32_t next)
{
    if (fmt::GrabBoolean(data, next))
        Info->Type = Type::Folder;
    return 0;
}

// Keeps the parent as text only; no playlist is looked up here, and the text stays empty for a
// playlist without this key.
int32_t iTunesPlaylistTokens::ParentPersistentID(const ElfData& data, int32_t, int32_t, int32_t next)
{
    Info->ParentPersistentID = fmt::GrabString(data, next);
    return 0;
}

// The key alone marks the playlist as smart. Its value is not read, which is why no parameter is
// named.
int32_t iTunesPlaylistTokens::SmartInfo(const ElfData&, int32_t, int32_t, int32_t)
{
    Info->Smart = true;
    return 0;
}

// Competes with Music and the others for the same field: a piece with both keys true gets the kind
// whose key comes later.
int32_t iTunesPlaylistTokens::PartyShuffle(const ElfData& data, int32_t, int32_t, int32_t next)
{
    if (fmt::GrabBoolean(data, next))
        Info->Type = Type::PartyShuffle;
    return 0;
}

int32_t iTunesPlaylistTokens::iTunesU(const ElfData& data, int32_t, int32_t, int32_t next)
{
    if (fmt::GrabBoolean(data, next))
        Info->Type = Type::iTunesU;
    return 0;
}

// The field starts at -1, so a stored 0 can be told from a missing key.
int32_t iTunesPlaylistTokens::DistinguishedKind(const ElfData& data, int32_t, int32_t, int32_t next)
{
    Info->DistinguishedKind = fmt::GrabInteger(data, next);
    return 0;
}

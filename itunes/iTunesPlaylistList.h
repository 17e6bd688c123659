#pragma once
// All kept playlists of the library, in file order, with a hash index by playlist ID.

#include "itunes/ParseError.h"
#include "itunes/iTunesLibraryFormat.h"
#include "platform/ElfData.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

class iTunesPlaylist;

class iTunesPlaylistList {
public:
    iTunesPlaylistList();
    virtual ~iTunesPlaylistList();

    /// The playlists in the order added.
    std::vector<std::shared_ptr<iTunesPlaylist>> Playlists;

    /// Splits the playlist stretch of the library file before every "Name" key and reads each
    /// piece, with that key put back in front, into a playlist; keeps those with a playlist
    /// persistent ID. The first piece with a ParseError ends the reading with it. The piece before
    /// the first "Name" key is read too and, having no persistent ID, dropped. Yields per piece.
    virtual std::optional<ParseError> Parse(const platform::ElfData& data);
    /// Parse of the stretch from `start` of `data` up to the first `end` after it, in one pass:
    /// each piece of the split is also searched for `end`, which no separator can overlap, so a
    /// big file is read front to back only once. When `end` follows nowhere the stretch is empty:
    /// nothing is added and the answer says so.
    iTunesLibraryFormat::StretchEnd ParseUntil(const platform::ElfData& data, int32_t start, std::string_view end);
    /// The playlist added last with that playlist ID, or none.
    virtual std::shared_ptr<iTunesPlaylist> GetPlaylist(int32_t playlistID) const;
    /// Appends the playlist and indexes it under its PlaylistID. NilObjectException for none.
    virtual void Add(std::shared_ptr<iTunesPlaylist> playlist);

private:
    std::unordered_map<int32_t, std::shared_ptr<iTunesPlaylist>> PlaylistsDictionary;
};

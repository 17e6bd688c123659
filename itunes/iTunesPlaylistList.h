#pragma once
// All kept playlists of the library, in file order, with a hash index by playlist ID.

#include "itunes/ParseError.h"
#include "platform/ElfData.h"

#include <cstdint>
#include <memory>
#include <optional>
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
    /// The playlist added last with that playlist ID, or none.
    virtual std::shared_ptr<iTunesPlaylist> GetPlaylist(int32_t playlistID) const;
    /// Appends the playlist and indexes it under its PlaylistID. NilObjectException for none.
    virtual void Add(std::shared_ptr<iTunesPlaylist> playlist);

private:
    std::unordered_map<int32_t, std::shared_ptr<iTunesPlaylist>> PlaylistsDictionary;
};

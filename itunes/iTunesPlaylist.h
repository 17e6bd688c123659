#pragma once
// One playlist of the iTunes library. A playlist owns its items and holds its tracks; the tracks
// refer back to it without owning it.

#include "itunes/ParseError.h"
#include "itunes/iTunesPlaylistTrack.h"
#include "platform/ElfData.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class iTunesTrack;

class iTunesPlaylist {
public:
    /// The kind of playlist: the last of the nine kind keys read with a true value, or None.
    enum class PlaylistType : int32_t {
        None = 0,
        Music = 1,
        Movies = 2,
        TVShows = 3,
        Podcasts = 4,
        Audiobooks = 5,
        PurchasedMusic = 6,
        PartyShuffle = 7,
        iTunesU = 8,
        Folder = 9,
    };

    virtual ~iTunesPlaylist();

    std::string Name;
    bool Master = false;
    /// A playlist read without one is not kept.
    std::string PlaylistPersistentID;
    /// Never set.
    bool AllItems = false;
    /// One item per "Track ID" key of the playlist's piece, in file order.
    std::vector<iTunesPlaylistTrack> PlaylistTracks;
    int32_t PlaylistID = 0;
    PlaylistType Type = PlaylistType::None;
    std::string ParentPersistentID;
    /// True when the playlist has a "Smart Info" key.
    bool Smart = false;
    /// -1 when the playlist has none.
    int32_t DistinguishedKind = -1;
    /// The track of each item whose track ID names a track of the library, in item order.
    std::vector<std::shared_ptr<iTunesTrack>> Tracks;

    /// Key scan of one playlist piece (its "Name" key in front); a ParseError for a key without
    /// "</key>".
    virtual std::optional<ParseError> Parse(const platform::ElfData& data);
};

#pragma once
// One item of a playlist: the "Track ID" that the item names.

#include <cstdint>

class iTunesPlaylistTrack {
public:
    int32_t TrackID = 0;
};

#pragma once
// An ordered list of tracks with two hash indexes: by track ID and by persistent ID. The library's
// track list, and each group that the duplicate finder answers.

#include "itunes/ParseError.h"
#include "itunes/iTunesLibraryFormat.h"
#include "itunes/iTunesTrack.h"
#include "itunes/iTunesTrackIndex.h"
#include "platform/ElfData.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class iTunesTrackList {
public:
    iTunesTrackList();
    virtual ~iTunesTrackList();

    /// The tracks in the order added, repeats included.
    std::vector<std::shared_ptr<iTunesTrack>> Tracks;

    /// Splits the track stretch of the library file into one piece per track and adds a track for
    /// each; the first piece with a ParseError is not added and ends the reading with that error.
    /// Yields after each track.
    virtual std::optional<ParseError> Parse(const platform::ElfData& data);

    /// Parse of the stretch from `start` of `data` up to the first `end` after it, in one pass:
    /// `end` must begin with the track separator (as the playlists marker does), so the split
    /// finds it without a search of its own, and a big file is read front to back only once.
    iTunesLibraryFormat::StretchEnd ParseUntil(const platform::ElfData& data, int32_t start, std::string_view end);
    /// The track added last with that track ID, or none.
    virtual std::shared_ptr<iTunesTrack> GetTrackById(int32_t trackID) const;
    /// Appends the track and indexes it under its TrackID and PersistentID, replacing an earlier
    /// track with the same key in that index. NilObjectException for no track.
    virtual void Add(std::shared_ptr<iTunesTrack> track);
    /// The track added last with that persistent ID (exact, case-sensitive), or none. The index is
    /// made at the first look-up, from the tracks in the list then (the program itself makes none).
    virtual std::shared_ptr<iTunesTrack> GetTrackByPersistentId(std::string_view persistentID) const;

private:
    /// Indexes the tracks from `first` on, which were appended without.
    void indexFrom(size_t first);

    iTunesTrackIndex<int32_t, &iTunesTrack::TrackID> idDictionary;
    mutable iTunesTrackIndex<std::string, &iTunesTrack::PersistentID> persistentIdDictionary;
    /// The tracks from here on are not in persistentIdDictionary yet.
    mutable size_t mPersistentIndexed = 0;
};

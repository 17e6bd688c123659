#pragma once
// The key table of one track piece: fills an iTunesTrack. Every text value is entity-decoded.

#include "platform/ElfDataParser.h"

class iTunesTrack;

class iTunesTrackTokens : public platform::ElfDataParser {
public:
    /// Fills the key table. PlayCount, Year, TrackCount and Composer have handlers but no key, so
    /// those fields of a track stay empty.
    iTunesTrackTokens();

    /// The track that the handlers fill; none between scans.
    iTunesTrack* Info = nullptr;

protected:
    int32_t TotalTime(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
    int32_t Name(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
    int32_t Genre(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
    int32_t Kind(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
    int32_t PlayCount(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
    int32_t Size(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
    int32_t Year(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
    int32_t TrackCount(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
    int32_t Album(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
    int32_t Artist(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
    int32_t TrackID(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
    int32_t Composer(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
    int32_t PersistentID(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
    int32_t Rating(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
    int32_t Location(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
    int32_t BitRate(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
};

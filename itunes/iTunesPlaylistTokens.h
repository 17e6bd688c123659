/*
 * Declares a key scanner that holds no playlist data of its own: its handlers reach their target
 * through the public Info pointer, which is set from outside for the length of a scan. One object,
 * with its table built once, can therefore serve playlist after playlist, but only one at a time,
 * since a second scan on the same object would redirect the handlers of the first.
 */
#pragma once
// The key table of one playlist piece: fills an iTunesPlaylist. Texts are taken as they stand.

#include "platform/ElfDataParser.h"

// A forward declaration is enough, as only a pointer is held here; the handlers' source file
// includes the full class.
class iTunesPlaylist;

class iTunesPlaylistTokens : public platform::ElfDataParser {
public:
    /// Fills the key table.
    iTunesPlaylistTokens();

    /// The playlist that the handlers fill; none between scans.
    iTunesPlaylist* Info = nullptr;

protected:
    // The handlers share one signature so that the constructor can register them all by member
    // pointer. None of them uses start or length; the value is read from next.
    int32_t Name(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
    int32_t PlaylistID(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
    int32_t PlaylistPersistentID(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
    int32_t TrackID(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
    int32_t Master(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
    int32_t Music(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
    int32_t Movies(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
    int32_t TVShows(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
    int32_t Podcasts(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
    int32_t Audiobooks(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
    int32_t PurchasedMusic(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
    int32_t Folder(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
    int32_t ParentPersistentID(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
    int32_t SmartInfo(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
    int32_t PartyShuffle(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
    int32_t iTunesU(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
    int32_t DistinguishedKind(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
};

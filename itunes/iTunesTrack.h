#pragma once
// One track of the iTunes library, filled once by the library reader. A track refers to the
// playlists that list it without owning them, so that playlists (which own their tracks) and
// tracks never keep each other alive.

#include "itunes/ParseError.h"
#include "platform/ElfData.h"
#include "platform/FileMapping.h"
#include "platform/FolderItem.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class iTunesPlaylist;

class iTunesTrack {
public:
    virtual ~iTunesTrack();

    std::string Name;
    std::string Album;
    std::string Genre;
    /// The size of the track's file in bytes (saturated at 2147483647).
    int32_t Size = 0;
    /// Never filled.
    std::string TrackCount;
    /// Never filled.
    std::string Year;
    /// Never filled.
    std::string PlayCount;
    /// The file URL of the track's file as the library stores it.
    std::string Location;
    std::string Kind;
    /// Play time in milliseconds.
    int32_t TotalTime = 0;
    std::string Artist;
    /// The number by which playlists name the track.
    int32_t TrackID = 0;
    /// Never filled.
    std::string Composer;
    std::string PersistentID;
    int32_t Rating = 0;
    /// The playlists that list the track, in playlist-list order, once per listing.
    std::vector<std::weak_ptr<iTunesPlaylist>> Playlists;
    int32_t BitRate = 0;

    /// Key scan of one track piece of the library file; a ParseError for a key without "</key>".
    virtual std::optional<ParseError> Parse(const platform::ElfData& data);

    /// The track's file, made from Location on first use and kept, whether or not a file is there;
    /// the same object on every later call. None (and nothing kept) when Location is no file URL.
    virtual std::shared_ptr<platform::FolderItem> FolderItem();
    /// All bytes of the track's file, read anew on every call. NilObjectException when there is no
    /// file reference or the file cannot be read.
    virtual platform::ElfData FolderItemElfData();
    /// The track's file mapped read-only, made on first use and kept while it is open; none when
    /// there is no file or it cannot be mapped (nothing is kept then, a later call tries again).
    virtual std::shared_ptr<platform::FileMapping> FileMappingMBS();
    /// Closes and drops the kept mapping; NilObjectException when none is kept.
    virtual void CloseFileMappingMBS();

private:
    std::shared_ptr<platform::FolderItem> mFolderItem;
    std::shared_ptr<platform::FileMapping> mFilemappingMBS;
};

/*
 * Copies the values of one track's keys into the iTunesTrack that Info points to. The constructor
 * ties key texts to handler methods, and the inherited parser calls the matching handler as it
 * scans. A handler reads its value from `next` on, leaves `start` and `length` unused and stores
 * the result in the field of its own name. Handlers use Info without a null test, so the caller
 * has to set it before a scan starts.
 */
#include "itunes/iTunesTrackTokens.h"

#include "itunes/iTunesLibraryFormat.h"
#include "itunes/iTunesTrack.h"

using platform::ElfData;
namespace fmt = iTunesLibraryFormat;

iTunesTrackTokens::iTunesTrackTokens()
{
    // The texts are the keys as the library file spells them, so they must match the file and not
    // the method names: "Total Time" has a space, TotalTime has none. A handler without an entry
    // here is not reached through the table.
    TokenHandler("Track ID", &iTunesTrackTokens::TrackID);
    TokenHandler("Persistent ID", &iTunesTrackTokens::PersistentID);
    TokenHandler("Name", &iTunesTrackTokens::Name);
    TokenHandler("Artist", &iTunesTrackTokens::Artist);
    TokenHandler("Album", &iTunesTrackTokens::Album);
    TokenHandler("Genre", &iTunesTrackTokens::Genre);
    TokenHandler("Kind", &iTunesTrackTokens::Kind);
    TokenHandler("Size", &iTunesTrackTokens::Size);
    TokenHandler("Total Time", &iTunesTrackTokens::TotalTime);
    TokenHandler("Rating", &iTunesTrackTokens::Rating);
    TokenHandler("Location", &iTunesTrackTokens::Location);
    TokenHandler("Bit Rate", &iTunesTrackTokens::BitRate);
}

// Numbers go through GrabInteger and texts through GrabDecodedString, so the choice must fit the
// type of the field. A second call for the same track overwrites the first value.
int32_t iTunesTrackTokens::TotalTime(const ElfData& data, int32_t, int32_t, int32_t next)
{
    Info->TotalTime = fmt::GrabInteger(data, next);
    return 0;
}

int32_t iTunesTrackTokens::Name(const ElfData& data, int32_t, int32_t, int32_t next)
{
    Info->Name = fmt::GrabDecodedString(data, next);
    return 0;
}

int32_t iTunesTrackTokens::Genre(const ElfData& data, int32_t, int32_t, int32_t next)
{
    Info->Genre = fmt::GrabDecodedString(data, next);
    return 0;
}

int32_t iTunesTrackTokens::Kind(const ElfData& data, int32_t, int32_t, int32_t next)
{
    Info->Kind = fmt::GrabDecodedString(data, next);
    return 0;
}

int32_t iTunesTrackTokens::PlayCount(const ElfData& data, int32_t, int32_t, int32_t next)
{
    Info->PlayCount = fmt::GrabDecodedString(data, next);
    return 0;
}

int32_t iTunesTrackTokens::Size(const ElfData& data, int32_t, int32_t, int32_t next)
{
    Info->Size = fmt::GrabInteger(data, next);
    return 0;
}

int32_t iTunesTrackTokens::Year(const ElfData& data, int32_t, int32_t, int32_t next)
{
    Info->Year = fmt::GrabDecodedString(data, next);
    return 0;
}

int32_t iTunesTrackTokens::TrackCount(const ElfData& data, int32_t, int32_t, int32_t next)
{
    Info->TrackCount = fmt::GrabDecodedString(data, next);
    return 0;
}

int32_t iTunesTrackTokens::Album(const ElfData& data, int32_t, int32_t, int32_t next)
{
    Info->Album = fmt::GrabDecodedString(data, next);
    return 0;
}

int32_t iTunesTrackTokens::Artist(const ElfData& data, int32_t, int32_t, int32_t next)
{
    Info->Artist = fmt::GrabDecodedString(data, next);
    return 0;
}

// The track list indexes a track under this number when it is added, so the scan has to come
// before Add.
int32_t iTunesTrackTokens::TrackID(const ElfData& data, int32_t, int32_t, int32_t next)
{
    Info->TrackID = fmt::GrabInteger(data, next);
    return 0;
}

int32_t iTunesTrackTokens::Composer(const ElfData& data, int32_t, int32_t, int32_t next)
{
    Info->Composer = fmt::GrabDecodedString(data, next);
    return 0;
}

// Kept as text, since the look-up by persistent ID compares it exactly, case included.
int32_t iTunesTrackTokens::PersistentID(const ElfData& data, int32_t, int32_t, int32_t next)
{
    Info->PersistentID = fmt::GrabDecodedString(data, next);
    return 0;
}

int32_t iTunesTrackTokens::Rating(const ElfData& data, int32_t, int32_t, int32_t next)
{
    Info->Rating = fmt::GrabInteger(data, next);
    return 0;
}

int32_t iTunesTrackTokens::Location(const ElfData& data, int32_t, int32_t, int32_t next)
{
    Info->Location = fmt::GrabDecodedString(data, next);
    return 0;
}

int32_t iTunesTrackTokens::BitRate(const ElfData& data, int32_t, int32_t, int32_t next)
{
    Info->BitRate = fmt::GrabInteger(data, next);
    return 0;
}

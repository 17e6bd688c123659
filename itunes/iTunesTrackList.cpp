#include "itunes/iTunesTrackList.h"

#include "itunes/iTunesLibraryFormat.h"
#include "itunes/iTunesTrack.h"
#include "platform/Exceptions.h"
#include "platform/Yield.h"

iTunesTrackList::iTunesTrackList() = default;
iTunesTrackList::~iTunesTrackList() = default;

std::optional<ParseError> iTunesTrackList::Parse(const platform::ElfData& data)
{
    auto pieces = data.Fields(iTunesLibraryFormat::TrackSeparator());
    while (pieces.MoveNext()) {
        auto track = std::make_shared<iTunesTrack>();
        if (auto error = track->Parse(pieces.Current()))
            return error;
        Add(std::move(track));
        platform::yieldPoint();
    }
    return std::nullopt;
}

std::shared_ptr<iTunesTrack> iTunesTrackList::GetTrackById(int32_t trackID) const
{
    return idDictionary.Get(trackID);
}

void iTunesTrackList::Add(std::shared_ptr<iTunesTrack> track)
{
    if (!track)
        throw platform::NilObjectException("No track to add");
    idDictionary.Put(track);
    persistentIdDictionary.Put(track);
    Tracks.push_back(std::move(track));
}

std::shared_ptr<iTunesTrack> iTunesTrackList::GetTrackByPersistentId(std::string_view persistentID) const
{
    return persistentIdDictionary.Get(persistentID);
}

#include "itunes/iTunesTrackList.h"

#include "itunes/iTunesLibraryFormat.h"
#include "itunes/iTunesTrack.h"
#include "platform/Exceptions.h"
#include "platform/LargePages.h"
#include "platform/Yield.h"

using platform::ElfData;

iTunesTrackList::iTunesTrackList() = default;
iTunesTrackList::~iTunesTrackList() = default;

namespace {

// The tracks of one reading are made in blocks: one allocation and one shared count per block
// instead of one per track, and after a small first block, blocks of a large page (see
// platform::LargePageAllocator) rather than heap pages faulted in one by one. A track keeps its
// block alive.
class TrackBlocks {
public:
    std::shared_ptr<iTunesTrack> Make()
    {
        if (!mBlock || mBlock->size() == mBlock->capacity()) {
            mBlock = std::make_shared<Block>();
            mBlock->reserve(mBlocks++ == 0 ? kFirstBlock : platform::kLargePage / sizeof(iTunesTrack));
        }
        return std::shared_ptr<iTunesTrack>(mBlock, &mBlock->emplace_back());
    }

private:
    using Block = std::vector<iTunesTrack, platform::LargePageAllocator<iTunesTrack>>;
    // Enough for a small library, small enough for the heap.
    static constexpr size_t kFirstBlock = 256;
    std::shared_ptr<Block> mBlock;
    size_t mBlocks = 0;
};

} // namespace

std::optional<ParseError> iTunesTrackList::Parse(const ElfData& data)
{
    const size_t first = Tracks.size();
    TrackBlocks blocks;
    std::optional<ParseError> error;
    auto pieces = data.Fields(iTunesLibraryFormat::TrackSeparator());
    while (pieces.MoveNext()) {
        auto track = blocks.Make();
        if ((error = track->Parse(pieces.Current())))
            break;
        Tracks.push_back(std::move(track));
        platform::yieldPoint();
    }
    indexFrom(first);
    return error;
}

iTunesLibraryFormat::StretchEnd iTunesTrackList::ParseUntil(const ElfData& data, int32_t start, std::string_view end)
{
    const size_t first = Tracks.size();
    const ElfData rest = data.Range(start, ElfData::kEnd);
    TrackBlocks blocks;
    auto pieces = rest.Fields(iTunesLibraryFormat::TrackSeparator());
    while (pieces.MoveNext()) {
        const ElfData& piece = pieces.Current();
        // The separator that ends the piece; past the rest when none does (and then no `end`
        // follows either).
        const int32_t after = pieces.CurrentStart() + piece.Length();
        if (after > rest.Length())
            break;
        const bool atEnd = rest.BytesAt(after, end);
        if (atEnd && after == 1)
            return { true, start, std::nullopt }; // an empty stretch has no pieces
        auto track = blocks.Make();
        if (auto error = track->Parse(piece)) {
            // An error counts only in a stretch that ends.
            const int32_t endAt = atEnd ? after : rest.InStr(after, ElfData::kEnd, end);
            if (endAt == 0)
                break;
            indexFrom(first);
            return { true, start + endAt - 1, std::move(error) };
        }
        Tracks.push_back(std::move(track));
        platform::yieldPoint();
        if (atEnd) {
            indexFrom(first);
            return { true, start + after - 1, std::nullopt };
        }
    }
    Tracks.resize(first);
    return {};
}

void iTunesTrackList::indexFrom(size_t first)
{
    idDictionary.Reserve(Tracks.size());
    for (size_t i = first; i < Tracks.size(); ++i)
        idDictionary.Put(Tracks[i]);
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
    Tracks.push_back(std::move(track));
}

std::shared_ptr<iTunesTrack> iTunesTrackList::GetTrackByPersistentId(std::string_view persistentID) const
{
    // Nothing of the program looks tracks up by persistent ID: the index is built when the first
    // look-up comes, from the tracks added until then, in their order.
    if (mPersistentIndexed < Tracks.size()) {
        persistentIdDictionary.Reserve(Tracks.size());
        for (size_t i = mPersistentIndexed; i < Tracks.size(); ++i)
            persistentIdDictionary.Put(Tracks[i]);
        mPersistentIndexed = Tracks.size();
    }
    return persistentIdDictionary.Get(persistentID);
}

#include "itunes/iTunesPlaylistList.h"

#include "itunes/iTunesLibraryFormat.h"
#include "itunes/iTunesPlaylist.h"
#include "platform/Exceptions.h"
#include "platform/Yield.h"

using platform::ElfData;

iTunesPlaylistList::iTunesPlaylistList() = default;
iTunesPlaylistList::~iTunesPlaylistList() = default;

namespace {

// The separator followed by the piece. A piece that the split cut right after a separator already
// has it in front in the data it was cut from, so widening the view gives the same bytes as the
// concatenation without copying a playlist that may hold a whole library's items.
ElfData withSeparator(const ElfData& stretch, int32_t pieceStart, const ElfData& piece)
{
    const auto sep = static_cast<int32_t>(iTunesLibraryFormat::kPlaylistSeparator.size());
    if (pieceStart > sep && stretch.Mid(pieceStart - sep, sep).View() == iTunesLibraryFormat::kPlaylistSeparator)
        return stretch.Mid(pieceStart - sep, sep + piece.Length());
    platform::FastString joined(static_cast<size_t>(sep) + static_cast<size_t>(piece.Length()));
    joined.AppendString(iTunesLibraryFormat::kPlaylistSeparator);
    joined.AppendElfData(piece);
    return joined.ToElfData();
}

} // namespace

std::optional<ParseError> iTunesPlaylistList::Parse(const ElfData& data)
{
    auto pieces = data.Fields(iTunesLibraryFormat::kPlaylistSeparator);
    while (pieces.MoveNext()) {
        auto playlist = std::make_shared<iTunesPlaylist>();
        if (auto error = playlist->Parse(withSeparator(data, pieces.CurrentStart(), pieces.Current())))
            return error;
        if (!playlist->PlaylistPersistentID.empty())
            Add(std::move(playlist));
        platform::yieldPoint();
    }
    return std::nullopt;
}

std::shared_ptr<iTunesPlaylist> iTunesPlaylistList::GetPlaylist(int32_t playlistID) const
{
    const auto it = PlaylistsDictionary.find(playlistID);
    return it == PlaylistsDictionary.end() ? nullptr : it->second;
}

void iTunesPlaylistList::Add(std::shared_ptr<iTunesPlaylist> playlist)
{
    if (!playlist)
        throw platform::NilObjectException("No playlist to add");
    Playlists.push_back(playlist);
    PlaylistsDictionary.insert_or_assign(playlist->PlaylistID, std::move(playlist));
}

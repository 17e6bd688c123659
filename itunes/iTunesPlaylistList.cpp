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

iTunesLibraryFormat::StretchEnd iTunesPlaylistList::ParseUntil(const ElfData& data, int32_t start, std::string_view end)
{
    const ElfData rest = data.Range(start, ElfData::kEnd);
    // Kept playlists are added once the stretch is known to end.
    std::vector<std::shared_ptr<iTunesPlaylist>> kept;
    const auto addKept = [&] {
        for (auto& playlist : kept)
            Add(std::move(playlist));
    };
    auto pieces = rest.Fields(iTunesLibraryFormat::kPlaylistSeparator);
    while (pieces.MoveNext()) {
        ElfData piece = pieces.Current();
        // The first `end` ends the stretch, in the last piece.
        const int32_t at = piece.InStr(1, ElfData::kEnd, end);
        const int32_t endAt = at == 0 ? 0 : pieces.CurrentStart() + at - 1;
        if (endAt == 1)
            return { true, start, std::nullopt }; // an empty stretch has no pieces
        if (at != 0)
            piece = piece.Range(1, at);
        auto playlist = std::make_shared<iTunesPlaylist>();
        if (auto error = playlist->Parse(withSeparator(rest, pieces.CurrentStart(), piece))) {
            // An error counts only in a stretch that ends.
            const int32_t endFound
                = endAt != 0 ? endAt : rest.InStr(pieces.CurrentStart() + piece.Length(), ElfData::kEnd, end);
            if (endFound == 0)
                return {};
            addKept();
            return { true, start + endFound - 1, std::move(error) };
        }
        if (!playlist->PlaylistPersistentID.empty())
            kept.push_back(std::move(playlist));
        platform::yieldPoint();
        if (endAt != 0) {
            addKept();
            return { true, start + endAt - 1, std::nullopt };
        }
    }
    return {};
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

/*
 * Fills a playlist from its piece through one handler object, built once and shared by every
 * playlist.
 */
#include "itunes/iTunesPlaylist.h"

#include "itunes/iTunesKeyScan.h"
#include "itunes/iTunesPlaylistTokens.h"

iTunesPlaylist::~iTunesPlaylist() = default;

std::optional<ParseError> iTunesPlaylist::Parse(const platform::ElfData& data)
{
    static iTunesPlaylistTokens tok;
    return ScanKeys(tok, *this, data);
}

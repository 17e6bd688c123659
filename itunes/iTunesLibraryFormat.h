#pragma once
// What the library reader knows of the iTunes library file's bytes: the marker texts that cut the
// file into its header, track and playlist stretches, the separators that split those into pieces,
// the key tags, the key texts, and the value grabbers. The markers depend on the exact line ends
// (LF) and tab indentation that iTunes writes; a file laid out otherwise does not match them.

#include "itunes/ParseError.h"
#include "platform/ElfData.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace iTunesLibraryFormat {

/// The opening of the top-level dictionary.
inline constexpr std::string_view kHeaderMarker = "<dict>";
/// "<key>Tracks</key>", LF, TAB, "<dict>".
const std::string& TracksMarker();
/// Close of the last track, close of the tracks dictionary, the "Playlists" key, open of its array.
const std::string& PlaylistsMarker();
/// Close of the playlists array, of the top-level dictionary and of the property list.
const std::string& EndMarker();
/// "</dict>", LF, TAB: closes every track's dictionary but the last.
const std::string& TrackSeparator();
/// Starts every playlist's dictionary entries.
inline constexpr std::string_view kPlaylistSeparator = "<key>Name</key><string>";

inline constexpr std::string_view kStartKeyTag = "<key>";
inline constexpr std::string_view kEndKeyTag = "</key>";

/// Where a stretch read up to the first marker after it ended.
struct StretchEnd {
    /// False when the marker follows nowhere: then the stretch is empty and nothing was added.
    bool Found = false;
    /// The position of the marker in the data.
    int32_t End = 0;
    /// The error of the piece that stopped the reading.
    std::optional<ParseError> Error;
};

/// Bytes a+1 .. c-1 between the first ">" at or after `next` and the first "<" after it: the text
/// of the value element that follows a key. Start 0 and length 0 when there is no such text.
struct ValueText {
    int32_t Start = 0;
    int32_t Length = 0;
};
ValueText ElementText(const platform::ElfData& data, int32_t next) noexcept;

/// The text of the value element, as it stands.
std::string GrabString(const platform::ElfData& data, int32_t next);
/// The text of the value element with its character entities decoded.
std::string GrabDecodedString(const platform::ElfData& data, int32_t next);
/// The value element's text read as a decimal Int32 (see ElfData::TextInteger); 0 without text.
int32_t GrabInteger(const platform::ElfData& data, int32_t next) noexcept;
/// False when the name of the first element at or after `next` is "false" in any letter case,
/// true otherwise (a number element too). The name runs from after "<" to before the next "/".
bool GrabBoolean(const platform::ElfData& data, int32_t next);

} // namespace iTunesLibraryFormat

#pragma once
// Library files for tests, laid out as iTunes writes them, built from their parts so that each
// test changes only what it is about.

#include <string>
#include <vector>

namespace corvane::test {

struct LibraryText {
    /// Lines of the top-level dictionary before "Tracks", each "<key>…</key><value>" without indentation.
    std::vector<std::string> Header { "<key>Major Version</key><integer>1</integer>",
        "<key>Minor Version</key><integer>1</integer>", "<key>Application Version</key><string>10.3</string>",
        "<key>Music Folder</key><string>file://localhost/Music/</string>",
        "<key>Library Persistent ID</key><string>ABCDEF0123456789</string>" };
    /// Per track: its key lines, without indentation. The dictionary key is the "Track ID" value.
    std::vector<std::vector<std::string>> Tracks;
    /// Per playlist: its key lines; "items" lines are written as-is (already indented).
    std::vector<std::vector<std::string>> Playlists;

    std::string Text() const;
};

/// A track's key lines with these values.
std::vector<std::string> TrackLines(int id, const std::string& name, const std::string& persistentID);
/// A playlist's key lines (Name, Playlist ID, Playlist Persistent ID) and its items.
std::vector<std::string> PlaylistLines(const std::string& name, int id, const std::string& persistentID,
    const std::vector<int>& items, const std::vector<std::string>& extra = {});

} // namespace corvane::test

/*
 * Joins prepared key lines into one property list: the header, then the tracks dictionary, then
 * the playlists array. The line builders return most lines without indentation and Text adds it
 * according to depth, so the two must agree on which lines already carry tabs. An empty list of
 * tracks or playlists still gives its key with an empty container.
 */
#include "tests/itunes/LibraryText.h"

namespace corvane::test {

std::string LibraryText::Text() const
{
    std::string t = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                    "<plist version=\"1.0\">\n<dict>\n";
    for (const auto& line : Header)
        t += "\t" + line + "\n";
    t += "\t<key>Tracks</key>\n\t<dict>\n";
    for (const auto& track : Tracks) {
        // A track without an ID line is filed under key 0.
        std::string id = "0";
        for (const auto& line : track) {
            // The prefix is 28 characters long, so for ID 101 the next '<' is found at 31 and the
            // 3 characters between are taken.
            const std::string prefix = "<key>Track ID</key><integer>";
            if (line.rfind(prefix, 0) == 0)
                id = line.substr(prefix.size(), line.find('<', prefix.size()) - prefix.size());
        }
        t += "\t\t<key>" + id + "</key>\n\t\t<dict>\n";
        for (const auto& line : track)
            t += "\t\t\t" + line + "\n";
        t += "\t\t</dict>\n";
    }
    t += "\t</dict>\n\t<key>Playlists</key>\n\t<array>\n";
    for (const auto& playlist : Playlists) {
        t += "\t\t<dict>\n";
        for (const auto& line : playlist)
            t += (line.rfind("\t", 0) == 0 ? "" : "\t\t\t") + line + "\n";
        t += "\t\t</dict>\n";
    }
    t += "\t</array>\n</dict>\n</plist>\n";
    return t;
}

std::vector<std::string> TrackLines(int id, const std::string& name, const std::string& persistentID)
{
    return { "<key>Track ID</key><integer>" + std::to_string(id) + "</integer>",
        "<key>Name</key><string>" + name + "</string>", "<key>Kind</key><string>MPEG audio file</string>",
        "<key>Size</key><integer>4000000</integer>", "<key>Total Time</key><integer>200000</integer>",
        "<key>Persistent ID</key><string>" + persistentID + "</string>",
        "<key>Location</key><string>file://localhost/Music/" + std::to_string(id) + ".mp3</string>" };
}

std::vector<std::string> PlaylistLines(const std::string& name, int id, const std::string& persistentID,
    const std::vector<int>& items, const std::vector<std::string>& extra)
{
    std::vector<std::string> lines { "<key>Name</key><string>" + name + "</string>",
        "<key>Playlist ID</key><integer>" + std::to_string(id) + "</integer>" };
    if (!persistentID.empty())
        lines.push_back("<key>Playlist Persistent ID</key><string>" + persistentID + "</string>");
    lines.insert(lines.end(), extra.begin(), extra.end());
    // Without items the key is left out altogether rather than written with an empty array.
    if (!items.empty()) {
        lines.push_back("<key>Playlist Items</key>");
        lines.push_back("\t\t\t<array>");
        // Each item is one string with line breaks inside. Text looks only at how the string
        // begins, so the inner lines must carry their own tabs.
        for (int item : items)
            lines.push_back("\t\t\t\t<dict>\n\t\t\t\t\t<key>Track ID</key><integer>" + std::to_string(item)
                + "</integer>\n\t\t\t\t</dict>");
        lines.push_back("\t\t\t</array>");
    }
    return lines;
}

} // namespace corvane::test

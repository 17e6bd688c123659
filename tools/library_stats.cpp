// Reads an iTunes library file with the program's own reader and prints what it found, how long
// it took and how much memory it needed. A second, windowless user of the library model.
//
//     library_stats "iTunes Library.xml"
//     library_stats --dump "iTunes Library.xml"
//
// With --dump it prints the whole model instead, one line per header, track and playlist, every
// field and every link, with what each look-up answers: two builds of the reader that give the
// same dump for a library read it the same way.

#include "itunes/iTunesClass.h"
#include "itunes/iTunesPlaylist.h"
#include "itunes/iTunesTrack.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

namespace {

// Resident and peak resident memory of this process, in kilobytes (Linux).
long statusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

// A text field with its tabs, line ends and backslashes escaped, so that every record is one line.
std::string field(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

template <class T> std::string indexOf(const std::map<const T*, size_t>& indexes, const T* object)
{
    const auto it = indexes.find(object);
    return it == indexes.end() ? "-" : std::to_string(it->second);
}

// Tracks and playlists are named by their place in the model's lists, so that links and look-ups
// show which object they reach, not only its ID.
void dump(iTunesClass& library)
{
    std::map<const iTunesTrack*, size_t> trackIndex;
    std::map<const iTunesPlaylist*, size_t> playlistIndex;
    for (size_t i = 0; i < library.Tracks().size(); ++i)
        trackIndex.emplace(library.Tracks()[i].get(), i);
    for (size_t i = 0; i < library.Playlists().size(); ++i)
        playlistIndex.emplace(library.Playlists()[i].get(), i);

    std::printf("header\t%d\t%d\t%s\t%s\t%s\t%s\n", library.MajorVersion, library.MinorVersion,
        field(library.ApplicationVersion).c_str(), field(library.MusicFolderText).c_str(),
        field(library.LibraryPersistentID).c_str(), field(library.lasterrorcode).c_str());
    for (size_t i = 0; i < library.Tracks().size(); ++i) {
        const iTunesTrack& t = *library.Tracks()[i];
        std::string line = "track\t" + std::to_string(i) + "\t" + std::to_string(t.TrackID) + "\t"
            + field(t.PersistentID) + "\t" + field(t.Name) + "\t" + field(t.Artist) + "\t" + field(t.Album) + "\t"
            + field(t.Genre) + "\t" + field(t.Kind) + "\t" + std::to_string(t.Size) + "\t"
            + std::to_string(t.TotalTime) + "\t" + std::to_string(t.Rating) + "\t" + field(t.Location) + "\t"
            + std::to_string(t.BitRate) + "\t" + field(t.TrackCount) + "\t" + field(t.Year) + "\t"
            + field(t.PlayCount) + "\t" + field(t.Composer) + "\tby ID "
            + indexOf(trackIndex, library.GetTrackByID(t.TrackID).get()) + "\tby persistent ID "
            + indexOf(trackIndex, library.GetTrackByPersistentId(t.PersistentID).get()) + "\tin";
        for (const auto& weak : t.Playlists)
            line += " " + indexOf(playlistIndex, weak.lock().get());
        std::printf("%s\n", line.c_str());
    }
    for (size_t i = 0; i < library.Playlists().size(); ++i) {
        const iTunesPlaylist& p = *library.Playlists()[i];
        std::string line = "playlist\t" + std::to_string(i) + "\t" + field(p.Name) + "\t" + std::to_string(p.Master)
            + "\t" + field(p.PlaylistPersistentID) + "\t" + std::to_string(p.AllItems) + "\t"
            + std::to_string(p.PlaylistID) + "\t" + std::to_string(static_cast<int32_t>(p.Type)) + "\t"
            + field(p.ParentPersistentID) + "\t" + std::to_string(p.Smart) + "\t"
            + std::to_string(p.DistinguishedKind) + "\tby ID "
            + indexOf(playlistIndex, library.GetPlaylistsByID(p.PlaylistID).get()) + "\titems";
        for (const auto& item : p.PlaylistTracks)
            line += " " + std::to_string(item.TrackID);
        line += "\ttracks";
        for (const auto& track : p.Tracks)
            line += " " + indexOf(trackIndex, track.get());
        std::printf("%s\n", line.c_str());
    }
}

} // namespace

int main(int argc, char** argv)
{
    const bool dumping = argc == 3 && std::string_view(argv[1]) == "--dump";
    if (argc != 2 && !dumping) {
        std::fprintf(stderr, "usage: %s [--dump] LIBRARY.xml\n", argv[0]);
        return 2;
    }
    const platform::FolderItem file(argv[argc - 1]);
    const long before = statusKb("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    try {
        iTunesClass library(file);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (dumping) {
            dump(library);
            return 0;
        }
        size_t items = 0;
        for (const auto& p : library.Playlists())
            items += p->PlaylistTracks.size();
        std::printf("application version  %s\n", library.ApplicationVersion.c_str());
        std::printf("tracks               %zu\n", library.Tracks().size());
        std::printf("playlists            %zu (%zu items)\n", library.Playlists().size(), items);
        std::printf(
            "reading error        %s\n", library.lasterrorcode.empty() ? "none" : library.lasterrorcode.c_str());
        std::printf("file size            %.1f MB\n", static_cast<double>(file.Length()) / 1e6);
        std::printf("time                 %.1f ms (%.0f MB/s)\n", ms, static_cast<double>(file.Length()) / 1e3 / ms);
        std::printf("memory               %ld kB now, %ld kB peak, %ld kB before reading\n", statusKb("VmRSS"),
            statusKb("VmHWM"), before);
    } catch (const platform::RuntimeException& e) {
        std::fprintf(stderr, "%s: %s\n", e.ClassName(), e.what());
        return 1;
    }
    return 0;
}

// Reads an iTunes library file with the program's own reader and prints what it found, how long
// it took and how much memory it needed. A second, windowless user of the library model.
//
//     library_stats "iTunes Library.xml"

#include "itunes/iTunesClass.h"
#include "itunes/iTunesPlaylist.h"
#include "itunes/iTunesTrack.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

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

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LIBRARY.xml\n", argv[0]);
        return 2;
    }
    const platform::FolderItem file(argv[1]);
    const long before = statusKb("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    try {
        iTunesClass library(file);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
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

// Runs the duplicate finder of the iTunes object on a library file and prints the groups it finds:
// one track per line (persistent ID, play time, kind, name and file, separated by tabs), a blank
// line between groups. A developer's tool: the program itself never searches for duplicates.
//
//     duplicate_tracks "iTunes Library.xml"
//
// The groups go to standard output; the number of tracks and groups and the time taken go to
// standard error. Exit code 0 after a search (with or without groups), 1 when the library cannot
// be read, 2 for a wrong command line.

#include "itunes/iTunesClass.h"
#include "itunes/iTunesTrack.h"
#include "platform/Numbers.h"
#include "platform/sound/FFmpegSoundExport.h"

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LIBRARY.xml\n", argv[0]);
        return 2;
    }
    platform::InstallFFmpegSoundExport();
    try {
        iTunesClass library { platform::FolderItem(argv[1]) };
        const auto start = std::chrono::steady_clock::now();
        const auto groups = library.DuplicateTracks();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        for (size_t g = 0; g < groups.size(); ++g) {
            if (g > 0)
                std::fputs("\n", stdout);
            for (const auto& track : groups[g]->Tracks) {
                const auto file = track->FolderItem();
                const std::string line = track->PersistentID + "\t" + platform::Str(track->TotalTime) + "\t"
                    + track->Kind + "\t" + track->Name + "\t" + (file ? file->NativePath() : track->Location) + "\n";
                std::fputs(line.c_str(), stdout);
            }
        }
        const std::string summary = platform::Str(static_cast<int64_t>(library.Tracks().size())) + " tracks, "
            + platform::Str(static_cast<int64_t>(groups.size())) + " groups, " + platform::FormatFixed(seconds, 1)
            + " s\n";
        std::fputs(summary.c_str(), stderr);
    } catch (const platform::RuntimeException& e) {
        std::fprintf(stderr, "%s: %s\n", e.ClassName(), e.what());
        return 1;
    }
    return 0;
}

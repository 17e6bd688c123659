// Feeds arbitrary bytes to the library reader: as a whole library file (read in steps of one page, as
// this build reads every file, so that the stepped reading is fuzzed too), and straight to the track
// and playlist list readers and the entity decoder. Nothing may crash, hang or read outside the data.
#include "frame/DecodeHTMLEntities.h"
#include "itunes/iTunesClass.h"
#include "itunes/iTunesPlaylist.h"
#include "itunes/iTunesPlaylistList.h"
#include "itunes/iTunesTrackList.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// The file that each input is written to; removed when the run ends.
struct ScratchFile {
    ScratchFile()
    {
        const char* shm = "/dev/shm";
        const std::string folder = access(shm, W_OK) == 0 ? shm : "/tmp";
        Path = folder + "/LibraryReaderFuzzer-" + std::to_string(getpid()) + ".xml";
    }
    ~ScratchFile() { std::remove(Path.c_str()); }
    std::string Path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const ScratchFile scratch;
    const std::string& path = scratch.Path;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        try {
            iTunesClass library { platform::FolderItem(path) };
            for (const auto& playlist : library.Playlists())
                (void)playlist->Tracks.size();
        } catch (const iTunesLibraryMissingException&) {
            // A file with neither an iTunes version nor tracks is refused: an answer, not a fault.
        }
    }
    const platform::ElfData elf(bytes);
    iTunesTrackList tracks;
    (void)tracks.Parse(elf);
    iTunesPlaylistList playlists;
    (void)playlists.Parse(elf);
    (void)DecodeHTMLEntities::DecodeHTMLEntities(elf);
    return 0;
}

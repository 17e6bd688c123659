/*
 * Turns track descriptions into test data in two ways: a track object filled directly, or a
 * library XML file on disk that is then opened through the iTunes object. Both ways take the file
 * URL and the size from the same two helpers, so one description follows the same rules either
 * way. Audio files have to exist before the track or library is made, since their sizes are read
 * at that moment.
 */
#include "tests/itunes/FinderFixture.h"

#include "platform/FolderItem.h"
#include "tests/itunes/LibraryText.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Python.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace corvane::test {

namespace {

std::string location(const std::string& file)
{
    return file.empty() ? std::string() : platform::FolderItem(file).URLPath();
}

// With Size 5 the result is 5; with -1 it is the file's length on disk, or 0 when there is no file
// path.
int64_t sizeOf(const TrackSpec& spec)
{
    if (spec.Size >= 0 || spec.File.empty())
        return std::max<int64_t>(spec.Size, 0);
    // The error_code overload does not throw, so a path with no file behind it yields 0.
    std::error_code error;
    const auto size = std::filesystem::file_size(spec.File, error);
    return error ? 0 : static_cast<int64_t>(size);
}

} // namespace

std::shared_ptr<iTunesTrack> MakeTrack(const TrackSpec& spec)
{
    auto track = std::make_shared<iTunesTrack>();
    track->Name = spec.Name;
    track->PersistentID = spec.PersistentID;
    track->Location = location(spec.File);
    track->Kind = spec.Kind;
    track->TotalTime = spec.TotalTime;
    track->BitRate = spec.BitRate;
    track->Size = static_cast<int32_t>(sizeOf(spec));
    return track;
}

std::unique_ptr<ExposedITunes> MakeLibrary(const std::string& folder, const std::vector<TrackSpec>& tracks)
{
    LibraryText library;
    // Incremented before use, so the first track gets ID 101.
    int id = 100;
    for (const auto& spec : tracks) {
        std::vector<std::string> lines { "<key>Track ID</key><integer>" + std::to_string(++id) + "</integer>",
            "<key>Name</key><string>" + spec.Name + "</string>", "<key>Kind</key><string>" + spec.Kind + "</string>",
            "<key>Size</key><integer>" + std::to_string(sizeOf(spec)) + "</integer>",
            "<key>Total Time</key><integer>" + std::to_string(spec.TotalTime) + "</integer>",
            "<key>Bit Rate</key><integer>" + std::to_string(spec.BitRate) + "</integer>",
            "<key>Persistent ID</key><string>" + spec.PersistentID + "</string>" };
        if (!spec.File.empty()) {
            // As iTunes writes it: the "localhost" form of the file URL.
            const std::string url = location(spec.File);
            lines.push_back("<key>Location</key><string>file://localhost" + url.substr(7) + "</string>");
        }
        library.Tracks.push_back(lines);
    }
    const std::string path = folder + "/iTunes Library.xml";
    WriteFile(path, library.Text());
    return std::make_unique<ExposedITunes>(platform::FolderItem(path));
}

bool MakeAudio(const std::vector<std::string>& outputs, const std::vector<std::string>& options)
{
    std::vector<std::string> args = outputs;
    args.insert(args.end(), options.begin(), options.end());
    const auto r = RunPythonScript(ToolPath("make_audio.py"), args);
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
    return r.ExitCode == 0;
}

} // namespace corvane::test

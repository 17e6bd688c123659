#pragma once
// Libraries of real audio files for the tests of the duplicate finder and the sound exports.

#include "frame/LogToFileAndWindow.h"
#include "itunes/iTunesClass.h"
#include "itunes/iTunesProgram.h"
#include "itunes/iTunesTrack.h"

#include <memory>
#include <string>
#include <vector>

namespace corvane::test {

/// The iTunes object with the finder's steps and the sound exports reachable.
class ExposedITunes : public iTunesClass {
public:
    using iTunesClass::iTunesClass;
    using iTunesClass::FindDuplicateTracksBasedOnFile;
    using iTunesClass::FindSimilarTracksBasedOnTime;
    using iTunesClass::FolderItemsExact;
    using iTunesClass::LoadSongAndSumFrequencyBands;
    using iTunesClass::ReturnStandardSoundData;
    using iTunesClass::ReturnStandardSoundData2;
    using iTunesClass::ReturnStandardSoundDataCACHEDIDNOTWORK;
};

struct TrackSpec {
    std::string Name;
    std::string PersistentID;
    /// The track's file (absolute path); empty: no Location at all.
    std::string File;
    std::string Kind = "MPEG audio file";
    int32_t TotalTime = 0;
    int32_t BitRate = 128;
    /// -1: the file's own size.
    int64_t Size = -1;
};

/// A track made directly (as the library reader would make it) with a file URL for Location.
std::shared_ptr<iTunesTrack> MakeTrack(const TrackSpec& spec);
/// Writes a library file with these tracks into `folder` and reads it.
std::unique_ptr<ExposedITunes> MakeLibrary(const std::string& folder, const std::vector<TrackSpec>& tracks);

/// Runs tools/make_audio.py: one sound into every output ("[codec[@bitrate]:]path"). Fails the
/// test and answers false when it does not succeed.
bool MakeAudio(const std::vector<std::string>& outputs, const std::vector<std::string>& options);

/// The program around the iTunes object, keeping its log lines in memory; otherwise windowless.
class RecordingProgram : public iTunesProgram {
public:
    void Log(std::string_view line) noexcept override
    {
        try {
            Lines.emplace_back(line);
        } catch (...) {
        }
    }
    std::vector<std::string> Lines;
};

/// A program log that keeps its lines in memory.
class RecordingLog : public LogToFileAndWindow {
public:
    void Log(std::string_view text) noexcept override
    {
        try {
            Lines.emplace_back(text);
        } catch (...) {
        }
    }
    std::vector<std::string> Lines;
};

} // namespace corvane::test

#pragma once
// The one iTunes object: the model of the user's iTunes library (header values, tracks and
// playlists, read once when the object is made and not changed afterwards) and the automatic-sync
// flag in the iTunes preference file. The application makes one at start-up and keeps it.
// Everything runs on the calling thread; reading the library yields to the cooperative scheduler.

#include "itunes/AutoSyncFlag.h"
#include "itunes/ParseError.h"
#include "itunes/iTunesPlaylistList.h"
#include "itunes/iTunesTrackList.h"
#include "platform/ElfData.h"
#include "platform/Exceptions.h"
#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class iTunesPlaylist;
class iTunesTrack;

/// No iTunes library file was found, or it could not be read: the iTunes object cannot be made.
class iTunesLibraryMissingException : public platform::NilObjectException {
public:
    using platform::NilObjectException::NilObjectException;
    const char* ClassName() const noexcept override { return "iTunesLibraryMissingException"; }
};

class iTunesClass {
public:
    /// Locates the library file (iTunesSpecialFolder::MusicLibrary) and reads it.
    /// iTunesLibraryMissingException, before anything is set, when there is none or it cannot be read.
    iTunesClass();
    /// Reads the given library file; iTunesLibraryMissingException when it cannot be read.
    explicit iTunesClass(const platform::FolderItem& libraryFile);
    virtual ~iTunesClass();
    iTunesClass(const iTunesClass&) = delete;
    iTunesClass& operator=(const iTunesClass&) = delete;

    /// "Header Parse Error", "Tracks Parse Error" or "Playlist Parse Error" when that stretch of the
    /// library file failed; empty after a complete reading.
    std::string lasterrorcode;
    int32_t MajorVersion = 0;
    int32_t MinorVersion = 0;
    /// The iTunes version recorded in the library, such as "10.3".
    std::string ApplicationVersion;
    /// "Music Folder" as the file has it (a file URL). The operation MusicFolder keeps that name.
    std::string MusicFolderText;
    std::string LibraryPersistentID;

    /// Shows "check on Mac iTunesClass.MusicFolder" and answers none: the library's music folder is
    /// kept only as text (MusicFolderText).
    virtual std::optional<platform::FolderItem> MusicFolder();
    /// Every track in file order: the track list's own array, not a copy.
    virtual std::vector<std::shared_ptr<iTunesTrack>>& Tracks();
    virtual std::shared_ptr<iTunesTrack> GetTrackByID(int32_t trackID) const;
    /// Every kept playlist in file order: the playlist list's own array, not a copy.
    virtual std::vector<std::shared_ptr<iTunesPlaylist>>& Playlists();
    /// The track at that index, counting from 0; OutOfBoundsException outside the list.
    virtual std::shared_ptr<iTunesTrack> GetTrackByIndex(int32_t index) const;

    // Process control. Every step and every pass of a wait is logged to the program log. A wait for a
    // process to end or start lasts at most Settings ProcessWaitSeconds; the operation then answers
    // false. Run them from a cooperative thread: the dialogs are modal and the waits sleep it.

    /// Asks the user for leave to open iTunes ("Open iTunes" or cancel), launches it and waits until
    /// it runs. False when the user cancels or iTunes has not started in time.
    virtual bool AbleToOpen(const std::string& explanation);
    /// Asks the user for leave to close iTunes ("Close iTunes" or cancel), asks iTunes to end and
    /// waits until it is gone. True also when iTunes quit by itself while the dialog was open; false
    /// when the user cancels or iTunes is still running when the wait ends.
    virtual bool AbleToClose(const std::string& explanation);
    /// Whether iTunes runs; logs "iTunes Is Running" or "iTunes Is Not Running".
    virtual bool IsRunning();
    /// Ends "iTunesHelper" when it runs and waits until it is gone; false only when it is still
    /// running when the wait ends.
    virtual bool AbleToStopAutoRun();
    /// Switches the automatic-sync flag off when it is on; false when the flag could not be
    /// switched off (no preference file, or the write did not take) and when the file exists but
    /// its flag cannot be read (ReadAutoSync answers Unreadable; logged "Auto Sync Cannot Be Read").
    virtual bool AbleToStopAutoSync();

    // The duplicate finder (DuplicateTracks and its helpers) belongs here.

    /// The groups of library tracks judged to be one recording, each of two or more tracks, a track
    /// in one group at most. Only tracks of the same whole second of play time are compared: by
    /// three blocks of their files' bytes when kind, bit rate and size agree (or both are
    /// protected), else by spectral fingerprints, which are kept for the rest of the run by
    /// persistent ID (a track without one is fingerprinted for each pair). Logs each comparison and
    /// yields. A file that cannot be read makes its pairs no match (logged); the search goes on.
    virtual std::vector<std::shared_ptr<iTunesTrackList>> DuplicateTracks();

    virtual std::shared_ptr<iTunesPlaylist> GetPlaylistsByID(int32_t playlistID) const;
    virtual std::shared_ptr<iTunesTrack> GetTrackByPersistentId(const std::string& persistentID) const;

    /// The automatic-sync flag: character 19,875 of the text of the data element after the key
    /// "pref:130:Preferences" in the preference file, counted as it stands in the XML ("A": on).
    /// False when the file, the key or that character is missing. Converts the file to XML first.
    bool AutoSync() const;
    /// The same reading with a third answer: AutoSync's false covers both "off" and "could not be
    /// read", and a caller that is about to promise the flag is off must tell them apart. Off when
    /// there is no preference file or no key; Unreadable when the file exists but cannot be read,
    /// converted (still binary afterwards) or parsed, or its data text is too short for the place.
    AutoSyncFlag::Reading ReadAutoSync() const;
    /// Writes the flag ("A" for on, "E" for off) by changing that one character of the file, and
    /// saves the file atomically. Writes only where the character is "A" or "E" now; reads the file
    /// back and answers whether the flag now reads as `value`: a file that cannot be read back is a
    /// failure, as is one where nothing could be written.
    bool SetAutoSync(bool value);

    /// The cached iTunes object, built again only when both the library file's length and its MD5
    /// have changed since the last build; none when none was ever built. NilObjectException when
    /// there is no library file.
    static std::shared_ptr<iTunesClass> NewInstance();

    /// A spectral fingerprint: rows 0 to 8 (slices), columns 0 to 24 (bands). Rows 0 to 7 hold bits
    /// (0.0 or 1.0), row 8 the band sums of the last slice.
    using Fingerprint = std::array<std::array<double, 25>, 9>;

protected:
    // The duplicate finder's steps and the sound exports (iTunesClassDuplicates.cpp,
    // iTunesClassSoundData.cpp). Protected only so that tests reach them through a subclass.

    /// The tracks in buckets of the same whole second of play time, in the order in which each
    /// bucket's first track comes; buckets of one track are left out.
    std::vector<std::shared_ptr<iTunesTrackList>> FindSimilarTracksBasedOnTime(
        const std::vector<std::shared_ptr<iTunesTrack>>& tracks);
    /// The groups within one bucket: each track against every later track not yet grouped. A track
    /// grouped by an earlier one and matching a later one adds only that later one to a new group,
    /// which, alone, is dropped.
    std::vector<std::shared_ptr<iTunesTrackList>> FindDuplicateTracksBasedOnFile(
        const std::vector<std::shared_ptr<iTunesTrack>>& tracks);
    /// The pairwise test; false when a file is missing or cannot be read, or exactly one of the two
    /// is protected.
    bool FolderItemsExact(iTunesTrack& a, iTunesTrack& b);
    /// The fingerprint of nine half-second slices around the middle of the track; slices of silence
    /// give silence's own fingerprint. A RuntimeException when the track has no file or a slice
    /// cannot be exported or read.
    std::shared_ptr<const Fingerprint> LoadSongAndSumFrequencyBands(iTunesTrack& track);
    /// Half a second of the track from `start` seconds as a WAVE image, 16-bit stereo at 32,000 Hz;
    /// silence where the sound does not reach. None when the exporter does not open or the sound
    /// cannot be decoded there; NilObjectException when the track has no file or it is no sound.
    std::shared_ptr<platform::MemoryBlock> ReturnStandardSoundData2(iTunesTrack& track, double start);
    /// A quarter second of the file from `start` whole seconds as WAVE data in the file's own
    /// format; empty when the exporter does not open. NilObjectException when the file is no sound.
    std::string ReturnStandardSoundData(const platform::FolderItem& file, int32_t start);
    /// A quarter second of the track from `start` seconds exported once per persistent ID and kept
    /// for the run; answers its first eighth on that first call, then two tenths of the kept bytes
    /// from tenth `slice` on (cut to the bytes there are), whatever `start` says. None, and nothing
    /// kept, when the export fails.
    std::shared_ptr<platform::MemoryBlock> ReturnStandardSoundDataCACHEDIDNOTWORK(
        iTunesTrack& track, double start, int32_t slice);

    /// Two further duplicate tests of a pair (iTunesClassSpectrumVariants.cpp): half a second from
    /// the middle of each track, the first channel's spectra compared bin by bin (by slope of the
    /// real parts; by a band around the magnitudes of the lowest hundredth of the bins), a match at
    /// a ratio of 0.95 or more (or when nothing could be compared). They draw the spectra into the
    /// chart window (iTunesChartWindow) when a program with windows installed one, and log the
    /// pair and the verdict. Two "Protected AAC audio file" tracks are compared by 100 bytes from
    /// 2,000 before their ends. False, with nothing logged, when a file is missing or only one
    /// track is protected. A file that cannot be opened or a slice that cannot be exported raises
    /// NilObjectException.
    bool FolderItemsExactTRYINGTOUSEDIFF(iTunesTrack& a, iTunesTrack& b);
    bool FolderItemsExactUSINGMULTIPLIEDBAND(iTunesTrack& a, iTunesTrack& b);

private:
    /// Key scan of the header stretch.
    std::optional<ParseError> Parse(const platform::ElfData& data);
    void ReadLibrary(const platform::FolderItem& file);
    /// Cuts the library's bytes at their markers and reads the stretches into the model.
    void ReadStretches(const platform::ElfData& data, const platform::FolderItem& file);

    iTunesTrackList mTracks;
    /// The playlist list; the operation Playlists answers its array.
    iTunesPlaylistList mPlaylistList;

    static std::shared_ptr<iTunesClass> miTunesClass;
    static std::string miTunesHash;
    static int32_t miTunesSize;
};

#pragma once
// Slices of one track's sound as WAVE images of 16-bit stereo at 32,000 Hz, all cut from one
// opening of the track's file. A fingerprint takes nine of them: a file whose decoder must read
// from its start to find a place (MP3 without an index) is then read that far once, not nine
// times. Each slice is still exported on its own (its own exporter, its own seek), so it holds the
// same samples whichever slices were cut before it. Blocks on the caller's thread, never yields.

#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"
#include "platform/SoundExport.h"

#include <memory>

class iTunesTrack;

class SoundSlices {
public:
    /// Opens the track's file with the installed sound exporter. NilObjectException when the track
    /// has no file; a file that is no sound fails at its first slice.
    explicit SoundSlices(iTunesTrack& track);
    ~SoundSlices();
    SoundSlices(const SoundSlices&) = delete;
    SoundSlices& operator=(const SoundSlices&) = delete;

    /// `seconds` of sound from `start` seconds in the track's own time; silence where the sound
    /// does not reach. None when the exporter does not open or the sound cannot be decoded there;
    /// NilObjectException when the file is no sound.
    std::shared_ptr<platform::MemoryBlock> Export(double start, double seconds);
    /// Whether the last export starts within the track's time but holds none of its sound: it
    /// lies wholly past the end of the sound, where a play time longer than the file's sound puts
    /// it. Silence inside the sound is sound; a stretch before the track's start is not past the end.
    bool PastTheEnd() const { return mPastTheEnd; }

private:
    std::shared_ptr<platform::FolderItem> mFile;
    std::unique_ptr<platform::SoundMovie> mMovie;
    bool mPastTheEnd = false;
};

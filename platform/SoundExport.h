#pragma once
// Exporting a stretch of an audio file as a WAVE image in memory: open the file as a "movie" (any
// audio format the decoder library can read), ask it for its time scale, make an exporter, choose
// the WAVE exporter and its sample format, export a time range given in the movie's own time
// units. The backend is installed by the program that needs it (the FFmpeg one of
// platform/sound/FFmpegSoundExport.h); tests install their own (counting calls, injecting
// failures). Until one is installed, no file opens as a movie and the WAVE exporter does not open,
// so a windowless program that never exports sound links no decoder.
//
// Every call blocks on the calling thread (file reading and decoding) and never yields. Objects
// are not shared between threads.

#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

/// A four-character code as the big-endian integer of its bytes ("NONE" is 0x4E4F4E45); codes
/// shorter than four characters are padded with blanks, longer ones cut.
uint32_t OSTypeFromString(std::string_view code) noexcept;

/// An audio file opened for export.
class SoundMovie {
public:
    virtual ~SoundMovie();
    /// The movie's time units per second: positions and durations of an export count these.
    virtual int32_t TimeScale() const = 0;
};

class SoundExporter {
public:
    virtual ~SoundExporter();
    /// Selects the export component by subtype and manufacturer; the WAVE exporter is ("WAVE",
    /// "soun"). Answers whether it is ready; no export happens before it is.
    virtual bool OpenExporter(std::string_view subtype, std::string_view manufacturer) = 0;
    /// The sample format of later exports: bits per sample, the sample rate as 16.16 fixed point
    /// (32,000 Hz is 0x7D000000), the data format as a four-character code ("NONE": linear PCM)
    /// and the channel count. Answers false and keeps the earlier format for a format it cannot
    /// write. Without this call an export keeps the file's own rate and channels at 16 bits.
    virtual bool SetSoundFormat(int32_t sampleSize, uint32_t sampleRate, uint32_t dataFormat, int32_t numChannels) = 0;
    /// A complete WAVE image (RIFF header, format chunk, data chunk) of the `duration` time units
    /// from `start` of the movie, in the movie's time scale. Stretches before the start or past
    /// the end of the sound are silence. None when the exporter is not open, or the sound cannot
    /// be read or decoded.
    virtual std::shared_ptr<MemoryBlock> ExportToMemory(SoundMovie& movie, int32_t start, int32_t duration) = 0;
    /// The same image as a byte string; empty when there is none.
    std::string ExportToString(SoundMovie& movie, int32_t start, int32_t duration);
    /// How many frames of the last export's image came from the sound, not from the silence
    /// before its start or past its end: 0 for a range that lies wholly outside the sound. 0
    /// before the first export and after one that answered none.
    virtual int64_t SoundFrames() const = 0;
    /// Ends the exporter; later exports answer none.
    virtual void Close() = 0;
};

/// Makes movies and exporters.
class SoundExportBackend {
public:
    virtual ~SoundExportBackend();
    /// The file opened as a movie; none when it cannot be read as audio.
    virtual std::unique_ptr<SoundMovie> OpenAsMovie(const FolderItem& file) = 0;
    virtual std::unique_ptr<SoundExporter> NewExporter() = 0;
};

/// The backend in use: the installed one, or one that opens nothing while none is installed.
SoundExportBackend& SoundExport();
/// Installs a backend and answers the one it replaces (none when none was installed); none
/// removes it.
std::shared_ptr<SoundExportBackend> SetSoundExport(std::shared_ptr<SoundExportBackend> backend);

} // namespace platform

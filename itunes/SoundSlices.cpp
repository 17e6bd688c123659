#include "itunes/SoundSlices.h"

#include "itunes/iTunesTrack.h"
#include "platform/Exceptions.h"
#include "platform/Numbers.h"

namespace {

/// 32,000 Hz as 16.16 fixed point.
constexpr uint32_t kSliceRate = 0x7D000000;

} // namespace

SoundSlices::SoundSlices(iTunesTrack& track)
    : mFile(track.FolderItem())
{
    if (!mFile)
        throw platform::NilObjectException("The track has no file: " + track.PersistentID + " | " + track.Name);
    mMovie = platform::SoundExport().OpenAsMovie(*mFile);
}

SoundSlices::~SoundSlices() = default;

std::shared_ptr<platform::MemoryBlock> SoundSlices::Export(double start, double seconds)
{
    mPastTheEnd = false;
    auto exporter = platform::SoundExport().NewExporter();
    // An exporter that does not open answers nothing at once, before the movie is looked at.
    if (!exporter->OpenExporter("WAVE", "soun"))
        return nullptr;
    exporter->SetSoundFormat(16, kSliceRate, platform::OSTypeFromString("NONE"), 2);
    if (!mMovie)
        throw platform::NilObjectException("The file cannot be read as sound: " + mFile->NativePath());
    const double scale = mMovie->TimeScale();
    const int32_t from = platform::ToInt32(start * scale);
    const int32_t length = platform::ToInt32(scale * seconds);
    auto slice = exporter->ExportToMemory(*mMovie, from, length);
    // A slice that reaches back before the track's start holds its first sound if it has any, so
    // only one that starts within the track's time can lie past the end.
    mPastTheEnd = slice && from >= 0 && length > 0 && exporter->SoundFrames() == 0;
    exporter->Close();
    return slice;
}

// The sound exports of the iTunes object: the half-second slice of the fingerprint and two
// quarter-second variants that nothing in the program calls. All run on the caller's thread
// without yielding.

#include "itunes/iTunesClass.h"

#include "itunes/SoundSlices.h"
#include "itunes/iTunesTrack.h"
#include "platform/Exceptions.h"
#include "platform/Numbers.h"
#include "platform/SoundExport.h"

#include <algorithm>
#include <unordered_map>

using platform::MemoryBlock;
using platform::ToInt32;

namespace {

std::unique_ptr<platform::SoundExporter> openWaveExporter(platform::SoundExportBackend& backend)
{
    auto exporter = backend.NewExporter();
    return exporter->OpenExporter("WAVE", "soun") ? std::move(exporter) : nullptr;
}

platform::SoundMovie& movieOrThrow(const std::unique_ptr<platform::SoundMovie>& movie, const platform::FolderItem& file)
{
    if (!movie)
        throw platform::NilObjectException("The file cannot be read as sound: " + file.NativePath());
    return *movie;
}

/// `length` bytes of `block` from `offset`, cut to the bytes the block has.
std::shared_ptr<MemoryBlock> byteRange(const MemoryBlock& block, int64_t offset, int64_t length)
{
    const int64_t size = static_cast<int64_t>(block.Size());
    const int64_t from = std::clamp<int64_t>(offset, 0, size);
    const int64_t to = std::clamp<int64_t>(offset + length, from, size);
    return std::make_shared<MemoryBlock>(std::vector<uint8_t>(block.Data() + from, block.Data() + to));
}

/// Whole quarter-second exports by persistent ID for the life of the process. Nothing between a
/// look-up and its use yields, and a kept block is never changed.
std::unordered_map<std::string, std::shared_ptr<const MemoryBlock>>& keptExports()
{
    static std::unordered_map<std::string, std::shared_ptr<const MemoryBlock>> mbList;
    return mbList;
}

} // namespace

std::shared_ptr<MemoryBlock> iTunesClass::ReturnStandardSoundData2(iTunesTrack& track, double start)
{
    return SoundSlices(track).Export(start, 0.5);
}

std::string iTunesClass::ReturnStandardSoundData(const platform::FolderItem& file, int32_t start)
{
    auto& backend = platform::SoundExport();
    const auto movie = backend.OpenAsMovie(file);
    const auto exporter = openWaveExporter(backend);
    if (!exporter)
        return {};
    auto& source = movieOrThrow(movie, file);
    const int32_t scale = source.TimeScale();
    // The product of two 32-bit values is exact as a Double; through the one conversion a start
    // beyond the range saturates instead of wrapping.
    const int32_t from = ToInt32(static_cast<double>(start) * scale);
    return exporter->ExportToString(source, from, ToInt32(scale * 0.25));
}

std::shared_ptr<MemoryBlock> iTunesClass::ReturnStandardSoundDataCACHEDIDNOTWORK(
    iTunesTrack& track, double start, int32_t slice)
{
    auto& mbList = keptExports();
    if (const auto kept = mbList.find(track.PersistentID); kept != mbList.end()) {
        const MemoryBlock& block = *kept->second;
        const double tenth = static_cast<double>(block.Size()) / 10.0;
        return byteRange(block, ToInt32(slice * tenth), ToInt32(tenth * 2.0));
    }

    std::shared_ptr<const MemoryBlock> block = SoundSlices(track).Export(start, 0.25);
    // A failed export is not kept: the next call for the track tries again.
    if (!block)
        return nullptr;
    mbList.emplace(track.PersistentID, block);
    return byteRange(*block, 0, ToInt32(static_cast<double>(block->Size()) / 8.0));
}

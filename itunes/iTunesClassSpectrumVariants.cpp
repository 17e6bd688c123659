// Two further pairwise duplicate tests of the iTunes object that nothing in the program calls: each
// compares the spectra of half a second from the middle of both tracks by a rule of its own
// (SpectrumComparison) and draws them into the chart window. Protected files are compared by one
// block of bytes near their ends instead. Everything runs on the caller's thread; failures pass to
// the caller.

#include "itunes/iTunesClass.h"

#include "audio/FFT_Suite.h"
#include "audio/WAV.h"
#include "frame/LogToFileAndWindow.h"
#include "itunes/SpectrumComparison.h"
#include "itunes/iTunesChartWindow.h"
#include "itunes/iTunesProgram.h"
#include "itunes/iTunesTrack.h"
#include "platform/BinaryStream.h"
#include "platform/Exceptions.h"
#include "platform/Numbers.h"

#include <functional>

using platform::Str;

namespace {

constexpr const char* kProtectedKind = "Protected AAC audio file";
constexpr uint64_t kBlockBeforeEnd = 2000;
constexpr size_t kBlockLength = 100;

enum class Path { None, Spectral, Protected };

// Every line carries track names or IDs from the library, which may hold line breaks.
void log(const std::string& line)
{
    iTunesProgram::Current().Log(LogToFileAndWindow::OneLine(line));
}

std::string pairText(const iTunesTrack& a, const iTunesTrack& b)
{
    return a.PersistentID + " " + b.PersistentID + " | " + a.Name + " | " + b.Name;
}

/// The gates both tests share: files that exist, and either no protected kind or two of them.
Path choosePath(iTunesTrack& a, iTunesTrack& b, std::shared_ptr<platform::FolderItem>& fileA,
                std::shared_ptr<platform::FolderItem>& fileB)
{
    fileA = a.FolderItem();
    fileB = b.FolderItem();
    if (!fileA || !fileB || !fileA->Exists() || !fileB->Exists())
        return Path::None;
    const bool protectedA = a.Kind == kProtectedKind;
    const bool protectedB = b.Kind == kProtectedKind;
    if (!protectedA && !protectedB)
        return Path::Spectral;
    return protectedA && protectedB ? Path::Protected : Path::None;
}

/// 100 bytes from 2,000 bytes before the end of the file; a file shorter than that is read from
/// its start.
std::string blockNearEnd(platform::BinaryStream& stream, uint64_t length, const iTunesTrack& track)
{
    const uint64_t at = length > kBlockBeforeEnd ? length - kBlockBeforeEnd : 0;
    stream.SetPosition(at);
    std::string block = stream.Read(kBlockLength);
    // Two reads that both failed must not pass as two equal blocks.
    if (block.size() < std::min<uint64_t>(kBlockLength, length - at))
        throw platform::RuntimeException("The file cannot be read: " + track.PersistentID + " | " + track.Name);
    return block;
}

bool protectedBlocksMatch(const iTunesTrack& a, const iTunesTrack& b, const platform::FolderItem& fileA,
                          const platform::FolderItem& fileB)
{
    const auto streamA = platform::BinaryStream::Open(fileA);
    const auto streamB = platform::BinaryStream::Open(fileB);
    if (!streamA || !streamB)
        throw platform::NilObjectException("The file cannot be opened: " + (streamA ? b : a).PersistentID);
    const uint64_t lengthA = streamA->Length();
    const uint64_t lengthB = streamB->Length();
    log("Checking For Duplicates Protected " + Str(static_cast<int64_t>(lengthA)) + " "
        + Str(static_cast<int64_t>(lengthB)) + " " + pairText(a, b));
    const std::string blockA = blockNearEnd(*streamA, lengthA, a);
    const std::string blockB = blockNearEnd(*streamB, lengthB, b);
    if (blockA == blockB) {
        log("Match");
        return true;
    }
    log("Miss");
    return false;
}

/// Draws the series into the chart window, when the program has one.
void drawChart(const std::vector<std::vector<double>>& series, const std::string& title)
{
    if (iTunesChartWindow* window = iTunesChartWindow::Get())
        window->DrawChart(series, title);
}

using Exporter = std::function<std::shared_ptr<platform::MemoryBlock>(iTunesTrack&, double)>;
using Rule = SpectrumComparison::Outcome (*)(const std::vector<Complex>&, const std::vector<Complex>&);

/// The spectrum of the first channel of half a second from the middle of the track.
std::vector<Complex> middleSpectrum(iTunesTrack& track, const Exporter& exportSlice)
{
    const double start = (track.TotalTime / 1000.0) / 2.0;
    const auto slice = exportSlice(track, start);
    // A failed export must not be read as silence: two failures would then agree.
    if (!slice)
        throw platform::NilObjectException("No sound could be exported: " + track.PersistentID + " | " + track.Name);
    WAV wav;
    wav.LoadfromMemory(slice);
    if (wav.ChannelCount() == 0)
        throw platform::NilObjectException("The exported sound cannot be read: " + track.PersistentID);
    return FFT_Suite::FFT(wav.DataAsDouble(0), -1);
}

bool compareMiddleSpectra(iTunesTrack& a, iTunesTrack& b, Rule rule, const Exporter& exportSlice)
{
    std::shared_ptr<platform::FolderItem> fileA;
    std::shared_ptr<platform::FolderItem> fileB;
    switch (choosePath(a, b, fileA, fileB)) {
    case Path::None:
        return false;
    case Path::Protected:
        return protectedBlocksMatch(a, b, *fileA, *fileB);
    case Path::Spectral:
        break;
    }
    log("Checking For Duplicates " + Str(a.TotalTime) + " " + Str(b.TotalTime) + " " + pairText(a, b));
    const auto spectrumA = middleSpectrum(a, exportSlice);
    const auto spectrumB = middleSpectrum(b, exportSlice);
    const SpectrumComparison::Outcome outcome = rule(spectrumA, spectrumB);
    const double ratio = outcome.Ratio();
    drawChart(outcome.Series, a.Name + " " + b.Name + " " + Str(ratio));
    if (SpectrumComparison::IsMatch(ratio)) {
        log("Match " + Str(ratio));
        return true;
    }
    log("Miss " + Str(ratio));
    return false;
}

} // namespace

bool iTunesClass::FolderItemsExactTRYINGTOUSEDIFF(iTunesTrack& a, iTunesTrack& b)
{
    return compareMiddleSpectra(a, b, &SpectrumComparison::Slope,
                                [this](iTunesTrack& track, double start) { return ReturnStandardSoundData2(track, start); });
}

bool iTunesClass::FolderItemsExactUSINGMULTIPLIEDBAND(iTunesTrack& a, iTunesTrack& b)
{
    return compareMiddleSpectra(a, b, &SpectrumComparison::Band,
                                [this](iTunesTrack& track, double start) { return ReturnStandardSoundData2(track, start); });
}

// The duplicate-track finder of the iTunes object and the spectral fingerprint it compares.
// Everything runs on the caller's thread and yields to the cooperative scheduler in every loop.

#include "itunes/iTunesClass.h"

#include "audio/FFT_Suite.h"
#include "audio/WAV.h"
#include "frame/LogToFileAndWindow.h"
#include "itunes/SoundSlices.h"
#include "itunes/iTunesProgram.h"
#include "itunes/iTunesTrack.h"
#include "platform/BinaryStream.h"
#include "platform/Exceptions.h"
#include "platform/Numbers.h"
#include "platform/Yield.h"

#include <mutex>
#include <string_view>
#include <unordered_map>

using platform::Str;
using platform::yieldPoint;

namespace {

using Fingerprint = iTunesClass::Fingerprint;
using TrackLists = std::vector<std::shared_ptr<iTunesTrackList>>;

constexpr size_t kBlockLength = 2000;
/// The upper edges of the 25 bands, used as shares of the lower half of a spectrum.
constexpr std::array<double, 25> kBandEdges { 100, 200, 300, 400, 510, 630, 770, 920, 1080, 1270, 1480, 1720, 2000,
    2320, 2700, 3150, 3700, 4400, 5300, 6400, 7700, 9500, 12000, 15500, 20000 };

// Every line carries track names or IDs from the library, which may hold line breaks.
void log(const std::string& line)
{
    iTunesProgram::Current().Log(LogToFileAndWindow::OneLine(line));
}

bool isProtected(const iTunesTrack& track)
{
    return std::string_view(track.Kind).substr(0, 9) == "Protected";
}

std::string pairText(const iTunesTrack& a, const iTunesTrack& b)
{
    return a.PersistentID + " " + b.PersistentID + " | " + a.Name + " | " + b.Name;
}

void logUnreadable(const iTunesTrack& track, std::string_view label = {})
{
    log(std::string(label) + "X Cannot Read " + track.PersistentID + " | " + track.Name);
}

/// Three blocks of each file at three quarters, half and one quarter of its own length, compared
/// byte for byte.
bool blocksMatch(const iTunesTrack& a, const iTunesTrack& b, const platform::FolderItem& fileA,
    const platform::FolderItem& fileB, std::string_view label)
{
    const auto streamA = platform::BinaryStream::Open(fileA);
    const auto streamB = platform::BinaryStream::Open(fileB);
    if (!streamA || !streamB) {
        logUnreadable(streamA ? b : a, label);
        return false;
    }
    const uint64_t lengthA = streamA->Length();
    const uint64_t lengthB = streamB->Length();
    log(std::string(label) + Str(static_cast<int64_t>(lengthA)) + " " + Str(static_cast<int64_t>(lengthB)) + " "
        + pairText(a, b));
    for (int i = 1; i <= 3; ++i) {
        const uint64_t atA = platform::ToUInt64(static_cast<double>(lengthA) - static_cast<double>(lengthA) / 4 * i);
        const uint64_t atB = platform::ToUInt64(static_cast<double>(lengthB) - static_cast<double>(lengthB) / 4 * i);
        streamA->SetPosition(atA);
        streamB->SetPosition(atB);
        const std::string blockA = streamA->Read(kBlockLength);
        const std::string blockB = streamB->Read(kBlockLength);
        // A read that ends before the file does failed; two failed reads must not pass as equal.
        const bool shortA = blockA.size() < std::min<uint64_t>(kBlockLength, lengthA - std::min(atA, lengthA));
        const bool shortB = blockB.size() < std::min<uint64_t>(kBlockLength, lengthB - std::min(atB, lengthB));
        if (shortA || shortB) {
            logUnreadable(shortA ? a : b);
            return false;
        }
        if (blockA != blockB) {
            log("X");
            return false;
        }
        yieldPoint();
    }
    log("Match");
    return true;
}

/// Fingerprints by persistent ID for the whole run, shared by every search and iTunes object.
/// A look-up and an addition never span a yield, and a comparison holds its two fingerprints by
/// their own references: a search on another cooperative thread that stores a fingerprint
/// meanwhile (even over an equal one of the same track) cannot pull one from under it. The lock
/// is for callers on other OS threads (tools, benchmarks); it is never held across a yield.
class FingerprintCache {
public:
    std::shared_ptr<const Fingerprint> Find(const std::string& persistentID)
    {
        const std::lock_guard lock(mMutex);
        const auto kept = mList.find(persistentID);
        return kept == mList.end() ? nullptr : kept->second;
    }
    void Store(const std::string& persistentID, std::shared_ptr<const Fingerprint> print)
    {
        const std::lock_guard lock(mMutex);
        mList.insert_or_assign(persistentID, std::move(print));
    }

private:
    std::mutex mMutex;
    std::unordered_map<std::string, std::shared_ptr<const Fingerprint>> mList;
};

FingerprintCache& masterList()
{
    static FingerprintCache list;
    return list;
}

} // namespace

std::vector<std::shared_ptr<iTunesTrackList>> iTunesClass::DuplicateTracks()
{
    TrackLists result;
    for (const auto& bucket : FindSimilarTracksBasedOnTime(Tracks())) {
        for (auto& group : FindDuplicateTracksBasedOnFile(bucket->Tracks)) {
            result.push_back(std::move(group));
            yieldPoint();
        }
        yieldPoint();
    }
    return result;
}

std::vector<std::shared_ptr<iTunesTrackList>> iTunesClass::FindSimilarTracksBasedOnTime(
    const std::vector<std::shared_ptr<iTunesTrack>>& tracks)
{
    TrackLists buckets;
    std::unordered_map<int32_t, size_t> bucketOfKey;
    for (const auto& track : tracks) {
        const int32_t key = platform::ToInt32(track->TotalTime / 1000.0);
        const auto [entry, added] = bucketOfKey.try_emplace(key, buckets.size());
        if (added)
            buckets.push_back(std::make_shared<iTunesTrackList>());
        buckets[entry->second]->Add(track);
        yieldPoint();
    }
    TrackLists result;
    for (auto& bucket : buckets) {
        if (bucket->Tracks.size() >= 2)
            result.push_back(std::move(bucket));
        yieldPoint();
    }
    return result;
}

std::vector<std::shared_ptr<iTunesTrackList>> iTunesClass::FindDuplicateTracksBasedOnFile(
    const std::vector<std::shared_ptr<iTunesTrack>>& tracks)
{
    TrackLists result;
    std::vector<bool> grouped(tracks.size(), false);
    for (size_t i = 0; i + 1 < tracks.size(); ++i) {
        auto group = std::make_shared<iTunesTrackList>();
        for (size_t j = i + 1; j < tracks.size(); ++j) {
            if (!grouped[j] && FolderItemsExact(*tracks[i], *tracks[j])) {
                if (!grouped[i]) {
                    group->Add(tracks[i]);
                    grouped[i] = true;
                }
                group->Add(tracks[j]);
                grouped[j] = true;
            }
            yieldPoint();
        }
        if (group->Tracks.size() >= 2)
            result.push_back(std::move(group));
        yieldPoint();
    }
    return result;
}

bool iTunesClass::FolderItemsExact(iTunesTrack& a, iTunesTrack& b)
{
    const auto fileA = a.FolderItem();
    const auto fileB = b.FolderItem();
    if (!fileA || !fileB || !fileA->Exists() || !fileB->Exists())
        return false;
    const bool protectedA = isProtected(a);
    const bool protectedB = isProtected(b);
    if (protectedA != protectedB)
        return false;
    if (a.Kind == b.Kind && a.BitRate == b.BitRate && a.Size == b.Size)
        return blocksMatch(a, b, *fileA, *fileB, "Checking For Duplicates Same Kind and Bit Rate ");
    if (protectedA)
        return blocksMatch(a, b, *fileA, *fileB, "Checking For Duplicates Protected ");

    log("Checking For Duplicates " + Str(a.TotalTime) + " " + Str(b.TotalTime) + " " + pairText(a, b));
    // A track that cannot be fingerprinted matches nothing; its pairs are tried again later, since
    // a failure is not kept. Tracks without a persistent ID would all share one entry, so theirs
    // are made anew for every pair.
    const auto fingerprint = [this](iTunesTrack& track) -> std::shared_ptr<const Fingerprint> {
        const bool keyed = !track.PersistentID.empty();
        if (auto kept = keyed ? masterList().Find(track.PersistentID) : nullptr)
            return kept;
        try {
            auto made = LoadSongAndSumFrequencyBands(track);
            if (keyed)
                masterList().Store(track.PersistentID, made);
            return made;
        } catch (const platform::RuntimeException&) {
            logUnreadable(track);
            return nullptr;
        }
    };
    const auto printA = fingerprint(a);
    if (!printA)
        return false;
    const auto printB = fingerprint(b);
    if (!printB)
        return false;

    int32_t equal = 0;
    int32_t unequal = 0;
    for (size_t row = 0; row <= 7; ++row) {
        for (size_t band = 0; band < 25; ++band) {
            if ((*printA)[row][band] == (*printB)[row][band])
                ++equal;
            else
                ++unequal;
            yieldPoint();
        }
        yieldPoint();
    }
    const double ratio = static_cast<double>(equal) / static_cast<double>(equal + unequal);
    if (ratio > 0.8) {
        log("Match " + Str(ratio));
        return true;
    }
    log("X " + Str(ratio));
    return false;
}

std::shared_ptr<const iTunesClass::Fingerprint> iTunesClass::LoadSongAndSumFrequencyBands(iTunesTrack& track)
{
    auto print = std::make_shared<Fingerprint>();
    Fingerprint& f = *print;
    const double middle = track.TotalTime / 1000.0 / 2.0;
    // The nine slices are cut from one opening of the file (ReturnStandardSoundData2 opens it for
    // each): the same samples, without finding the middle of the file nine times.
    SoundSlices slices(track);
    for (size_t k = 0; k <= 8; ++k) {
        const double before = 2.0 - 0.25 * static_cast<double>(k);
        const auto slice = slices.Export(middle - before, 0.5);
        // An export that failed must not pass as silence: two failures would then agree.
        if (!slice)
            throw platform::NilObjectException("No sound could be exported: " + track.PersistentID + " | " + track.Name);
        // Nor may a slice past the end of the sound: every track whose play time overstates its
        // sound by as much would agree with every other.
        if (slices.PastTheEnd())
            throw platform::NilObjectException(
                "The sound ends before " + Str(middle - before) + " s: " + track.PersistentID + " | " + track.Name);
        WAV wav;
        wav.LoadfromMemory(slice);
        if (wav.ChannelCount() == 0)
            throw platform::NilObjectException("The exported sound cannot be read: " + track.PersistentID);
        const auto spectrum = FFT_Suite::FFT(wav.DataAsDouble(0), -1);

        const double last = static_cast<double>(spectrum.size()) - 1;
        const double v = last / 2 / 20000;
        size_t band = 0;
        for (size_t j = 0; static_cast<double>(j) <= last / 2; ++j) {
            // Bands follow each other upwards, so the search goes on from the band of the bin
            // before; a bin beyond the last edge keeps that band.
            size_t b = band;
            while (b < kBandEdges.size() && !(static_cast<double>(j) < v * kBandEdges[b]))
                ++b;
            if (b < kBandEdges.size())
                band = b;
            f[k][band] += spectrum[j].Abs();
            yieldPoint();
        }
        yieldPoint();
    }

    // Row k becomes the change from slice k to slice k + 1 while row k + 1 still holds its sums;
    // then each change becomes a bit against the next row, which for row 7 is the last slice's sums.
    for (size_t k = 0; k <= 7; ++k) {
        for (size_t b = 0; b < 25; ++b) {
            f[k][b] = f[k][b] - f[k + 1][b];
            yieldPoint();
        }
        yieldPoint();
    }
    for (size_t k = 0; k <= 7; ++k) {
        for (size_t b = 0; b < 25; ++b) {
            f[k][b] = f[k][b] < f[k + 1][b] ? 1.0 : 0.0;
            yieldPoint();
        }
        yieldPoint();
    }
    return print;
}

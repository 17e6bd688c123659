#include "itunes/iTunesClass.h"

#include "frame/FileHash.h"
#include "frame/Settings.h"
#include "itunes/AutoSyncFlag.h"
#include "itunes/ProcessManager.h"
#include "itunes/iTunesHeaderTokens.h"
#include "itunes/iTunesKeyScan.h"
#include "itunes/iTunesLibraryFormat.h"
#include "itunes/iTunesPlaylist.h"
#include "itunes/iTunesProgram.h"
#include "itunes/iTunesSpecialFolder.h"
#include "itunes/iTunesTrack.h"
#include "platform/AtomicFile.h"
#include "platform/PropertyList.h"
#include "platform/Thread.h"
#include "platform/Yield.h"

#include <chrono>
#include <functional>

using platform::ElfData;
using platform::FolderItem;
namespace fmt = iTunesLibraryFormat;

std::shared_ptr<iTunesClass> iTunesClass::miTunesClass;
std::string iTunesClass::miTunesHash;
int32_t iTunesClass::miTunesSize = 0;

namespace {

// The file's length as the cache records it: the low 32 bits, read as a signed number.
int32_t low32(const FolderItem& file)
{
    return static_cast<int32_t>(static_cast<uint32_t>(file.Length()));
}

FolderItem libraryFileOrThrow()
{
    auto file = iTunesSpecialFolder::MusicLibrary();
    if (!file)
        throw platform::NilObjectException("No iTunes library file was found");
    return *file;
}

} // namespace

iTunesClass::iTunesClass()
{
    const auto file = iTunesSpecialFolder::MusicLibrary();
    if (!file)
        throw iTunesLibraryMissingException("No iTunes library file was found");
    ReadLibrary(*file);
}

iTunesClass::iTunesClass(const FolderItem& libraryFile)
{
    ReadLibrary(libraryFile);
}

iTunesClass::~iTunesClass() = default;

void iTunesClass::ReadLibrary(const FolderItem& file)
{
    // Read once, front to back: the memory of pieces already read goes back to the system, so a
    // big library and its model are never held in full at the same time.
    const auto data = ElfData::FromFile(file, true);
    if (!data)
        throw iTunesLibraryMissingException("The iTunes library file cannot be read: " + file.NativePath());

    ReadStretches(*data, file);
    // A read that failed part-way gave zeros; what was built from them is no library.
    if (data->ReadFailed())
        throw iTunesLibraryMissingException("The iTunes library file cannot be read: " + file.NativePath());
}

void iTunesClass::ReadStretches(const ElfData& data, const FolderItem& file)
{
    // Cut the file at its markers, each searched from the start of the stretch that it ends. When
    // a marker is missing (another line-end convention, no tracks, no playlists), the stretch that
    // it would end and all later ones stay empty; only the header then runs to the end of the file,
    // so that its values are still read.
    ElfData header;
    int32_t tracksStart = 0;
    if (const int32_t h = data.InStr(1, ElfData::kEnd, fmt::kHeaderMarker)) {
        const int32_t headerStart = h + static_cast<int32_t>(fmt::kHeaderMarker.size());
        const int32_t t = data.InStr(headerStart, ElfData::kEnd, fmt::TracksMarker());
        header = data.Range(headerStart, t == 0 ? ElfData::kEnd : t);
        if (t != 0)
            tracksStart = t + static_cast<int32_t>(fmt::TracksMarker().size());
    }
    // A file with neither an iTunes version nor tracks (another program's file, random bytes, an
    // empty file) is no iTunes library at all.
    const auto refuseWithout = [&](bool trackStretch) {
        if (ApplicationVersion.empty() && !trackStretch)
            throw iTunesLibraryMissingException("The iTunes library file cannot be read: " + file.NativePath());
    };

    if (Parse(header)) {
        refuseWithout(tracksStart != 0 && data.InStr(tracksStart, ElfData::kEnd, fmt::PlaylistsMarker()) != 0);
        lasterrorcode = "Header Parse Error";
        return;
    }
    // The track stretch ends at the playlists marker, which the split of the tracks finds; the
    // playlist stretch at the end marker, which the split of the playlists looks for as it goes.
    fmt::StretchEnd tracks;
    if (tracksStart != 0)
        tracks = mTracks.ParseUntil(data, tracksStart, fmt::PlaylistsMarker());
    refuseWithout(tracks.Found);
    if (tracks.Error) {
        lasterrorcode = "Tracks Parse Error";
        return;
    }
    if (tracks.Found) {
        const int32_t playlistsStart = tracks.End + static_cast<int32_t>(fmt::PlaylistsMarker().size());
        if (mPlaylistList.ParseUntil(data, playlistsStart, fmt::EndMarker()).Error) {
            lasterrorcode = "Playlist Parse Error";
            return;
        }
    }
    for (const auto& playlist : mPlaylistList.Playlists) {
        playlist->Tracks.reserve(playlist->Tracks.size() + playlist->PlaylistTracks.size());
        for (const auto& item : playlist->PlaylistTracks) {
            // An item that names no track of the library is left out of the links.
            if (auto track = GetTrackByID(item.TrackID)) {
                // Most tracks are in a few playlists (the library, its kind, one or two more):
                // room for four at once spares the growing steps of a hundred thousand arrays.
                if (track->Playlists.empty())
                    track->Playlists.reserve(4);
                track->Playlists.push_back(playlist);
                playlist->Tracks.push_back(std::move(track));
            }
            platform::yieldPoint();
        }
        platform::yieldPoint();
    }
}

std::optional<ParseError> iTunesClass::Parse(const ElfData& data)
{
    static iTunesHeaderTokens tok;
    return ScanKeys(tok, *this, data);
}

std::optional<FolderItem> iTunesClass::MusicFolder()
{
    iTunesProgram::Current().ShowMessage("check on Mac iTunesClass.MusicFolder");
    return std::nullopt;
}

std::vector<std::shared_ptr<iTunesTrack>>& iTunesClass::Tracks()
{
    return mTracks.Tracks;
}

std::shared_ptr<iTunesTrack> iTunesClass::GetTrackByID(int32_t trackID) const
{
    return mTracks.GetTrackById(trackID);
}

std::vector<std::shared_ptr<iTunesPlaylist>>& iTunesClass::Playlists()
{
    return mPlaylistList.Playlists;
}

std::shared_ptr<iTunesTrack> iTunesClass::GetTrackByIndex(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= mTracks.Tracks.size())
        throw platform::OutOfBoundsException("Track index out of bounds: " + std::to_string(index));
    return mTracks.Tracks[static_cast<size_t>(index)];
}

std::shared_ptr<iTunesPlaylist> iTunesClass::GetPlaylistsByID(int32_t playlistID) const
{
    return mPlaylistList.GetPlaylist(playlistID);
}

std::shared_ptr<iTunesTrack> iTunesClass::GetTrackByPersistentId(const std::string& persistentID) const
{
    return mTracks.GetTrackByPersistentId(persistentID);
}

AutoSyncFlag::Reading iTunesClass::ReadAutoSync() const
{
    const auto prefs = iTunesSpecialFolder::Prefs();
    if (!prefs || !prefs->Exists())
        return AutoSyncFlag::Reading::Off;
    iTunesSpecialFolder::ConvertPrefsToXML(*prefs);
    const auto bytes = prefs->ReadAll();
    // Still binary: the conversion could not rewrite it (a read-only folder, a full disk, a value
    // that XML cannot carry), so its flag is unknown.
    if (!bytes || platform::PropertyList::IsBinary(*bytes))
        return AutoSyncFlag::Reading::Unreadable;
    return AutoSyncFlag::Read(*bytes);
}

bool iTunesClass::AutoSync() const { return ReadAutoSync() == AutoSyncFlag::Reading::On; }

bool iTunesClass::SetAutoSync(bool value)
{
    const auto prefs = iTunesSpecialFolder::Prefs();
    if (!prefs || !prefs->Exists())
        return false;
    iTunesSpecialFolder::ConvertPrefsToXML(*prefs);
    const auto bytes = prefs->ReadAll();
    if (!bytes)
        return false;
    const auto updated = AutoSyncFlag::Write(*bytes, value);
    if (!updated)
        return false;
    if (*updated != *bytes && !platform::ReplaceFileAtomically(*prefs, *updated))
        return false;
    // Only the flag read back confirms the write: a file that cannot be read now may hold anything.
    return ReadAutoSync() == (value ? AutoSyncFlag::Reading::On : AutoSyncFlag::Reading::Off);
}

std::shared_ptr<iTunesClass> iTunesClass::NewInstance()
{
    // The library file is looked up afresh at every step that needs it.
    const int32_t length = low32(libraryFileOrThrow());
    const std::string digest = FileHash::MD5(iTunesSpecialFolder::MusicLibrary());
    // Both must differ: an edit that keeps the file's length keeps the earlier instance.
    if (length != miTunesSize && digest != miTunesHash) {
        miTunesSize = low32(libraryFileOrThrow());
        miTunesHash = FileHash::MD5(iTunesSpecialFolder::MusicLibrary());
        miTunesClass = std::make_shared<iTunesClass>();
    }
    return miTunesClass;
}

namespace {

constexpr const char* kiTunes = "iTunes";
constexpr const char* kiTunesHelper = "iTunesHelper";
constexpr int kPollMs = 250;

void logLine(std::string_view text)
{
    iTunesProgram::Current().Log(text);
}

// Polls while `busy` holds: one waiting line, a sleep of 250 ms and a turn for the other threads per
// pass. Without a bound a process that refuses to end (or never starts) would hold the worker for
// ever; false when `busy` still holds after the wait limit.
bool waitWhile(const std::function<bool()>& busy, std::string_view waitingLine)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(Settings::Current().ProcessWaitSeconds);
    while (busy()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        logLine(waitingLine);
        platform::SleepCurrentThread(kPollMs);
        platform::YieldToNextThread();
    }
    return true;
}

// The leave-to-act dialog of AbleToOpen and AbleToClose; true when the action button was pressed.
bool askLeave(const std::string& action, const std::string& message, const std::string& explanation)
{
    return iTunesProgram::Current().AskLeave(action, message, explanation);
}

std::string programName()
{
    return iTunesProgram::Current().Name();
}

} // namespace

bool iTunesClass::AbleToOpen(const std::string& explanation)
{
    if (!askLeave("Open iTunes", programName() + " needs to open iTunes to continue.", explanation))
        return false;
    if (const auto application = iTunesSpecialFolder::iTunesApplication())
        iTunesProgram::Current().LaunchFile(*application);
    return waitWhile([] { return !ProcessManager::IsProcessRunning(kiTunes); }, "Waiting For iTunes To Open");
}

bool iTunesClass::AbleToClose(const std::string& explanation)
{
    if (!askLeave("Close iTunes", programName() + " needs to close iTunes to continue.", explanation))
        return false;
    // iTunes may have quit by itself while the dialog was open: then nothing is sent.
    if (!ProcessManager::IsProcessRunning(kiTunes))
        return true;
    ProcessManager::KillProcess(kiTunes);
    return waitWhile([] { return ProcessManager::IsProcessRunning(kiTunes); }, "Waiting For iTunes To Close");
}

bool iTunesClass::IsRunning()
{
    if (ProcessManager::IsProcessRunning(kiTunes)) {
        logLine("iTunes Is Running");
        return true;
    }
    logLine("iTunes Is Not Running");
    return false;
}

bool iTunesClass::AbleToStopAutoRun()
{
    if (!ProcessManager::IsProcessRunning(kiTunesHelper)) {
        logLine("Auto Run Is Not Enabled");
        return true;
    }
    logLine("Stop Auto Run");
    ProcessManager::KillProcess(kiTunesHelper);
    return waitWhile([] { return ProcessManager::IsProcessRunning(kiTunesHelper); }, "Waiting For Auto Run To Close");
}

bool iTunesClass::AbleToStopAutoSync()
{
    switch (ReadAutoSync()) {
    case AutoSyncFlag::Reading::Off:
        logLine("Auto Sync Is Not Enabled");
        return true;
    case AutoSyncFlag::Reading::Unreadable:
        // The flag may well be on: never report it switched off.
        logLine("Auto Sync Cannot Be Read");
        return false;
    case AutoSyncFlag::Reading::On:
        break;
    }
    logLine("Stop Auto Sync");
    if (!iTunesSpecialFolder::Prefs())
        return false;
    // The write is checked: a flag that still reads as on is a failure, never a success.
    return SetAutoSync(false);
}

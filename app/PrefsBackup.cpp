#include "app/PrefsBackup.h"

#include "frame/DateHelper.h"
#include "frame/FolderItemHelper.h"
#include "platform/AtomicFile.h"
#include "platform/Date.h"

#include <optional>
#include <string_view>
#include <vector>

using platform::FolderItem;

namespace PrefsBackup {

namespace {

// A second backup in the same second waits for the next one.
constexpr int kNameTries = 8;
constexpr int kNameWaitMs = 250;
// Earlier versions wrote the copy through a temporary file named by the copy's name, a full stop
// and six letters or digits.
constexpr std::string_view kOldTemporaryPrefix = "iTunesPrefs.xml.";
constexpr size_t kOldTemporaryRandomLength = 6;

bool isOldTemporaryName(std::string_view name)
{
    return platform::IsNameWithRandomPart(name, kOldTemporaryPrefix, kOldTemporaryRandomLength);
}

// A date-named folder that a backup of an earlier version began and never finished: no copy in it,
// nothing but that write's temporary files, or nothing at all. Its leftovers when it is one. A
// folder with its copy (every real backup) is passed at the cost of one look from the Backup folder.
std::optional<std::vector<FolderItem>> unfinishedLeftovers(const platform::OpenFolder& backups, const FolderItem& item)
{
    const std::string name = item.Name();
    if (!DateHelper::StringToDate(name) || backups.Has(name + "/" + kFileName) || !item.Directory())
        return std::nullopt;
    std::vector<FolderItem> leftovers = item.Items();
    if (item.LastErrorCode() != FolderItem::kNoError)
        return std::nullopt;
    for (const FolderItem& entry : leftovers) {
        if (entry.Directory() || entry.IsSymlink() || !isOldTemporaryName(entry.Name()))
            return std::nullopt;
    }
    return leftovers;
}

bool writtenAndChecked(const FolderItem& copy, const std::string& bytes, unsigned permissions)
{
    if (!platform::ReplaceFileAtomically(copy, bytes, permissions))
        return false;
    const auto back = copy.ReadAll();
    return back && *back == bytes;
}

// Gives the finished backup its date in one step, never over an existing item. Its lock goes only
// afterwards, so that no clean-up of another copy of the program can reach into it meanwhile.
bool named(const FolderItem& building, const FolderItem& backups, const std::function<void(int)>& wait)
{
    for (int tries = 1;; ++tries) {
        const FolderItem item = backups.Child(DateHelper::DateTimeFilePath(platform::Date::Now()));
        if (platform::RenameWithoutReplacing(building, item))
            return true;
        if (!item.Exists() || tries >= kNameTries)
            return false;
        wait(kNameWaitMs);
    }
}

} // namespace

bool Make(const FolderItem& backups, const FolderItem& prefs, const std::function<void(int)>& wait)
{
    if (!prefs.Exists())
        return true;
    FolderItem folder = backups;
    if (!folder.Exists() && !folder.CreateAsFolder())
        return false;
    // The copy may be read by no one who may not read the bytes copied.
    const auto contents = prefs.ReadWithPermissions();
    if (!contents)
        return false;
    const auto building = platform::CreateTemporaryFolder(folder);
    if (!building)
        return false;
    if (writtenAndChecked(building->Child(kFileName), contents->Bytes, contents->Permissions)
        && named(*building, folder, wait))
        return true;
    FolderItemHelper::DeleteAll(*building);
    return false;
}

void RemoveUnfinished(const FolderItem& backups)
{
    platform::RemoveLeftoverTemporaryItems(backups);
    // One reading of the folder, and one look into each backup: the start does not slow down as
    // backups pile up.
    const platform::OpenFolder folder(backups);
    const auto names = folder.Names();
    if (!names)
        return;
    for (const std::string& name : *names) {
        FolderItem item = backups.Child(name);
        const auto leftovers = unfinishedLeftovers(folder, item);
        if (!leftovers)
            continue;
        for (FolderItem entry : *leftovers)
            entry.Delete();
        item.Delete(); // only when it is empty now
    }
}

} // namespace PrefsBackup

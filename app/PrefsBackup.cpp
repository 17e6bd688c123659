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

std::vector<FolderItem> itemsOf(const FolderItem& folder)
{
    std::vector<FolderItem> items;
    const size_t count = folder.Count();
    for (size_t i = 1; i <= count; ++i) {
        if (auto item = folder.Item(i))
            items.push_back(std::move(*item));
    }
    return items;
}

// A date-named folder that a backup of an earlier version began and never finished: no copy in it,
// nothing but that write's temporary files, or nothing at all. Its leftovers when it is one.
std::optional<std::vector<FolderItem>> unfinishedLeftovers(const FolderItem& item)
{
    if (!item.Directory() || !DateHelper::StringToDate(item.Name()))
        return std::nullopt;
    std::vector<FolderItem> leftovers = itemsOf(item);
    for (const FolderItem& entry : leftovers) {
        if (entry.Directory() || entry.IsSymlink() || !isOldTemporaryName(entry.Name()))
            return std::nullopt;
    }
    return leftovers;
}

bool writtenAndChecked(const FolderItem& copy, const std::string& bytes)
{
    if (!platform::ReplaceFileAtomically(copy, bytes))
        return false;
    const auto back = copy.ReadAll();
    return back && *back == bytes;
}

// Gives the finished backup its date in one step, never over an existing item.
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
    const auto bytes = prefs.ReadAll();
    if (!bytes)
        return false;
    const auto building = platform::CreateTemporaryFolder(folder);
    if (!building)
        return false;
    if (writtenAndChecked(building->Child(kFileName), *bytes) && named(*building, folder, wait))
        return true;
    FolderItemHelper::DeleteAll(*building);
    return false;
}

void RemoveUnfinished(const FolderItem& backups)
{
    platform::RemoveLeftoverTemporaryItems(backups);
    for (FolderItem& item : itemsOf(backups)) {
        const auto leftovers = unfinishedLeftovers(item);
        if (!leftovers)
            continue;
        for (FolderItem entry : *leftovers)
            entry.Delete();
        item.Delete(); // only when it is empty now
    }
}

} // namespace PrefsBackup

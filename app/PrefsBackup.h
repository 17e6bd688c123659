#pragma once
// Backups of the iTunes preference file in the Backup folder. A backup is a folder named by the file
// date-time of its making ("2011-06-10 14.23.05") holding the copy as "iTunesPrefs.xml". It is whole
// or absent: it is built under a temporary item's name (platform/AtomicFile.h), which the restore
// page never lists, checked, and only then renamed to its date in one step. A run ended part-way
// leaves at most that temporary item, and the next start removes it. Blocking file access on the
// calling thread.

#include "platform/FolderItem.h"

#include <functional>

namespace PrefsBackup {

/// The name of a backup's copy inside its folder.
inline constexpr const char* kFileName = "iTunesPrefs.xml";

/// Puts a copy of `prefs` into `backups` (made when missing) as a new backup, with the read and
/// write bits of the file it copies, read back and compared byte for byte before it gets its name. A
/// backup of the same second already there makes it wait for the next second through `wait`
/// (milliseconds); a name still taken after a few tries is a failure rather than an overwrite. True once the backup is in place and its name
/// synced into `backups`, and when there is no preference file (nothing to back up); false
/// otherwise, with nothing left behind.
bool Make(const platform::FolderItem& backups, const platform::FolderItem& prefs, const std::function<void(int)>& wait);

/// Removes what backups that never finished left in `backups`: temporary items, and date-named
/// folders that hold no copy and nothing but the temporary files that older versions' writes of
/// the copy left ("iTunesPrefs.xml." and six letters or digits), or nothing at all. Real backups,
/// and anything else, stay.
void RemoveUnfinished(const platform::FolderItem& backups);

} // namespace PrefsBackup

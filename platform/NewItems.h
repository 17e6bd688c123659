#pragma once
// What this process makes on disk. Run by root in another user's home (a sudo that keeps HOME), the
// program must not leave folders and files there that their owner can no longer change: each new
// item takes the owner and group of the folder it is made in. An ordinary user's items are theirs
// as always, and where the folder is root's nothing changes. Blocking; any thread.

#include <string>
#include <sys/types.h>

namespace platform {

/// Gives the item that this process has just made in `folder`, held open as `item` (a descriptor
/// open for reading or writing), the folder's owner and group when the process runs as root. True
/// also where root may not give files away or the owner is not known here (the item then stays
/// root's, as any user's stays theirs); false with errno when the item or folder cannot be looked at
/// or the change fails otherwise.
bool GiveToFolderOwner(int item, const std::string& folder);

/// The same for a file that a library has just made at `path` (a zip archive) and that this process
/// does not hold open. The file is opened without following a link, and only a regular file with a
/// single name that is still the process's own is given away: whatever else the name has come to
/// stand for meanwhile stays as it is.
bool GiveMadeFileToFolderOwner(const std::string& path);

/// open(2) of `path` for writing with `flags` (O_CREAT is implied, O_EXCL kept): a file that this
/// call makes gets the permission bits `mode` as open gives them and is given to its folder's owner
/// as GiveToFolderOwner says; an existing file is opened as it is. -1 with errno on failure.
int OpenToWrite(const std::string& path, int flags, mode_t mode = 0666);

} // namespace platform

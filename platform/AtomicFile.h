#pragma once
// Replacing a file whole without ever leaving it half written: the new content goes to a temporary
// file in the same folder, is flushed to disk and renamed over the target. On any failure the
// temporary file is removed and the old file stays as it was.
//
// A process ended part-way (kill -9, a crash, power loss) cannot remove its temporary file. Where the
// filesystem offers files without a name (Linux O_TMPFILE) the content is written to such a file and
// gets its name only for the final rename, so nearly nothing can be left; elsewhere (macOS, FAT, NFS)
// it is a named file from the start. Either way every temporary item of ours is named
// ".corvane-temp-" and six letters or digits, so that a later run can tell its leftovers from
// everything else in the folder and remove them.
//
// Several copies of the program may run at once, so a later run is not the only one: each writer
// holds an advisory lock (flock) on its temporary item from the moment the item has a name until it
// is renamed or removed, and the clean-up takes that lock, without waiting, before it looks at or
// into an item, and passes over what it cannot lock. A writer that ends in any way loses its lock,
// so what it left is removed at the next clean-up. Some disks give no lock at all (an NFS server
// without its lock manager, a filesystem without locks): writers go on unlocked there, and the
// clean-up removes only what is older than any write of ours takes.
//
// Every rename into place, and every new folder, is followed by a sync of the folder that holds it;
// a sync that fails is a failed write. Blocking; any thread.

#include "platform/FileDescriptor.h"
#include "platform/FolderItem.h"

#include <optional>
#include <string_view>
#include <utility>

namespace platform {

/// How the temporary file of a replacement is made: without a name where the filesystem allows
/// it, or always named (what filesystems without anonymous files give; tests choose it).
enum class TemporaryFileKind { AnonymousWhereSupported, Named };

/// True when `target` now holds exactly `bytes` and its folder has been synced after the rename. A
/// link is followed to the file it names, also to one that is not there yet; for the system's root
/// (platform/RootsOwn.h) a link at the name is a failed write (ELOOP). Keeps the target's permissions
/// less its set-id and sticky bits, and where the running user may give files away (root), its owner
/// and group. An existing target that an open for writing would refuse (its mode or access list, a
/// read-only mount, an immutable file) is left as it is. On failure errno tells why; a folder sync
/// that fails after the rename leaves the new content in place, not known to last.
bool ReplaceFileAtomically(const FolderItem& target, std::string_view bytes,
                           TemporaryFileKind kind = TemporaryFileKind::AnonymousWhereSupported);
/// The same, where a new target gets the read and write bits of `newFilePermissions` (none: those
/// the process's umask leaves of 0666), never more: a copy grants no more than the file it copies,
/// and is no program. The temporary file is never readable by more than its final bits allow.
bool ReplaceFileAtomically(const FolderItem& target, std::string_view bytes, std::optional<unsigned> newFilePermissions,
                           TemporaryFileKind kind = TemporaryFileKind::AnonymousWhereSupported);

/// Whether `name` is the name of one of our temporary items: ".corvane-temp-" and six letters or digits.
bool IsTemporaryItemName(std::string_view name) noexcept;
/// Whether `name` is `prefix` followed by exactly `count` ASCII letters or digits: the shape of a
/// temporary name with a random part.
bool IsNameWithRandomPart(std::string_view name, std::string_view prefix, size_t count) noexcept;

/// A temporary folder of ours and its lock: while the object lives, no clean-up touches the folder
/// or what it holds (on a disk without locks, no clean-up touches it for a day). Rename the folder
/// into place, or delete it, before letting the object go.
class TemporaryFolder : public FolderItem {
public:
    TemporaryFolder(FolderItem folder, FileDescriptor lock) noexcept
        : FolderItem(std::move(folder))
        , mLock(std::move(lock))
    {
    }

private:
    FileDescriptor mLock;
};

/// A new empty folder in `parent` under a temporary item's name, made by this call alone and locked;
/// none when it cannot be made. For things that are built in place and then renamed into their final
/// name.
std::optional<TemporaryFolder> CreateTemporaryFolder(const FolderItem& parent);

/// Renames `from` to `to` in one step unless something named `to` exists already (an existing
/// empty folder included), and syncs the folder of `to`; false when the name is taken, the rename
/// fails, or the sync fails (`from` is then put back under its own name). errno tells why.
bool RenameWithoutReplacing(const FolderItem& from, const FolderItem& to);

/// Which leftovers a folder may hold: where we only ever write files (a folder shared with other
/// programs), a folder of our name is not ours.
enum class LeftoverKinds { Files, FilesAndFolders };

/// Removes from `folder` what a write that never finished left behind: the files, and with
/// FilesAndFolders the folders with their contents, directly in it whose names are temporary
/// items' names and that no writer holds. Links and every other item stay. Answers how many items
/// were removed.
size_t RemoveLeftoverTemporaryItems(const FolderItem& folder, LeftoverKinds kinds = LeftoverKinds::FilesAndFolders);

} // namespace platform

#pragma once
// Whether the folders that root is about to write in are root's own. Root that writes in a folder
// another user controls writes wherever that user likes: the user plants links or swaps folders
// before or while root runs. So the system's root writes only where every item on the way, and
// every link's target, is root's, and every folder on the way may be written by root alone.
// Blocking; any thread.

#include <sys/types.h>

#include <optional>
#include <string>

namespace platform {

/// Whether this process acts as the system's own root: effective user 0 in the system's first user
/// namespace. Root of any other user namespace has no more rights outside it than the user who made
/// it. Asked anew at each call: a thread may act as another user for a while.
bool IsSystemRoot();

/// An item that keeps a path from being root's own, and why ("owned by alice", "writable by
/// others", "not a folder", ...).
struct ForeignItem {
    std::string Path;
    std::string Why;
};

/// What a path must lead to.
enum class PathEnd { Folder, File };

/// The first item on the way from "/" to `path` that is not root's own; none when every item is.
/// Each item that exists is looked at without following it: it must be root's (or `owner`'s, where
/// another user asks for their own), a link's target is looked at the same way, item by item, and
/// every folder on the way must be writable by its owner alone. A folder that others may write in
/// but not rename in (the sticky /tmp) passes only where the next item on the way exists and passes:
/// the folder in which a missing item would be made must be writable by its owner alone, as must
/// the folder the path leads to. Anything but a folder on the way fails, and at the end too unless
/// `end` is File (then it must not be writable by others either).
std::optional<ForeignItem> ForeignItemOnTheWayTo(const std::string& path, PathEnd end, uid_t owner = 0);

/// The first item in `folder`, at any depth, that is not root's (or `owner`'s), or a folder in it that
/// others may write in; none when there is no such item or no such folder. Links are looked at, never
/// followed.
std::optional<ForeignItem> ForeignItemBelow(const std::string& folder, uid_t owner = 0);

} // namespace platform

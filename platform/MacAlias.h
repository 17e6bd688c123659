#pragma once
// Classic Mac OS alias records (versions 2 and 3): the fixed header and the tagged extras that
// name the target, read with bounds checks from untrusted bytes, and their resolution to an item
// on this system.

#include "platform/FolderItem.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct AliasRecord {
    int Version = 0;
    /// 0: a file, 1: a folder.
    int Kind = 0;
    /// Texts in UTF-8; empty when the record does not carry them.
    std::string VolumeName;
    std::string TargetName;
    /// "Volume:Folder:Target" as the classic system wrote it.
    std::string HFSPath;
    /// The target's path from the root of its volume ("/Users/me/Music/iTunes").
    std::string POSIXPath;
    /// Where the target's volume is mounted ("/", "/Volumes/Music").
    std::string VolumeMountPoint;
};

/// The record in `bytes`; none when they are no alias record of version 2 or 3.
std::optional<AliasRecord> ParseAliasRecord(std::string_view bytes);

/// The existing item that the record names: its POSIX path below its volume's mount point, else
/// its HFS path on the start-up volume or under /Volumes; none when none of them exists.
std::optional<FolderItem> ResolveAlias(const AliasRecord& record);

} // namespace platform

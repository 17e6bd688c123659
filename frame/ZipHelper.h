#pragma once
// Puts the files below a folder into an open zip archive; the log exports pack "Logs" with it.

#include "platform/FolderItem.h"
#include "platform/ZipArchive.h"

#include <optional>
#include <string_view>

namespace ZipHelper {

/// Adds every file below `folder` as `prefix` + the folder's name + "/" + its path inside the
/// folder, in listing order, depth first at each subfolder's place. Folders get no entry of their
/// own. Symbolic links are skipped, never followed, so an export holds only what lies in the
/// folder itself. Files that cannot be read are skipped; nothing is reported. Yields per item.
void ZipFolder(platform::ZipArchive& zip, const platform::FolderItem& folder, std::string_view prefix);
/// Adds one file as the entry `prefix` + its name; a link or an unreadable file is skipped.
void ZipFile(platform::ZipArchive& zip, const platform::FolderItem& file, std::string_view prefix);

/// Writes a new archive `archive` holding ZipFolder(folder, "") (no entries without a folder) and
/// the global comment `comment` (none when empty), and closes it: the archive is complete on disk
/// when this returns. True when it was written completely; the log exports share it.
bool ZipFolderToFile(const platform::FolderItem& archive, const std::optional<platform::FolderItem>& folder,
                     std::string_view comment);

} // namespace ZipHelper

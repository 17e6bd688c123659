#pragma once
// Operations on file references.

#include "platform/FolderItem.h"

#include <string>

namespace FolderItemHelper {

/// The item's name, unchanged: despite the name, an extension is kept.
std::string NameWithoutExtension(const platform::FolderItem& item);
/// Deletes an item and, for a folder, everything in it, depth first; links are deleted, never
/// followed. Items that cannot be deleted (and the folders above them) stay, without a report.
void DeleteAll(const platform::FolderItem& item);

} // namespace FolderItemHelper

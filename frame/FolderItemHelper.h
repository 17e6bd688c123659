#pragma once
// Operations on file references.

#include "platform/FolderItem.h"

#include <string>

namespace FolderItemHelper {

/// The item's name, unchanged: despite the name, an extension is kept.
std::string NameWithoutExtension(const platform::FolderItem& item);
/// Deletes an item and, for a folder, everything in it, depth first, each folder's entries from
/// the last to the first; links are deleted, never followed. Items that cannot be deleted (and the
/// folders above them) stay, without a report; an entry that cannot be obtained is skipped; a
/// missing item is left alone. Yields after each entry.
void DeleteAll(const platform::FolderItem& item);

} // namespace FolderItemHelper

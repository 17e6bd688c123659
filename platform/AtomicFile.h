#pragma once
// Replacing a file whole without ever leaving it half written: the new content goes to a temporary
// file in the same folder, is flushed to disk and renamed over the target. On any failure the
// temporary file is removed and the old file stays as it was.

#include "platform/FolderItem.h"

#include <string_view>

namespace platform {

/// True when `target` now holds exactly `bytes`. Keeps the target's permissions when it existed.
bool ReplaceFileAtomically(const FolderItem& target, std::string_view bytes);

} // namespace platform

#pragma once

#include "platform/FolderItem.h"

#include <optional>
#include <string>

namespace FileHash {

/// Upper-case hexadecimal MD5 of a file's bytes (32 characters); "" for no file and for a file that
/// cannot be read. Reads in chunks of 4000 bytes, yielding after each.
std::string MD5(const std::optional<platform::FolderItem>& file);

} // namespace FileHash

#pragma once
// The MD5 digest of a file as text, by which the library model notices a changed library file.

#include "platform/FolderItem.h"

#include <optional>
#include <string>

namespace FileHash {

/// Upper-case hexadecimal MD5 of a file's bytes (32 characters); "" for no file and for an item
/// that cannot be read (missing, a folder, no permission). Reads in chunks of 4000 bytes, yielding
/// after each, and never holds the whole file.
std::string MD5(const std::optional<platform::FolderItem>& file);

} // namespace FileHash

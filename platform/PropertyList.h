#pragma once
// Property-list files: turning a binary property list into the XML form, in the layout that the
// system's own tools write (tab indentation, one key or value per line, base64 data in lines of
// 68 characters at the first level, fewer deeper down), so that positions inside the XML text are
// the ones every other tool sees. Binary lists are read by our own reader, which checks every
// offset, length and reference against the data. Synchronous; any thread.

#include "platform/FolderItem.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform::PropertyList {

/// Whether the bytes begin like a binary property list ("bplist00").
bool IsBinary(std::string_view bytes) noexcept;

/// The XML form of a binary property list; none when the bytes are no well-formed binary property
/// list (bad offsets, lengths or references, cycles, keys that are no strings), or when it holds
/// what XML cannot carry (null, sets, control characters in texts, integers beyond -2^63..2^64-1),
/// nests deeper than 512 levels or refers to shared objects so often that it would grow without
/// bound.
std::optional<std::string> BinaryToXML(std::string_view bytes);

/// Rewrites a binary property-list file as XML, atomically; true when it did. A file that is not
/// binary (XML already, or anything else) stays byte for byte as it is, a missing file is not
/// created, and a file that cannot be converted or written keeps its old content.
bool ConvertFileToXML(const FolderItem& file);

} // namespace platform::PropertyList

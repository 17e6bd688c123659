#pragma once
// The automatic-sync flag inside the text of the iTunes preference file: character 19,875 of the
// text of the data element after the key "pref:130:Preferences", counted as it stands in the XML
// ("A": on, "E": off). Works on bytes only; iTunesClass reads and writes the file. Any thread.

#include <optional>
#include <string>
#include <string_view>

namespace AutoSyncFlag {

/// What the preference file says about the flag. Unreadable is neither on nor off: the file could
/// not be read as XML, or the data text is missing or too short to hold the flag's place, so
/// nothing may be concluded from it.
enum class Reading { Off, On, Unreadable };

/// The flag in the XML text of a preference file: Off without the "pref:130:Preferences" key or
/// when the place holds anything but "A".
Reading Read(std::string_view xml);

/// The file's bytes with the flag's one character set ("A" for on, "E" for off) and nothing else
/// changed; the same bytes when it holds that letter already. None when the place holds neither
/// letter or the flag cannot be changed byte for byte (no key, text too short, line ends or
/// entities that reading the XML rewrites, no XML).
std::optional<std::string> Write(std::string_view xml, bool on);

} // namespace AutoSyncFlag

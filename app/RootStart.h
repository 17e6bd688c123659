#pragma once
// Run by the system's root, the program starts only where every folder that it and its libraries
// write in is root's alone: root in a folder that another user controls writes wherever that user
// likes (a sudo that keeps HOME, say). Anyone else, and root of any other user namespace, starts as
// always.

#include <optional>
#include <string>

namespace RootStart {

/// The exit status of a start refused (EX_NOPERM).
inline constexpr int kRefusedExitCode = 77;

/// Why the system's root may not start the program named `programName` here, as one line for the
/// user; none when it may, and always for anyone but the system's root. Looks, makes nothing and
/// reads no file of the user's: the home folder, the cache folder, the preferences folder with the
/// file that names the desktop, the desktop, the application-data folder and the program's own
/// folder in it, each on its whole way from "/" (platform/RootsOwn.h), and everything in the
/// program's own folder at any depth. Call it before the application object and its libraries.
std::optional<std::string> Refusal(const std::string& programName);

} // namespace RootStart

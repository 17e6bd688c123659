#pragma once
// The user's system folders: the native ones on macOS, the XDG ones on Linux. Tests move them all
// by setting HOME and the XDG_* variables; nothing is cached.

#include "platform/FolderItem.h"

namespace platform::SpecialFolder {

/// The user's application-support folder (GenericDataLocation).
FolderItem ApplicationData();
/// The user's preferences folder (GenericConfigLocation; ~/Library/Preferences on macOS).
FolderItem Preferences();
FolderItem Music();
/// The desktop folder, created when missing.
FolderItem Desktop();
/// The desktop folder as the user's settings name it; nothing is made.
FolderItem DesktopLocation();
/// The user's home folder.
FolderItem Home();
/// The folder where the user's programs and libraries keep caches (GenericCacheLocation).
FolderItem Cache();
FolderItem Applications();
FolderItem Temporary();

} // namespace platform::SpecialFolder

#pragma once
// Handing addresses and files to the desktop: the user's web browser and the application the
// system associates with a file. On macOS through Launch Services (QDesktopServices, which needs a
// QGuiApplication); elsewhere through xdg-open from the PATH, started with the address as its one
// argument, never through a shell.

#include "platform/FolderItem.h"

#include <string>

namespace platform {

/// Opens a web address in the user's browser (the framework's ShowURL). False when the address is
/// not an absolute URL or cannot be handed over; nothing is reported.
bool ShowURL(const std::string& url);
/// Opens a file as a double-click in the file manager would. False when the file does not exist or
/// the system cannot open it: no xdg-open, or one that reports a failure within five seconds (one
/// still running then counts as opened). Blocks meanwhile, without running the event loop.
bool LaunchFile(const FolderItem& file);

} // namespace platform

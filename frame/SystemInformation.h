#pragma once
// The operating-system version as the system tool "sw_vers -productVersion" reports it.

#include <string>

namespace SystemInformation {

/// The tool's output, trimmed; "" when the tool is not on the PATH or has not ended after 5 seconds.
/// Its exit status is not looked at. Runs the tool on every call and blocks until it ends.
std::string MacOSVersion();
/// major.minor of MacOSVersion ("10.6" for "10.6.8"); the whole text when it has no "."; "" for "".
std::string MacOSVersionGeneral();

} // namespace SystemInformation

#include "frame/SystemInformation.h"

#include "platform/ByteString.h"
#include "platform/ProcessRunner.h"

#include <chrono>

namespace SystemInformation {

namespace {
// The tool answers at once; a hung tool must not hang process control with it.
constexpr std::chrono::seconds kToolLimit{5};
} // namespace

std::string MacOSVersion()
{
    const platform::ToolResult r = platform::RunTool("sw_vers", {"-productVersion"}, kToolLimit);
    if (!r.Started || r.TimedOut)
        return {};
    return platform::Trim(r.Output);
}

std::string MacOSVersionGeneral()
{
    const auto parts = platform::Split(MacOSVersion(), ".");
    if (parts.size() >= 2)
        return parts[0] + "." + parts[1];
    return parts.empty() ? std::string() : parts[0];
}

} // namespace SystemInformation

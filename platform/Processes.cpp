/*
 * Finds processes by exact name and asks them to quit, in a different way on each platform. On
 * macOS both calls run a short AppleScript through RunTool; elsewhere both scan /proc and work on
 * the ids found. Nothing is cached, so an answer describes only the moment of the scan.
 */
#include "platform/Processes.h"

#include "platform/ProcessRunner.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

namespace platform::Processes {

namespace {

#ifdef __APPLE__

bool runScript(const std::string& script, const std::string& argument, std::string* output)
{
    // The name travels as a separate argument that the script reads from argv, so quotes in it
    // cannot change the script text.
    const auto r = RunTool("osascript", {"-e", script, argument}, std::chrono::seconds(10));
    if (output)
        *output = r.Output;
    return r.Succeeded();
}

#else

/// Process ids whose command name is exactly `name` and that are not zombies.
std::vector<pid_t> processesNamed(const std::string& name)
{
    std::vector<pid_t> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string pid = it->path().filename().string();
        if (pid.empty() || !std::all_of(pid.begin(), pid.end(), [](unsigned char c) { return std::isdigit(c); }))
            continue;
        std::string comm;
        // A process that ends during the scan has no readable file any more and is simply skipped.
        if (!std::getline(std::ifstream(it->path() / "comm"), comm) || comm != name)
            continue;
        // /proc/<pid>/stat: "pid (comm) S ..."; the state follows the last ')'.
        std::string stat;
        std::getline(std::ifstream(it->path() / "stat"), stat);
        // The search runs from the end because a command name may itself contain ")".
        const size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size())
            continue;
        const char state = stat[close + 2];
        if (state == 'Z' || state == 'X')
            continue;
        found.push_back(static_cast<pid_t>(std::stol(pid)));
    }
    return found;
}

#endif

} // namespace

bool IsRunning(const std::string& name)
{
#ifdef __APPLE__
    std::string out;
    const std::string script = "on run argv\ntell application \"System Events\" to return (exists process (item 1 of argv))\nend run";
    // osascript ends its output with a newline, so only the beginning is compared.
    return runScript(script, name, &out) && out.rfind("true", 0) == 0;
#else
    return !processesNamed(name).empty();
#endif
}

int RequestQuit(const std::string& name)
{
#ifdef __APPLE__
    return runScript("on run argv\ntell application (item 1 of argv) to quit\nend run", name, nullptr) ? 1 : 0;
#else
    int asked = 0;
    // Only signals that were delivered count; a process this user may not signal is left out.
    for (pid_t pid : processesNamed(name))
        if (::kill(pid, SIGTERM) == 0)
            ++asked;
    return asked;
#endif
}

} // namespace platform::Processes

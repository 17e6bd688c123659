#pragma once
// Other processes of the system, found by their exact process name. Synchronous.

#include <string>

namespace platform::Processes {

/// True when a live process of exactly this name exists (zombies do not count). On Linux the
/// process name is the kernel's (/proc/<pid>/comm); on macOS System Events answers.
bool IsRunning(const std::string& name);

/// Asks every process of exactly this name to quit (SIGTERM on Linux; a quit request to the
/// application on macOS) and returns at once. Answers the number of processes asked.
int RequestQuit(const std::string& name);

} // namespace platform::Processes

#include "itunes/ProcessManager.h"

#include "frame/SystemInformation.h"
#include "platform/ProcessRunner.h"
#include "platform/Processes.h"

#include <chrono>

namespace ProcessManager {

namespace {

bool gPrecompiled = false;

// killall answers at once; a hung one must not hold the worker for long.
constexpr std::chrono::seconds kKillallLimit{10};

} // namespace

void Precompile() { gPrecompiled = true; }

bool IsPrecompiled() { return gPrecompiled; }

bool IsProcessRunning(const std::string& name)
{
    Precompile();
    return platform::Processes::IsRunning(name);
}

void KillProcess(const std::string& name)
{
    Precompile();
    // The version is asked afresh before each comparison, as the tool may answer differently.
    if (SystemInformation::MacOSVersionGeneral() == "10.6") {
        // An argument list, never a shell: the name reaches killall as one argument, unquoted.
        platform::RunTool("killall", {name}, kKillallLimit);
    } else if (SystemInformation::MacOSVersionGeneral() == "10.5"
               || SystemInformation::MacOSVersionGeneral() == "10.4") {
        platform::Processes::RequestQuit(name);
    }
}

} // namespace ProcessManager
